// Object lists, global numbering and the maps back to objects.
#include <gtest/gtest.h>

#include "libobj/obj.h"
#include "libobj/symrec.h"
#include "tools.h"

namespace {

int collect(obj *o, void *arg, objList *) {
  static_cast<std::vector<obj *> *>(arg)->push_back(o);
  return -1;
}
int collect_prev(obj *o, obj *, void *arg) {
  static_cast<std::vector<obj *> *>(arg)->push_back(o);
  return -1;
}

TEST(Lists, LastAndPreviousWalk) {
  obj a{}, b{}, c{};
  objList *list = nullptr;
  EXPECT_EQ(list_last(list), reinterpret_cast<void *>(-1L));
  ASSERT_NE(objList_add(&list, &a, "t", 1), nullptr);
  EXPECT_EQ(list_last(list), &a);
  objList_add(&list, &b, "t", 1);
  objList_add(&list, &c, "t", 1);
  EXPECT_EQ(list_last(list), &c);
  std::vector<obj *> seen;
  EXPECT_EQ(forall_previous_objs(list, &c, collect_prev, &seen), -1);
  EXPECT_EQ(seen, (std::vector<obj *>{&b, &a}));
  seen.clear();
  EXPECT_EQ(forall_previous_objs(list, &a, collect_prev, &seen), -1);
  EXPECT_TRUE(seen.empty());
  // Put first when `where` is 0.
  obj z{};
  objList_add(&list, &z, "t", 0);
  seen.clear();
  foreach_obj(list, collect, &seen);
  EXPECT_EQ(seen, (std::vector<obj *>{&z, &a, &b, &c}));
  // Insert before, after, replace and remove.
  obj y{}, x{};
  objList *nb = list->next->next;  // holds b
  objList_change(&list, nb, &y, "t", 2);
  objList_change(&list, nb, &x, "t", 3);
  seen.clear();
  foreach_obj(list, collect, &seen);
  EXPECT_EQ(seen, (std::vector<obj *>{&z, &a, &y, &b, &x, &c}));
  objList_change(&list, list, &a, "t", 5);   // z's place taken by a
  free(objList_change(&list, list->prev, nullptr, "t", 4));  // remove the last (c)
  EXPECT_EQ(objList_change(&list, list, &a, "t", 9), nullptr);
  seen.clear();
  foreach_obj(list, collect, &seen);
  EXPECT_EQ(seen, (std::vector<obj *>{&a, &a, &y, &b, &x}));
  EXPECT_EQ(list_last(list), &x);
  while (list) free(objList_change(&list, list, nullptr, "t", 4));
}

// Counts straight from the file's symbolic header, for the expected bases.
HDRR header_of(const std::string &path) {
  auto img = lt::slurp(path);
  std::string off = lt::run("mips-linux-gnu-readelf -S -W " + path + " | awk '{for (i = 1; i <= NF; i++) if ($i == \"MIPS_DEBUG\") print $(i + 2)}'");
  HDRR h;
  h.read(img.data() + lt::hex(off), plat::kBigCodec);
  return h;
}

TEST(Lists, BasesContinueAcrossObjectsAndMapsAnswerForTheirList) {
  objList *list = nullptr;
  obj *a = add_obj(&list, lt::fixture("fx1.o").c_str());
  obj *s = add_obj(&list, lt::fixture("libx.so").c_str());  // no symbolic tables
  obj *b = add_obj(&list, lt::fixture("fx2.o").c_str());
  ASSERT_TRUE(a && s && b);
  EXPECT_EQ(add_obj(&list, "/nonexistent/file.o"), nullptr);
  HDRR h1 = header_of(lt::fixture("fx1.o")), h2 = header_of(lt::fixture("fx2.o"));
  EXPECT_EQ(obj_symbol_base(a), 0);
  EXPECT_EQ(obj_file_base(b), h1.ifdMax);
  EXPECT_EQ(obj_procedure_base(b), h1.ipdMax);
  EXPECT_EQ(obj_type_base(b), h1.iauxMax);
  EXPECT_EQ(obj_symbol_base(b), h1.isymMax + h1.iextMax);
  EXPECT_EQ(obj_symbol_base(s), obj_symbol_base(b));
  long last_sym = h1.isymMax + h1.iextMax + h2.isymMax + h2.iextMax - 1;
  EXPECT_EQ(symbol_to_obj(list, 0), a);
  EXPECT_EQ(symbol_to_obj(list, h1.isymMax + h1.iextMax), b);
  EXPECT_EQ(symbol_to_obj(list, h1.isymMax + h1.iextMax), b);  // remembered
  EXPECT_EQ(symbol_to_obj(list, last_sym), b);
  EXPECT_EQ(symbol_to_obj(list, last_sym + 1), nullptr);
  EXPECT_EQ(procedure_to_obj(list, h1.ipdMax), b);
  EXPECT_EQ(file_to_obj(list, 0), a);
  EXPECT_EQ(file_to_obj(list, h1.ifdMax + h2.ifdMax), nullptr);
  EXPECT_EQ(obj_phdrr(s), nullptr);
  EXPECT_EQ(address_to_obj(list, obj_init_address(s)), s);

  // The remembered answer belongs to one list: another list asked the same
  // gets its own answer, and so does the first after it changed.
  objList *other = nullptr;
  objList_add(&other, b, "t", 1);
  EXPECT_EQ(symbol_to_obj(list, 0), a);
  EXPECT_EQ(symbol_to_obj(other, 0), nullptr);
  EXPECT_EQ(file_to_obj(list, h1.ifdMax), b);
  free(objList_change(&list, list->prev, nullptr, "t", 4));  // b leaves the list
  EXPECT_EQ(file_to_obj(list, h1.ifdMax), nullptr);
  for (objList *n = list; n;) {
    objList *next = n->next;
    obj_close(static_cast<obj *>(n->data));
    free(n);
    n = next;
  }
  obj_close(b);
  free(other);
}

}  // namespace
