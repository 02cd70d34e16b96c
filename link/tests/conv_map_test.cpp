// The conversion state of sections, the procedure table and the address map,
// over hand-made change records and procedure entries.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "conv_map.h"
#include "objfile.h"
#include "tables.h"
#include "conv_symbols.h"
#include "relocate.h"
#include "dynlist.h"
#include "lists.h"
#include "merge.h"
#include "tt.h"

namespace {

// An object with one conversion record per section kind it is given.
struct Obj {
  obj_file o{};
  std::vector<std::unique_ptr<scnhdr>> hdrs;
  std::vector<std::unique_ptr<conv_section>> scns;
  std::vector<std::vector<unsigned char>> bytes;

  explicit Obj(const char *name) { o.name = const_cast<char *>(name); }
  ~Obj() {
    for (auto &s : scns) release_conv_section(s.get());
    std::free(o.proc_table);
  }
  conv_section *add(int32_t type, int32_t vaddr, int32_t size) {
    hdrs.push_back(std::make_unique<scnhdr>());
    scnhdr *h = hdrs.back().get();
    h->s_vaddr = vaddr;
    h->s_size = size;
    bytes.emplace_back(size_t(size), 0);
    scns.push_back(std::make_unique<conv_section>());
    conv_section *s = scns.back().get();
    s->type = type;
    s->p_scnhdr = h;
    s->raw = bytes.back().data();
    setup_conv_section(s);
    return s;
  }
};

struct Map : ::testing::Test {
  void SetUp() override {
    fresh();
    reset_conversion();
  }
  void TearDown() override {
    reset_conversion();
    cur_obj = nullptr;
    reset_globals();
  }
  // Gives record i a replacement buffer with `before` words before the
  // instruction and `after` words after it.
  static void buffer(conv_section *s, int i, int before, int after) {
    change_rec *c = &s->change[i];
    c->inst = static_cast<uint32_t *>(std::calloc(MAXINST, 4));
    set_chg_pre_index(c, uint32_t(MAXINST - before));
    set_chg_post_count(c, uint32_t(after));
  }
};

TEST_F(Map, ChangeRecordFieldsAreIndependent) {
  change_rec c{};
  set_chg_pre_index(&c, 12);
  set_chg_post_count(&c, 15);
  set_chg_rs(&c, 29);
  set_chg_rt(&c, 31);
  set_chg_rd(&c, 25);
  set_chg_type(&c, DELETE);
  set_chg_indirect(&c, 1);
  set_chg_proc_start(&c, 1);
  EXPECT_EQ(chg_pre_index(&c), 12u);
  EXPECT_EQ(chg_post_count(&c), 15u);
  EXPECT_EQ(chg_rs(&c), 29u);
  EXPECT_EQ(chg_rt(&c), 31u);
  EXPECT_EQ(chg_rd(&c), 25u);
  EXPECT_EQ(chg_type(&c), DELETE);
  EXPECT_EQ(chg_indirect(&c), 1u);
  EXPECT_EQ(chg_proc_start(&c), 1u);
  EXPECT_EQ(chg_is_target(&c) | chg_addr_taken(&c) | chg_jmp_branch(&c) | chg_ext_entry(&c) |
                chg_lone_reflo(&c),
            0u);
  set_chg_rt(&c, 0);
  EXPECT_EQ(chg_rs(&c), 29u);
  EXPECT_EQ(chg_rd(&c), 25u);
  EXPECT_EQ(chg_proc_start(&c), 1u);
  set_chg_post_count(&c, 17);  // wider than the field: only its bits land
  EXPECT_EQ(chg_post_count(&c), 1u);
  EXPECT_EQ(chg_rs(&c), 29u);
}

TEST_F(Map, SectionStateByKind) {
  Obj a("a.o");
  cur_obj = &a.o;
  conv_section *text = a.add(R_SN_TEXT, 0, 16);
  conv_section *rdata = a.add(R_SN_RDATA, 16, 12);
  conv_section *data = a.add(R_SN_DATA, 28, 8);
  ASSERT_NE(text->change, nullptr);
  ASSERT_NE(text->map, nullptr);
  EXPECT_EQ(text->change[-1].bits, 0u);  // the record before the first instruction
  EXPECT_EQ(text->has_rel, nullptr);
  ASSERT_NE(rdata->has_rel, nullptr);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(rdata->has_rel[i], 0);
  EXPECT_EQ(rdata->change, nullptr);
  EXPECT_EQ(rdata->map, nullptr);
  EXPECT_EQ(data->has_rel, nullptr);
  EXPECT_EQ(data->change, nullptr);
}

// A code section of size 0: one record, a map of one word, and no stub room.
TEST_F(Map, EmptyCodeSection) {
  Obj a("a.o");
  cur_obj = &a.o;
  num_undefined_text = 1;
  total_extra = 20;
  conv_section *text = a.add(R_SN_TEXT, 0x40, 0);
  ASSERT_NE(text->change, nullptr);
  EXPECT_EQ(text->change[-1].bits, 0u);
  make_instruction_map(text);
  EXPECT_EQ(stubs_pobjfile, nullptr);
  EXPECT_EQ(text->extra, 0);
  EXPECT_EQ(total_extra, 20);
  EXPECT_EQ(text->map[0], 0x40u + 20);
  EXPECT_EQ(map_address(0x40, text), 0x40u + 20);
}

TEST_F(Map, ProcedureTableSizeAndGrowth) {
  Obj a("a.o");
  cur_obj = &a.o;
  start_proc_table(&a.o);
  EXPECT_EQ(proc_table_size, 5);
  EXPECT_EQ(a.o.num_procs, 0);
  a.o.num_procs = 8;
  start_proc_table(&a.o);
  EXPECT_EQ(proc_table_size, 15);
  EXPECT_EQ(a.o.num_procs, 0);

  a.o.num_procs = 0;
  start_proc_table(&a.o);
  for (int i = 0; i < 5; ++i) new_proc(&a.o)->old_addr = uint32_t(0x100 + 16 * i);
  proc = &a.o.proc_table[3];
  pic_verbose = 1;
  ::testing::internal::CaptureStderr();
  proc_entry *p = new_proc(&a.o);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "telmar: Info:Reallocating proc table\n");
  EXPECT_EQ(proc_table_size, 5 + 1 + 5);
  EXPECT_EQ(a.o.num_procs, 6);
  EXPECT_EQ(cur_proc, 5);
  EXPECT_EQ(p, &a.o.proc_table[5]);
  EXPECT_EQ(p->old_addr, 0u);
  EXPECT_EQ(a.o.proc_table[4].old_addr, 0x140u);
  EXPECT_EQ(proc, &a.o.proc_table[3]);  // still the entry it named
  for (int i = 6; i < proc_table_size; ++i) EXPECT_EQ(a.o.proc_table[i].old_addr, 0u);
  // Quiet without the verbose flag.
  pic_verbose = 0;
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < 6; ++i) new_proc(&a.o);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(proc_table_size, 11 + 2 + 5);
}

// The stub room goes to the first object whose text has instructions; later
// texts shift by it through cum_extra.
TEST_F(Map, StubRoomOnlyInTheFirstTextAndLaterTextsShift) {
  num_undefined_text = 2;
  Obj a("a.o"), b("b.o"), c("c.o");
  b.o.text_start = 0x30;
  conv_section *ta = a.add(R_SN_TEXT, 0, 0);
  conv_section *tb = b.add(R_SN_TEXT, 0x100, 12);
  conv_section *tc = c.add(R_SN_TEXT, 0x200, 8);
  buffer(tb, 1, 2, 1);         // two words before word 1, one after
  set_chg_type(&tb->change[2], DELETE);

  cur_obj = &a.o;
  make_instruction_map(ta);
  EXPECT_EQ(stubs_pobjfile, nullptr);
  EXPECT_EQ(ta->extra, 0);

  cur_obj = &b.o;
  make_instruction_map(tb);
  EXPECT_EQ(stubs_pobjfile, &b.o);
  EXPECT_EQ(stubs_address, 0x30u);
  EXPECT_EQ(tb->cum_extra, 0);
  EXPECT_EQ(tb->map[0], 0x100u + 32);
  EXPECT_EQ(tb->map[1], 0x104u + 32);
  EXPECT_EQ(tb->map[2], 0x108u + 32 + 12);
  EXPECT_EQ(tb->map[3], 0x108u + 32 + 12 - 4);  // one word before the new end
  EXPECT_EQ(map_section_end(tb), 0x10cu + 32 + 12 - 4);
  EXPECT_EQ(tb->extra, 40);
  EXPECT_EQ(total_extra, 40);

  cur_obj = &c.o;
  make_instruction_map(tc);
  EXPECT_EQ(stubs_pobjfile, &b.o);
  EXPECT_EQ(tc->cum_extra, 40);
  EXPECT_EQ(tc->extra, 0);
  EXPECT_EQ(tc->map[0], 0x200u + 40);
  EXPECT_EQ(tc->map[1], 0x204u + 40);
  EXPECT_EQ(tc->map[2], 0x204u + 40);
  EXPECT_EQ(map_address(0x204, tc), 0x22cu);
  EXPECT_EQ(total_extra, 40);
}

// init and fini share one running total: an object's init growth moves its
// fini and the next object's init.
TEST_F(Map, InitGrowthShiftsFiniAndTheNextInit) {
  Obj a("a.o"), b("b.o");
  init_proc_name = "_init";
  total_extra = 100;  // text growth plays no part here
  conv_section *ia = a.add(R_SN_INIT, 0x20, 8);
  conv_section *fa = a.add(R_SN_FINI, 0x28, 4);
  conv_section *ib = b.add(R_SN_INIT, 0x20, 4);
  buffer(ia, 0, 0, 2);
  cur_obj = &a.o;
  make_instruction_map(ia);
  make_instruction_map(fa);
  EXPECT_EQ(ia->cum_extra, 0);
  EXPECT_EQ(ia->map[1], 0x24u + 8);
  EXPECT_EQ(fa->cum_extra, 8);
  EXPECT_EQ(fa->map[0], 0x28u + 8);
  cur_obj = &b.o;
  make_instruction_map(ib);
  EXPECT_EQ(ib->cum_extra, 8);
  EXPECT_EQ(ib->map[0], 0x20u + 8);
  EXPECT_EQ(total_init_extra, 8);
  EXPECT_EQ(total_extra, 100);
  EXPECT_EQ(init_extra, 8);  // an init procedure is named
  EXPECT_EQ(fini_extra, 0);  // no fini procedure
  EXPECT_EQ(stubs_pobjfile, nullptr);
}

// Prologues: decided at each procedure's first instruction, and given again
// at a start mark inside a procedure.
TEST_F(Map, ProloguesInTheMap) {
  Obj a("a.o"), other("x.o");
  stubs_pobjfile = &other.o;  // the stub room went elsewhere
  cur_obj = &a.o;
  conv_section *t = a.add(R_SN_TEXT, 0x100, 24);
  start_proc_table(&a.o);
  auto mk = [&](int first) {
    proc_entry *p = new_proc(&a.o);
    p->scn = t;
    p->first = first;
    p->old_addr = 0x100u + 4u * uint32_t(first);
    set_chg_proc_start(&t->change[first], 1);
    return p;
  };
  proc_entry *p0 = mk(0);
  p0->needs_gp = 1;
  set_chg_proc_start(&t->change[1], 1);  // a continued mark inside p0
  proc_entry *p1 = mk(2);
  p1->addr_taken = 1;
  p1->gpoffset = 24;
  proc_entry *p2 = mk(4);  // an address-taken leaf that never names gp
  p2->addr_taken = 1;
  proc_entry *p3 = mk(5);
  p3->regs_used = 1u << 28;
  make_instruction_map(t);
  EXPECT_EQ(p0->prologue_len, 6);
  EXPECT_EQ(p1->prologue_len, 3);
  EXPECT_EQ(p2->prologue_len, 0);
  EXPECT_EQ(p3->prologue_len, 6);
  const uint32_t want[] = {0x100, 0x104 + 24, 0x108 + 48, 0x10c + 60, 0x110 + 60, 0x114 + 60,
                           0x114 + 84};
  for (int i = 0; i <= 6; ++i) EXPECT_EQ(t->map[i], want[i]) << i;
  EXPECT_EQ(t->extra, 84);
  EXPECT_EQ(total_extra, 84);
}

// A procedure's converted size runs from its first word's new place to the
// next word's, so it takes its own prologue and every word inserted inside
// it, and not the next procedure's prologue.  The procedures are those of
// the test above, with three words inserted in the second.
TEST_F(Map, ConvertedSizeOfAProcedure) {
  Obj a("a.o"), other("x.o");
  stubs_pobjfile = &other.o;
  cur_obj = &a.o;
  conv_section *t = a.add(R_SN_TEXT, 0x100, 24);
  start_proc_table(&a.o);
  auto mk = [&](int first) {
    proc_entry *p = new_proc(&a.o);
    p->scn = t;
    p->first = first;
    p->old_addr = 0x100u + 4u * uint32_t(first);
    set_chg_proc_start(&t->change[first], 1);
    return p;
  };
  mk(0)->needs_gp = 1;                   // 6 words of prologue
  set_chg_proc_start(&t->change[1], 1);  // and 6 more at a continued mark
  proc_entry *p1 = mk(2);                // 3 words: an entry through t9
  p1->addr_taken = 1;                    // that saves gp
  p1->gpoffset = 24;
  mk(4);                                 // a leaf: no prologue
  mk(5)->regs_used = 1u << 28;           // 6 words, the section's last word
  buffer(t, 3, 2, 1);                    // 3 words more inside the second
  make_instruction_map(t);
  struct Case {
    uint32_t addr, size, want;
  } cases[] = {
      {0x100, 8, 8 + 48},       // two words, both prologues
      {0x100, 6, 8 + 48},       // a size short of a word ends at the word's end
      {0x108, 8, 8 + 12 + 12},  // its prologue and the words inserted inside it
      {0x110, 4, 4},            // a leaf: the next prologue is the next procedure's
      {0x114, 4, 4 + 24},       // the section's last word: up to its new end
      {0x110, 8, 4 + 4 + 24},   // two procedures at once
      {0x102, 8, 8},            // not at a word: as it was
      {0x114, 8, 8},            // past the section's words: as it was
      {0x0fc, 8, 8},            // before the section: as it was
      {0x100, 0, 0},
  };
  for (const Case &c : cases) EXPECT_EQ(map_code_size(t, c.addr, c.size), c.want) << std::hex << c.addr << " " << c.size;
  // Anything but converted code keeps its size.
  EXPECT_EQ(map_code_size(nullptr, 0x100, 8), 8u);
  conv_section *d = a.add(R_SN_DATA, 0x100, 16);
  EXPECT_EQ(map_code_size(d, 0x100, 8), 8u);
}

TEST_F(Map, MapAddressByKind) {
  Obj a("a.o");
  cur_obj = &a.o;
  igotMax = 7;
  conv_section *t = a.add(R_SN_TEXT, 0x10, 8);
  t->map[0] = 0x500;
  t->map[1] = 0x508;
  t->map[2] = 0x50c;
  EXPECT_EQ(map_address(0x14, t), 0x508u);
  EXPECT_EQ(map_address(0x18, t), 0x50cu);  // the end: map[n]
  for (int32_t kind : {R_SN_SBSS, R_SN_BSS}) {
    conv_section *s = a.add(kind, 0x100, 16);
    EXPECT_EQ(map_address(0x104, s), 0x104u + 7);  // a count, not bytes
  }
  for (int32_t kind : {R_SN_DATA, R_SN_SDATA, R_SN_RDATA}) {
    conv_section *s = a.add(kind, 0x100, 16);
    EXPECT_EQ(map_address(0x104, s), 0x104u);
  }
  EXPECT_EQ(map_address(0x1234, nullptr), 0x1234u);
  // An address past the section's map is an internal fault, not a stray read.
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(exit_status([&] { map_address(0x20, t); }), 1);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("assertion failed: "), std::string::npos);
}

// The conversion grows the text before the relocations and the GOT read
// input addresses through the map: past the words converted, the grown size
// must not let them read beyond it.
TEST_F(Map, AGrownTextIsMappedOnlyOverItsInputWords) {
  Obj a("a.o");
  cur_obj = &a.o;
  conv_section *t = a.add(R_SN_TEXT, 0x10, 8);
  t->map[0] = 0x500;
  t->map[1] = 0x508;
  t->map[2] = 0x50c;
  t->cum_extra = 0x20;
  t->extra = 0x40;
  t->p_scnhdr->s_size += t->extra;  // the size the text has once converted
  EXPECT_EQ(map_address(0x18, t), 0x50cu);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(exit_status([&] { map_address(0x1c, t); }), 1);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("assertion failed: "), std::string::npos);
  // A word's address past the input words moves with the section's end, and
  // one inside is mapped: directly (local GOT entries) and through the
  // section number (relocated words).
  EXPECT_EQ(map_word_address(0x1c, t), 0x1cu + 0x20 + 0x40);
  EXPECT_EQ(map_word_address(0x0c, t), 0x0cu + 0x20 + 0x40);  // below the section
  EXPECT_EQ(map_word_address(0x14, t), 0x508u);
  std::vector<conv_section> records(15);
  records[1] = *t;
  a.o.conv_scns = records.data();
  EXPECT_EQ(map_address(0x1c, int(R_SN_TEXT)), 0x1cu + 0x20 + 0x40);
  EXPECT_EQ(map_address(0x30, int(R_SN_TEXT)), 0x30u + 0x20 + 0x40);
  EXPECT_EQ(map_address(0x14, int(R_SN_TEXT)), 0x508u);
  a.o.conv_scns = nullptr;
}

TEST_F(Map, ProcedureLookUps) {
  Obj a("a.o");
  cur_obj = &a.o;
  conv_section *t = a.add(R_SN_TEXT, 0x100, 64);
  start_proc_table(&a.o);
  for (uint32_t at : {0x100u, 0x110u, 0x124u, 0x130u}) {
    proc_entry *p = new_proc(&a.o);
    p->scn = t;
    p->old_addr = at;
  }
  proc_entry *tab = a.o.proc_table;
  EXPECT_EQ(addr_to_proc(0x100), &tab[0]);
  EXPECT_EQ(addr_to_proc(0x10c), &tab[0]);
  EXPECT_EQ(addr_to_proc(0x110), &tab[1]);
  EXPECT_EQ(addr_to_proc(0x128), &tab[2]);
  EXPECT_EQ(addr_to_proc(0x13c), &tab[3]);  // the last instruction of the last one
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(exit_status([&] { addr_to_proc(0xfc); }), 1);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("addr_to_proc: anomaly (0, 3) old_addr == 0xfc\n"),
            std::string::npos);

  EXPECT_EQ(current_proc(0x104), &tab[0]);
  EXPECT_EQ(current_proc(0x114), &tab[1]);
  EXPECT_EQ(current_proc(0x134), &tab[3]);
  // Relocation entries out of address order: an address below the current
  // procedure is looked up again, in the right one.
  EXPECT_EQ(current_proc(0x128), &tab[2]);
  EXPECT_EQ(current_proc(0x120), &tab[1]);
  EXPECT_EQ(current_proc(0x100), &tab[0]);
  EXPECT_EQ(current_proc(0x130), &tab[3]);
}


TEST_F(Map, ExternalIndexThroughTheObjectsRun) {
  reset_tables();
  Obj a("a.o");
  cur_obj = &a.o;
  MEXTR m1{}, m2{};
  int first = allo_extmap(1);
  a.o.extmap_base = allo_extmap(2);
  set_extmap(first, &m2);
  set_extmap(a.o.extmap_base + 1, &m1);
  EXPECT_EQ(external_index_to_pmext(1), &m1);
  EXPECT_EQ(external_index_to_pext(1), &m1);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(exit_status([&] { external_index_to_pmext(2); }), 1);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("bad index in get_extmap()\n"), std::string::npos);
  reset_tables();
}

TEST_F(Map, DumpListsTheProcedures) {
  Obj a("a.o");
  cur_obj = &a.o;
  conv_section *t = a.add(R_SN_TEXT, 0x100, 32);
  start_proc_table(&a.o);
  proc_entry *p = new_proc(&a.o);
  *p = proc_entry{};
  p->scn = t;
  p->old_addr = 0x100;
  p->addr_taken = 1;
  p->ra_state = RA_SAVED;
  p->continued = 1;
  p->frame_size = 32;
  p->frame_reg = 29;
  p->regs_used = 0x80000010;
  p->first = 0;
  p->furthest_branch = 2;
  p->furthest_target = 5;
  proc_entry *q = new_proc(&a.o);
  q->scn = t;
  q->old_addr = 0x118;
  q->ra_state = RA_NORA;
  q->frame_reg = 29;
  q->first = 6;
  q->furthest_branch = q->furthest_target = -1;
  ::testing::internal::CaptureStdout();
  dump();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "num procs = 2\n"
            "0x00000100 Ext ra   A fs=32 fp=29 0x80000010 (0x00000100,0x00000108,0x00000114)\n"
            "0x00000118 Loc nora   fs=00 fp=29 0x00000000 (0x00000118,0xffffffff,0xffffffff)\n");
}


// Sections by input and output address, in the conversion's list order.
TEST_F(Map, SectionsOfAddresses) {
  Obj a("a.o"), b("b.o");
  conv_section *text = a.add(R_SN_TEXT, 0, 16);
  conv_section *rdata = a.add(R_SN_RDATA, 0x20, 8);
  conv_section *sbss = a.add(R_SN_SBSS, 0x30, 16);
  conv_section *bss = a.add(R_SN_BSS, 0x40, 16);
  conv_section *btext = b.add(R_SN_TEXT, 0, 8);
  text->p_scnhdr->s_paddr = 0x400000;
  btext->p_scnhdr->s_paddr = 0x400010;
  list_add(&a.o.conv_lists[0], rdata, "t", 1);
  list_add(&a.o.conv_lists[1], text, "t", 1);
  list_add(&a.o.conv_lists[7], sbss, "t", 1);
  list_add(&a.o.conv_lists[8], bss, "t", 1);
  list_add(&b.o.conv_lists[1], btext, "t", 1);
  cur_obj = &a.o;
  EXPECT_EQ(addr_to_scn(0), text);
  EXPECT_EQ(addr_to_scn(12), text);
  EXPECT_EQ(addr_to_scn(16), nullptr);  // a text's end is not in it
  EXPECT_EQ(addr_to_scn(0x24), rdata);
  EXPECT_EQ(addr_to_scn(0x40), bss);    // sbss's end is not in sbss
  EXPECT_EQ(addr_to_scn(0x50), bss);    // bss holds its end
  EXPECT_EQ(addr_to_scn(0x51), nullptr);

  list_node *saved = p_objlist_head;
  p_objlist_head = nullptr;
  list_add(&p_objlist_head, &a.o, "t", 1);
  list_add(&p_objlist_head, &b.o, "t", 1);
  EXPECT_EQ(newaddr_to_scn(0x40000c), text);
  EXPECT_EQ(newaddr_to_scn(0x400014), btext);
  EXPECT_EQ(newaddr_to_scn(0x400018), nullptr);

  // Symbols by the object's external numbers.
  reset_tables();
  MEXTR m{};
  m.ext.asym.value = 0x408;
  m.ext.asym.sc = scText;
  m.ext.asym.st = stProc;
  a.o.extmap_base = allo_extmap(1);
  set_extmap(a.o.extmap_base, &m);
  EXPECT_EQ(symbol_value1(0), 0x408);
  EXPECT_EQ(symbol_class1(0), int(scText));
  EXPECT_EQ(symbol_type1(0), int(stProc));
  scn_rel[scText] = 0x400;
  EXPECT_EQ(symbol_section(m.ext), text);
  scn_rel[scText] = 0;
  reset_tables();

  auto drop = [](list_node *&l) {
    while (l) {
      list_node *n = l->next;
      std::free(l);
      l = n;
    }
  };
  drop(p_objlist_head);
  p_objlist_head = saved;
  for (auto *o : {&a.o, &b.o})
    for (list_node *&l : o->conv_lists) drop(l);
}


TEST_F(Map, ProcedureDescriptorsFollowTheCode) {
  Obj a("a.o");
  conv_section *text = a.add(R_SN_TEXT, 0, 16);
  list_add(&a.o.conv_lists[1], text, "t", 1);
  for (int i = 0; i <= 4; ++i) text->map[i] = 0x40u + 8u * uint32_t(i);
  FDR fd[2]{};
  fd[0].isymBase = 0;
  fd[0].csym = 2;
  fd[0].ipdFirst = 0;
  fd[0].cpd = 2;
  fd[1].ipdFirst = ipdFirstNil;
  PDR pd[2]{};
  pd[0].isym = 1;
  pd[0].frameoffset = 32;
  pd[0].regoffset = -4;
  pd[1].isym = -1;
  pd[1].adr = 8;
  SYMR sym[2]{};
  sym[1].value = 0x500;
  a.o.fdr = fd;
  a.o.pd = pd;
  a.o.sym = sym;
  a.o.hdr.ifdMax = 2;
  a.o.hdr.ipdMax = 2;
  a.o.hdr.isymMax = 2;
  fix_procs(&a.o, 0);
  EXPECT_EQ(pd[0].adr, 0x500u);
  EXPECT_EQ(pd[0].frameoffset, 48);
  EXPECT_EQ(pd[0].regoffset, -20);
  EXPECT_EQ(pd[1].adr, 8u);  // not moved yet
  EXPECT_EQ(pd[1].frameoffset, 0);  // no frame: nothing to grow
  EXPECT_EQ(pd[1].regoffset, 0);
  fix_procs(&a.o, 1);
  EXPECT_EQ(pd[0].adr, 0x500u);
  EXPECT_EQ(pd[0].frameoffset, 48);  // frames grow once
  EXPECT_EQ(pd[1].adr, 0x50u);       // map[2]
  a.o.fdr = nullptr;
  a.o.pd = nullptr;
  a.o.sym = nullptr;
  for (list_node *&l : a.o.conv_lists)
    while (l) {
      list_node *n = l->next;
      std::free(l);
      l = n;
    }
}


TEST_F(Map, PrologueSizeOfADefinedProcedure) {
  Obj a("a.o"), other("b.o");
  conv_section *text = a.add(R_SN_TEXT, 0x100, 64);
  scnhdr init{};
  init.s_vaddr = 0x200;
  a.o.scn[S_TEXT] = text->p_scnhdr;
  a.o.scn[S_INIT] = &init;
  cur_obj = &a.o;
  start_proc_table(&a.o);
  proc_entry *p0 = new_proc(&a.o);
  p0->old_addr = 0x100;
  p0->prologue_len = 6;
  proc_entry *p1 = new_proc(&a.o);
  p1->old_addr = 0x120;
  p1->prologue_len = 3;
  cur_obj = &other.o;
  MEXTR m{};
  m.defining = &a.o;
  m.ext.asym.sc = scText;
  EXPECT_EQ(prologsz(&m, 0x20), 12 - 0x20);
  EXPECT_EQ(prologsz(&m, 0), 24);
  EXPECT_EQ(cur_obj, &other.o);  // the current object comes back
  m.ext.asym.sc = scData;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(exit_status([&] { prologsz(&m, 0); }), 1);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("assertion failed: FALSE at conv_symbols.cpp line "),
            std::string::npos);
  m.ext.asym.sc = scText;
  std::free(a.o.proc_table);
  a.o.proc_table = nullptr;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(exit_status([&] { prologsz(&m, 0); }), 1);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("assertion failed: proc_table at conv_symbols.cpp line "),
            std::string::npos);
}

TEST_F(Map, CmpNameFindsTheEntry) {
  list_node *l = nullptr;
  char x[] = "foo", y[] = "bar";
  list_add(&l, x, "t", 1);
  list_add(&l, y, "t", 1);
  char want[] = "bar", none[] = "baz";
  EXPECT_EQ(foreach(l, cmp_name, want), long(reinterpret_cast<intptr_t>(y)));
  EXPECT_EQ(foreach(l, cmp_name, none), -1);
  while (l) {
    list_node *n = l->next;
    std::free(l);
    l = n;
  }
}

}  // namespace

namespace {

void drop_lists(obj_file &o) {
  for (list_node *&l : o.conv_lists)
    while (l) {
      list_node *n = l->next;
      std::free(l);
      l = n;
    }
}

// Entries reachable by name: targets and procedure starts; address-taken
// unless hidden or the main program's entry point.
TEST_F(Map, ExternalEntriesMarked) {
  Obj a("a.o");
  conv_section *text = a.add(R_SN_TEXT, 0x100, 32);
  list_add(&a.o.conv_lists[1], text, "t", 1);
  EXTR ext[6]{};
  const char *names[6] = {"f", "hid", "__start", "lab", "undef", "sp"};
  auto set = [&](int i, int st, int sc, int32_t value, uint32_t index = 0) {
    ext[i].asym.st = uint32_t(st);
    ext[i].asym.sc = uint32_t(sc);
    ext[i].asym.value = value;
    ext[i].asym.index = index;
  };
  set(0, stProc, scText, 0x104);
  set(1, stProc, scText, 0x108);
  set(2, stProc, scText, 0x100);
  set(3, stLabel, scText, 0x10c);          // a label: entry, not a procedure start
  set(4, stProc, scUndefined, 0);
  set(5, stStaticProc, scNil, 0x110, uint32_t(indexNil));  // no index: left alone
  a.o.ext = ext;
  a.o.ext_names = names;
  a.o.hdr.iextMax = 6;
  list_add(&hide_sym, const_cast<char *>("hid"), "hidden", 1);
  MEXTR start{};
  start.name = "__start";
  entrypt = &start;
  linking_main = 1;
  process_externals(&a.o);
  auto at = [&](int k) { return &text->change[k]; };
  EXPECT_EQ(a.o.num_procs, 3);
  for (int k : {1, 2, 0}) {
    EXPECT_TRUE(chg_is_target(at(k))) << k;
    EXPECT_TRUE(chg_ext_entry(at(k))) << k;
    EXPECT_TRUE(chg_proc_start(at(k))) << k;
  }
  EXPECT_TRUE(chg_addr_taken(at(1)));
  EXPECT_FALSE(chg_addr_taken(at(2)));  // hidden
  EXPECT_FALSE(chg_addr_taken(at(0)));  // the entry point
  EXPECT_TRUE(chg_ext_entry(at(3)));
  EXPECT_FALSE(chg_proc_start(at(3)));
  EXPECT_TRUE(chg_addr_taken(at(3)));
  EXPECT_FALSE(chg_ext_entry(at(4)));
  // A second pass adds no procedure.
  process_externals(&a.o);
  EXPECT_EQ(a.o.num_procs, 3);
  a.o.ext = nullptr;
  a.o.ext_names = nullptr;
  entrypt = nullptr;
  drop_lists(a.o);
}

TEST_F(Map, InstructionSymbols) {
  struct Case {
    int st, sc;
    bool text;
  };
  const Case cases[] = {{stProc, scText, true},    {stLabel, scInit, true},     {stNil, scText, false},
                        {stProc, scUndefined, true}, {stGlobal, scUndefined, false},
                        {stStaticProc, scNil, true}, {stProc, scData, false}};
  for (const Case &c : cases) {
    EXTR e{};
    e.asym.st = uint32_t(c.st);
    e.asym.sc = uint32_t(c.sc);
    EXPECT_EQ(is_instruction_symbol(e), c.text) << c.st << "/" << c.sc;
  }
}

// Local symbols: a procedure and a static take their mapped address, a label
// and the procedure's end their new offsets from its new start.
TEST_F(Map, LocalSymbolsFollowTheCode) {
  Obj a("a.o");
  conv_section *text = a.add(R_SN_TEXT, 0x100, 16);
  list_add(&a.o.conv_lists[1], text, "t", 1);
  cur_obj = &a.o;
  // Words 0..3 at 0x400, 0x40c, 0x410, 0x418; the end one word after 0x418.
  const uint32_t m[5] = {0x400, 0x40c, 0x410, 0x418, 0x418};
  for (int i = 0; i < 5; ++i) text->map[i] = m[i];
  text->extra = 12;
  SYMR sym[5]{};
  auto set = [&](int i, int st, int sc, int32_t v) {
    sym[i].st = uint32_t(st);
    sym[i].sc = uint32_t(sc);
    sym[i].value = v;
  };
  set(0, stProc, scText, 0x104);
  set(1, stLabel, scText, 8);      // 0x10c
  set(2, stEnd, scText, 12);       // the section's end
  set(3, stStatic, scAbs, 0x104);  // absolute: unchanged
  set(4, stStatic, scText, 0x108);
  fix_symbols(5, sym);
  EXPECT_EQ(sym[0].value, 0x40c);
  EXPECT_EQ(sym[1].value, 0x418 - 0x40c);
  EXPECT_EQ(sym[2].value, int32_t(map_section_end(text)) - 0x40c);
  EXPECT_EQ(sym[3].value, 0x104);
  EXPECT_EQ(sym[4].value, 0x410);
  drop_lists(a.o);
}

}  // namespace
