// ELF inputs from the cross compiler read through COFF headers: sections,
// relocation counts and entries against what readelf reports, externals
// against nm; and archive long names against ar's own listing.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "diag.h"
#include "elfinput.h"
#include "inputfile.h"
#include "platform/ldfcn.h"
#include "pass1info.h"
#include "tables.h"
#include "tt.h"

namespace {

std::string fixture(const std::string &n) { return std::string(FIXTURE_DIR) + "/" + n; }

std::string run(const std::string &cmd) {
  std::string out;
  FILE *p = popen(cmd.c_str(), "r");
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

struct ElfRel {
  uint32_t offset;
  std::string type;
  std::string sym;  // the symbol readelf names for the entry
};

// "readelf -r": the entries of the table for .text.
std::vector<ElfRel> readelf_text_relocs(const std::string &path) {
  std::istringstream in(run("mips-linux-gnu-readelf -rW " + path));
  std::vector<ElfRel> v;
  std::string line;
  bool on = false;
  while (std::getline(in, line)) {
    if (line.find("Relocation section") != std::string::npos) {
      on = line.find("'.rel.text'") != std::string::npos;
      continue;
    }
    if (!on) continue;
    std::istringstream l(line);
    std::string off, info, type, value, sym;
    if (!(l >> off >> info >> type) || type.rfind("R_MIPS", 0) != 0) continue;
    l >> value >> sym;
    v.push_back({uint32_t(std::stoul(off, nullptr, 16)), type, sym});
  }
  return v;
}

struct ElfInputTest : ::testing::TestWithParam<const char *> {
  void SetUp() override {
    fresh();
    progname = "telmar";
  }
  void TearDown() override {
    cur_obj = nullptr;
    reset_globals();
  }
};

TEST_P(ElfInputTest, ObjectThroughCoffHeaders) {
  std::string path = fixture(GetParam());
  obj_file o{};
  o.name = const_cast<char *>(GetParam());
  o.fd = open(path.c_str(), O_RDONLY);
  o.kind = K_OBJECT;
  cur_obj = &o;
  ASSERT_EQ(exit_status([] { read_pass1_info(); }), -1);
  bool le = std::string(GetParam()).find("_le") != std::string::npos;
  EXPECT_EQ(o.target_order, le ? 1 : 0);
  EXPECT_EQ(o.objtype, T_COFF);
  EXPECT_GT(o.scn[S_TEXT]->s_size, 0);
  // Externals by name against nm.
  std::map<std::string, char> nm;
  std::istringstream in(run("mips-linux-gnu-nm " + path));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream l(line);
    std::string a, b, c;
    if (l >> a >> b >> c) nm[c] = b[0];
    else if (!a.empty() && !b.empty()) nm[b] = a[0];
  }
  int found = 0;
  for (int k = 0; k < o.hdr.iextMax; ++k) {
    ASSERT_NE(o.ext_names[k], nullptr);
    if (nm.count(o.ext_names[k])) ++found;
  }
  EXPECT_GT(found, 0);
  // The .text relocations, converted, against readelf.
  auto want = readelf_text_relocs(path);
  ASSERT_EQ(o.nreloc[R_TEXT_I], int(want.size()));
  std::vector<unsigned char> raw(want.size() * 8);
  ASSERT_EQ(pread(o.fd, raw.data(), raw.size(), o.scn[S_TEXT]->s_relptr), long(raw.size()));
  std::vector<reloc> r(want.size());
  // The object's externals as pass 1 leaves them in the merged map, so that
  // relocation counts them in the object's own order.
  std::vector<MEXTR> mext(size_t(o.hdr.iextMax));
  o.extmap_base = allo_extmap(o.hdr.iextMax);
  for (int k = 0; k < o.hdr.iextMax; ++k) {
    mext[size_t(k)].name = o.ext_names[k];
    set_extmap(o.extmap_base + k, &mext[size_t(k)]);
  }
  Coff_Reloc(raw.data(), long(r.size()), &o, r.data());
  const std::map<std::string, uint32_t> kTypes = {
      {"R_MIPS_32", R_REFWORD}, {"R_MIPS_26", R_JMPADDR}, {"R_MIPS_HI16", R_REFHI},
      {"R_MIPS_LO16", R_REFLO}, {"R_MIPS_GPREL16", R_GPREL}, {"R_MIPS_LITERAL", R_LITERAL}};
  int externs = 0;
  for (size_t k = 0; k < want.size(); ++k) {
    EXPECT_EQ(uint32_t(r[k].r_vaddr), want[k].offset) << k;
    auto t = kTypes.find(want[k].type);
    EXPECT_EQ(r[k].r_type, t == kTypes.end() ? 15u : t->second) << want[k].type;
    if (!r[k].r_extern) {
      EXPECT_GE(r[k].r_symndx, 1u) << k;  // a section number
    } else {
      // An external entry counts the object's externals, not .symtab.
      ASSERT_LT(int(r[k].r_symndx), o.hdr.iextMax) << k;
      const MEXTR *m = get_extmap(o.extmap_base + int(r[k].r_symndx));
      ASSERT_NE(m, nullptr) << k;
      EXPECT_STREQ(m->name, want[k].sym.c_str()) << k;
      ++externs;
    }
  }
  if (std::string(GetParam()).rfind("fx1", 0) == 0) {
    EXPECT_GT(externs, 0);
    // A global that is none of the object's externals is refused.
    std::free(o.extidx);
    o.extidx = nullptr;
    for (auto &m : mext) m.name = "not_in_the_object";
    ::testing::internal::CaptureStderr();
    int st = exit_status([&] { Coff_Reloc(raw.data(), long(r.size()), &o, r.data()); });
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(st, -1);
    EXPECT_NE(err.find("bad relocation entry (r_symndx [index])\n"), std::string::npos) << err;
  }
  free_obj_file_data(&o);
  close(o.fd);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ElfInputTest, ::testing::Values("fx1.o", "fx1_le.o", "fx2.o"));

TEST(TypeMaps, BothWays) {
  const int elf_to_coff[] = {0, 1, 2, -1, 3, 4, 5, 6, 7, -1, -1};
  for (uint32_t t = 0; t < 11; ++t) EXPECT_EQ(map_elf_reloc_type(t), elf_to_coff[t]) << t;
  EXPECT_EQ(map_elf_reloc_type(11), -1);
  EXPECT_EQ(map_elf_reloc_type(255), -1);
  const int coff_to_elf[] = {0, 1, 2, 4, 5, 6, 7, 8, 9, 10};
  for (uint32_t t = 0; t < 10; ++t) EXPECT_EQ(map_coff_reloc_type(t), coff_to_elf[t]) << t;
  EXPECT_EQ(map_coff_reloc_type(12), -1);
}

// Cut and spoilt copies of a gcc object end in a clean read or a format
// error, never a fault.
TEST(ElfCorrupt, CutAndSpoilt) {
  std::ifstream f(fixture("fx1.o"), std::ios::binary);
  std::vector<unsigned char> img((std::istreambuf_iterator<char>(f)), {});
  auto attempt = [](const std::vector<unsigned char> &bytes) {
    fresh();
    progname = "telmar";
    bind_library_messages();  // the library's own fatal reports end the run as telmar's
    {
      std::ofstream o("cut.o", std::ios::binary);
      o.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    }
    obj_file rec{};
    rec.name = const_cast<char *>("cut.o");
    rec.fd = open("cut.o", O_RDONLY);
    rec.kind = K_OBJECT;
    cur_obj = &rec;
    ::testing::internal::CaptureStderr();
    int st = exit_status([] { read_pass1_info(); });
    std::string err = ::testing::internal::GetCapturedStderr();
    free_obj_file_data(&rec);
    close(rec.fd);
    cur_obj = nullptr;
    return st;
  };
  for (size_t n = 4; n < img.size(); n += img.size() / 97 + 1) {
    std::vector<unsigned char> cut(img.begin(), img.begin() + long(n));
    int st = attempt(cut);
    ASSERT_TRUE(st == 1 || st == -1) << n;
  }
  uint32_t seed = 12345;
  for (int k = 0; k < 300; ++k) {
    std::vector<unsigned char> bad = img;
    seed = seed * 1103515245 + 12345;
    size_t at = (seed >> 8) % bad.size();
    bad[at] ^= static_cast<unsigned char>(1u << (seed % 8)) | 0x80;
    int st = attempt(bad);
    ASSERT_TRUE(st == 1 || st == -1) << at;
  }
  reset_globals();
}

// Finds a member header by its name field in an archive image.
long member_data(const std::string &img, const std::string &field, long *size) {
  for (size_t at = 8; at + 60 <= img.size();) {
    std::string name = img.substr(at, 16);
    long sz = std::stol(img.substr(at + 48, 10));
    if (name.rfind(field, 0) == 0 && (name.size() == field.size() || name[field.size()] == ' ')) {
      *size = sz;
      return long(at + 60);
    }
    at += 60 + size_t(sz) + (sz & 1);
  }
  return -1;
}

TEST(ArchiveNames, LongNamesFromTheTable) {
  fresh();
  const char *names[] = {"first_long_member_name.o", "second_long_member_name.o", "short.o"};
  for (const char *n : names) {
    std::ofstream f(n);
    f << "x";
  }
  run("rm -f long.a; mips-linux-gnu-ar rc long.a first_long_member_name.o "
      "second_long_member_name.o short.o");
  std::ifstream f("long.a", std::ios::binary);
  std::string img((std::istreambuf_iterator<char>(f)), {});
  long size = 0;
  long at = member_data(img, "//", &size);
  ASSERT_GT(at, 0);
  int fd = open("long.a", O_RDONLY);
  // Read through the descriptor, and from the bytes read at opening.
  input_file by_fd;
  by_fd.fd = fd;
  for (const input_file &file : {by_fd, open_input_file(fd)}) {
    elf_read_ar_strtab(file, at, size);
    char *a = get_ar_name("/0");
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a, "first_long_member_name.o");
    std::string second = "/" + std::to_string(std::string("first_long_member_name.o/\n").size());
    char *b = get_ar_name(second.c_str());
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b, "second_long_member_name.o");
    EXPECT_EQ(get_ar_name("/99999"), nullptr);  // past the table
    EXPECT_EQ(get_ar_name("/"), nullptr);
    EXPECT_EQ(get_ar_name("short.o/"), nullptr);
    // ar lists the members by the same names.
    std::string listing = run("mips-linux-gnu-ar t long.a");
    EXPECT_NE(listing.find(std::string(a) + "\n" + b + "\n"), std::string::npos);
    std::free(a);
    std::free(b);
    elf_free_ar_strtab();
  }
  release_input_files();
  close(fd);
}

}  // namespace
