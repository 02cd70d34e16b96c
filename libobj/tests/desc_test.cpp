// The descriptor against the reference tools: every fixture is opened and
// what the library reports is compared with what mips-linux-gnu-readelf and
// binutils-multiarch objdump print for the same file.
#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "libobj/obj.h"
#include "libobj/symrec.h"
#include "profmsg.h"
#include "tools.h"

namespace {

// Opens fixtures through the library and compares its answers with what readelf or objdump prints,
// so that the expected values come from an independent reader. Helpers run a tool and parse its
// lines into small records; the tests then walk records and descriptor by the same index. The
// tools print addresses and offsets where many accessors return pointers, so the expected pointers
// are built as image start plus file offset. Other tests need no tool and check hash chains, byte
// order, message hooks and string helpers against fixed values or against a second fixture.
struct Section {
  std::string name, type;
  uint32_t addr, off, size, flags_alloc;
};

// Returns the rows in the order printed, so that element i is section i. The tests index sections
// by that number.
std::vector<Section> readelf_sections(const std::string &file) {
  std::vector<Section> v;
  static const std::regex re(
      R"(^\s*\[\s*(\d+)\]\s+(\S*)\s+(\S+)\s+([0-9a-f]{8})\s+([0-9a-f]{6,})\s+([0-9a-f]{6,})\s+\S+\s+(\S*))");
  for (const std::string &l : lt::lines(lt::run("mips-linux-gnu-readelf -S -W " + file))) {
    std::smatch m;
    if (!std::regex_search(l, m, re)) continue;
    int idx = std::stoi(m[1]);
    // The null section is stored as a blank row and not skipped; otherwise every later section
    // would sit one place too low.
    if (idx == 0) {
      v.push_back({"", "NULL", 0, 0, 0, 0});
      continue;
    }
    // When a section has no flags, the pattern picks up the next column here, which is a number.
    // It contains no A, so the section still counts as not allocated.
    std::string fl = m[7];
    v.push_back({m[2], m[3], lt::hex(m[4]), lt::hex(m[5]), lt::hex(m[6]),
                 uint32_t(fl.find('A') != std::string::npos)});
  }
  return v;
}

// Finds the first line that contains the label and returns what follows it, less the leading
// blanks. Trailing text stays in, so callers must parse only the front. A missing label gives an
// empty string.
std::string readelf_field(const std::string &file, const std::string &opt, const std::string &label) {
  for (const std::string &l : lt::lines(lt::run("mips-linux-gnu-readelf " + opt + " -W " + file))) {
    auto p = l.find(label);
    if (p == std::string::npos) continue;
    std::string rest = l.substr(p + label.size());
    // If nothing but blanks follows the label, the search returns npos and the erase empties the
    // string.
    rest.erase(0, rest.find_first_not_of(" \t"));
    return rest;
  }
  return "";
}

struct Load {
  uint32_t off, vaddr, filesz, memsz;
  std::string flg;
};

// The flags column can hold a blank, as in "R E", so it is matched lazily up to the 0x of the
// alignment. The physical address is matched but not captured.
std::vector<Load> readelf_loads(const std::string &file) {
  std::vector<Load> v;
  static const std::regex re(
      R"(^\s*LOAD\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(.*?)\s+0x[0-9a-f]+$)");
  for (const std::string &l : lt::lines(lt::run("mips-linux-gnu-readelf -l -W " + file))) {
    std::smatch m;
    if (std::regex_search(l, m, re))
      v.push_back({lt::hex(m[1]), lt::hex(m[2]), lt::hex(m[3]), lt::hex(m[4]), m[5]});
  }
  return v;
}

// Ties the descriptor to a scope, so that a failed ASSERT, which returns from the test at once,
// still closes it. A descriptor that never opened is not closed.
struct Opened {
  obj o{};
  bool ok = false;
  explicit Opened(const std::string &path) { ok = obj_open(&o, path.c_str()) != nullptr; }
  ~Opened() {
    if (ok) obj_close(&o);
  }
};

const char *kElfFiles[] = {"fx1.o", "fx1_le.o", "joined_r.o", "start.o", "static_exe",
                           "static_le_exe", "libx.so", "dyn_exe", "fx1_O2.o"};

TEST(Descriptor, ElfHeadersSectionsAndEntryMatchReadelf) {
  for (const char *f : kElfFiles) {
    SCOPED_TRACE(f);
    std::string path = lt::fixture(f);
    Opened d(path);
    ASSERT_TRUE(d.ok);
    obj *o = &d.o;
    EXPECT_EQ(obj_otype(o), OT_ELF);
    EXPECT_EQ(obj_pelfhdr(o), obj_map_address(o));
    EXPECT_STREQ(obj_name(o), path.c_str());
    uint32_t entry = lt::hex(readelf_field(path, "-h", "Entry point address:"));
    EXPECT_EQ(obj_entry_address(o), entry);
    // readelf prints this offset in decimal with words after it; stoul stops at the first
    // character that is not a digit.
    uint32_t shoff = uint32_t(std::stoul(readelf_field(path, "-h", "Start of section headers:")));
    EXPECT_EQ(obj_psecthdr(o), obj_map_address(o) + shoff);
    uint32_t flags = lt::hex(readelf_field(path, "-h", "Flags:"));
    // In the MIPS ELF header flags, 2 is EF_MIPS_PIC and 4 is EF_MIPS_CPIC. The two answers are
    // expected to follow these bits, whatever the kind of file.
    EXPECT_EQ(obj_shared(o) != 0, (flags & 2) != 0);
    EXPECT_EQ(obj_call_shared(o) != 0, (flags & 4) != 0);
    bool little = readelf_field(path, "-h", "Data:").find("little") != std::string::npos;
    // Swapped here means a little-endian target, whatever the byte order of the host.
    EXPECT_EQ(o->o_target_swapped, little ? 1u : 0u);

    auto secs = readelf_sections(path);
    // Must be an ASSERT: the loop below uses one index for both the parsed rows and the library's
    // table.
    ASSERT_EQ(obj_nsections(o), int(secs.size()));
    EXPECT_EQ(obj_shstrndx(o), std::stoi(readelf_field(path, "-h", "Section header string table index:")));
    for (int i = 0; i < int(secs.size()); ++i) {
      Elf32_Shdr sh;
      obj_section(&sh, o, i);
      EXPECT_EQ(obj_section_index_name(o, i), secs[i].name) << i;
      EXPECT_EQ(sh.sh_addr, secs[i].addr) << i;
      EXPECT_EQ(sh.sh_offset, secs[i].off) << i;
      EXPECT_EQ(sh.sh_size, secs[i].size) << i;
      // obj_section fills in a decoded copy, while the section_ accessors take the raw 40-byte
      // header inside the image. Both routes have to agree with readelf.
      unsigned char *h = obj_psecthdr(o) + 40 * i;
      EXPECT_EQ(section_vaddr(o, h), secs[i].addr);
      EXPECT_EQ(section_size(o, h), secs[i].size);
      if (i > 0) { EXPECT_STREQ(section_name(o, h), secs[i].name.c_str()); }
      // A NOBITS section has a size but no bytes in the file, and an empty one has none either, so
      // no pointer is expected for them.
      if (secs[i].type != "NOBITS" && secs[i].size) {
        EXPECT_EQ(obj_section_index_bits(o, i), obj_map_address(o) + secs[i].off);
      }
      if (!secs[i].name.empty()) {
        // The result is compared by name and not by address, because two sections may share a name
        // and the lookup can return only one of them.
        unsigned char *found = obj_find_section(o, secs[i].name.c_str());
        ASSERT_NE(found, nullptr);
        EXPECT_STREQ(section_name(o, found), secs[i].name.c_str());
      }
      if (secs[i].type == "MIPS_DEBUG") { EXPECT_EQ(obj_phdrr(o), obj_map_address(o) + secs[i].off); }
    }
    bool has_mdebug = false;
    for (auto &s : secs) has_mdebug |= s.type == "MIPS_DEBUG";
    if (!has_mdebug) { EXPECT_EQ(obj_phdrr(o), nullptr); }
  }
}

// Segment layout by the descriptor's rule: the read-only loadable segment is
// the text (its address at file offset 0, and its end offset), the first
// writable one the data with the bss after its file bytes.
TEST(Descriptor, SegmentsFollowProgramHeaders) {
  for (const char *f : kElfFiles) {
    SCOPED_TRACE(f);
    std::string path = lt::fixture(f);
    Opened d(path);
    ASSERT_TRUE(d.ok);
    auto loads = readelf_loads(path);
    // Relocatable files have no segments, so all of these stay 0 and the descriptor must report 0
    // as well.
    uint32_t ts = 0, tz = 0, ds = 0, bs = 0, bz = 0;
    bool data = false;
    for (auto &l : loads) {
      if (l.flg == "R E") {
        // Takes the segment's file offset off its address. A segment at 0x400400 with offset 0x400
        // and 0x1000 file bytes gives a start of 0x400000 and a size of 0x1400, headers included.
        ts = l.vaddr - l.off;
        tz = l.off + l.filesz;
      } else if (l.flg == "RW" && !data) {
        data = true;
        // With address 0x410000, 0x200 file bytes and 0x260 memory bytes, the bss starts at
        // 0x410200 and is 0x60 long, and the data size comes to 0x200.
        ds = l.vaddr;
        bs = l.vaddr + l.filesz;
        bz = l.memsz - l.filesz;
      }
    }
    obj *o = &d.o;
    EXPECT_EQ(obj_text_start(o), ts);
    EXPECT_EQ(obj_text_size(o), tz);
    EXPECT_EQ(obj_data_start(o), ds);
    EXPECT_EQ(obj_bss_start(o), bs);
    EXPECT_EQ(obj_bss_size(o), bz);
    EXPECT_EQ(obj_data_size(o), bs - ds);
    if (loads.empty()) {
      EXPECT_EQ(obj_pproghdr(o), nullptr);
      EXPECT_EQ(obj_dynsym(o), nullptr);
    }
    // Every allocated section with file bytes maps back into the image.
    for (auto &s : readelf_sections(path)) {
      // Without segments there is no address mapping to test, so relocatable files are passed over
      // here.
      if (!s.flags_alloc || s.type == "NOBITS" || !s.size || loads.empty()) continue;
      EXPECT_EQ(obj_vtop(o, s.addr), obj_map_address(o) + s.off) << s.name;
      EXPECT_EQ(address_to_section(o, s.addr) != nullptr, true) << s.name;
    }
  }
}

struct DynEntry {
  uint32_t tag;
  std::string value;
};

// Keeps the value as text, because its form depends on the tag: a hex address, a decimal number
// with a unit, or a name in brackets.
std::vector<DynEntry> readelf_dynamic(const std::string &file) {
  std::vector<DynEntry> v;
  static const std::regex re(R"(^\s*0x([0-9a-f]+)\s+\((\S+)\)\s+(.*)$)");
  for (const std::string &l : lt::lines(lt::run("mips-linux-gnu-readelf -d -W " + file))) {
    std::smatch m;
    if (std::regex_search(l, m, re)) v.push_back({lt::hex(m[1]), m[3]});
  }
  return v;
}

// Accepts both forms readelf uses for numbers. Text with neither a 0x prefix nor leading digits
// makes stoul throw, which fails the test.
uint32_t num(const std::string &v) {
  if (v.rfind("0x", 0) == 0) return lt::hex(v);
  return uint32_t(std::stoul(v));
}
// Takes the text between the first "[" and the last "]": for "[ab]" these are at 0 and 3, so two
// characters from position 1 are returned. Both brackets must be present.
std::string bracketed(const std::string &v) {
  auto a = v.find('['), b = v.rfind(']');
  return v.substr(a + 1, b - a - 1);
}

// Turns an address from the dynamic section into a file offset. The address must be the exact
// start of an allocated section with file bytes. Otherwise 0xffffffff comes back, and the pointer
// built from it does not match.
uint32_t section_offset_at(const std::vector<Section> &secs, uint32_t addr) {
  for (auto &s : secs)
    if (s.flags_alloc && s.addr == addr && s.type != "NOBITS") return s.off;
  return 0xffffffff;
}

const char *kDynFiles[] = {"libx.so", "dyn_exe"};

TEST(Descriptor, DynamicEntriesMatchReadelf) {
  for (const char *f : kDynFiles) {
    SCOPED_TRACE(f);
    std::string path = lt::fixture(f);
    Opened d(path);
    ASSERT_TRUE(d.ok);
    obj *o = &d.o;
    auto secs = readelf_sections(path);
    auto dyn = readelf_dynamic(path);
    ASSERT_FALSE(dyn.empty());
    unsigned char *image = obj_map_address(o);
    std::vector<std::string> needed;
    bool saw_init = false;
    for (auto &e : dyn) {
      // Cuts off a unit such as "(bytes)". Without a blank, find returns npos and substr keeps the
      // whole value.
      std::string first = e.value.substr(0, e.value.find(' '));
      switch (e.tag) {
        case 1: needed.push_back(bracketed(e.value)); break;
        // Tags 3 to 6 and 17 hold virtual addresses, and the accessors must return them as
        // pointers into the image.
        case 3: EXPECT_EQ(obj_got(o), image + section_offset_at(secs, num(first))); break;
        case 4: EXPECT_EQ(obj_hash(o), image + section_offset_at(secs, num(first))); break;
        case 5: EXPECT_EQ((unsigned char *)obj_dynstr(o), image + section_offset_at(secs, num(first))); break;
        case 6: EXPECT_EQ(obj_dynsym(o), image + section_offset_at(secs, num(first))); break;
        case 17: EXPECT_EQ(obj_dynrel(o), image + section_offset_at(secs, num(first))); break;
        // From here on most tags hold plain numbers or addresses that are reported unchanged, so
        // they are compared without going through a section.
        case 10: EXPECT_EQ(uint32_t(obj_dynstrsz(o)), num(first)); break;
        case 11: EXPECT_EQ(uint32_t(obj_dynsyment(o)), num(first)); break;
        case 18: EXPECT_EQ(uint32_t(obj_dynrelsz(o)), num(first)); break;
        case 19: EXPECT_EQ(uint32_t(obj_dynrelent(o)), num(first)); break;
        case 12: EXPECT_EQ(obj_init_address(o), num(first)); saw_init = true; break;
        case 13: EXPECT_EQ(obj_fini_address(o), num(first)); break;
        case 14: EXPECT_STREQ(obj_soname(o), bracketed(e.value).c_str()); break;
        case 0x70000001: EXPECT_EQ(obj_rldversion(o), num(first)); break;
        case 0x70000006: EXPECT_EQ(obj_base_address(o), num(first)); break;
        case 0x7000000a: EXPECT_EQ(uint32_t(obj_locgotcount(o)), num(first)); break;
        case 0x70000011: EXPECT_EQ(uint32_t(obj_dynsymcount(o)), num(first)); break;
        case 0x70000012: EXPECT_EQ(uint32_t(obj_unrefextno(o)), num(first)); break;
        case 0x70000013: EXPECT_EQ(uint32_t(obj_gotsym(o)), num(first)); break;
        default: break;
      }
    }
    // The entry is optional; without it the accessor must answer 0.
    if (!saw_init) { EXPECT_EQ(obj_init_address(o), 0u); }
    // The dynamic flags word, read from the section's bytes as readelf dumps them.
    auto raw = lt::hexdump_bytes(lt::run("mips-linux-gnu-readelf -x .dynamic " + path));
    // Each entry is a 4-byte tag followed by a 4-byte value, so a remainder would mean the dump
    // was parsed wrongly.
    ASSERT_EQ(raw.size() % 8, 0u);
    for (size_t i = 0; i + 8 <= raw.size(); i += 8)
      if (plat::ub32(&raw[i]) == 0x70000005) { EXPECT_EQ(obj_dynflags(o), plat::ub32(&raw[i + 4])); }
    // No library list in these files: one is built from the needed names.
    ASSERT_EQ(obj_liblistcount(o), int(needed.size()) ? int(needed.size()) : -1);
    // The list built by the library must keep the order of the entries in the dynamic section.
    for (size_t i = 0; i < needed.size(); ++i) EXPECT_STREQ(obj_liblist_name(o, int(i)), needed[i].c_str());
    EXPECT_EQ(obj_conflict_foreign(o), 1);
    EXPECT_EQ(obj_dynamic(o), image + section_offset_at(secs, [&] {
                for (auto &s : secs)
                  if (s.type == "DYNAMIC") return s.addr;
                return 0u;
              }()));
  }
}

struct DynSym {
  uint32_t value, size;
  unsigned info, shndx;
  std::string name;
};

std::vector<DynSym> readelf_dynsyms(const std::string &file) {
  std::vector<DynSym> v;
  static const std::regex re(R"(^\s*\d+:\s+([0-9a-f]{8})\s+(\d+)\s+(\S+)\s+(\S+)\s+\S+\s+(\S+)\s*(\S*))");
  static const std::map<std::string, unsigned> types = {{"NOTYPE", 0}, {"OBJECT", 1}, {"FUNC", 2}, {"SECTION", 3}, {"FILE", 4}};
  static const std::map<std::string, unsigned> binds = {{"LOCAL", 0}, {"GLOBAL", 1}, {"WEAK", 2}};
  // Set by the heading that names .dynsym and cleared by that of another symbol table, so rows of
  // a different table are not taken in.
  bool in = false;
  for (const std::string &l : lt::lines(lt::run("mips-linux-gnu-readelf --dyn-syms -W " + file))) {
    if (l.find(".dynsym") != std::string::npos) in = true;
    else if (l.find("Symbol table") != std::string::npos) in = false;
    std::smatch m;
    if (!in || !std::regex_search(l, m, re)) continue;
    std::string ndx = m[5];
    // The names stand for reserved section indexes: SHN_UNDEF is 0, SHN_ABS 0xfff1 and SHN_COMMON
    // 0xfff2. Other values are section numbers in decimal.
    unsigned sh = ndx == "UND" ? 0 : ndx == "ABS" ? 0xfff1 : ndx == "COM" ? 0xfff2 : unsigned(std::stoul(ndx));
    std::string name = m[6];
    // Drops a version suffix that readelf adds after "@"; a name without one is kept whole.
    name = name.substr(0, name.find('@'));
    if (m[3] == "SECTION") name = "\x01";  // readelf shows a section's name in place of st_name
    // st_info has the binding in the high four bits and the type in the low four, so a GLOBAL FUNC
    // is 0x12. A binding or type absent from the maps makes at() throw, so it cannot pass as 0.
    v.push_back({lt::hex(m[1]), uint32_t(std::stoul(m[2])), binds.at(m[4]) << 4 | types.at(m[3]), sh, name});
  }
  return v;
}

TEST(Descriptor, DynamicSymbolsGotAndRelocationsMatchReadelf) {
  for (const char *f : kDynFiles) {
    SCOPED_TRACE(f);
    std::string path = lt::fixture(f);
    Opened d(path);
    ASSERT_TRUE(d.ok);
    obj *o = &d.o;
    auto syms = readelf_dynsyms(path);
    ASSERT_EQ(int(syms.size()), obj_dynsymcount(o));
    for (int i = 0; i < int(syms.size()); ++i) {
      if (syms[i].name != "\x01") { EXPECT_STREQ(obj_dynsym_name(o, i), syms[i].name.c_str()) << i; }
      EXPECT_EQ(obj_dynsym_value(o, i), syms[i].value) << i;
      EXPECT_EQ(obj_dynsym_size(o, i), syms[i].size) << i;
      EXPECT_EQ(obj_sym_info(o, i), syms[i].info) << i;
      EXPECT_EQ(obj_sym_shndx(o, i), syms[i].shndx) << i;
    }
    // The first index past the table must give null and not a stray name.
    EXPECT_EQ(obj_dynsym_name(o, int(syms.size())), nullptr);

    auto got = lt::hexdump_bytes(lt::run("mips-linux-gnu-readelf -x .got " + path));
    // The table holds the local entries first, then one word for each symbol from gotsym on. With
    // 5 local entries, 30 symbols and gotsym 12 there are 18 global words, 92 bytes in all, and
    // symbol 14 is word 7.
    int nloc = obj_locgotcount(o), nglob = obj_dynsymcount(o) - obj_gotsym(o);
    ASSERT_EQ(got.size(), size_t(4 * (nloc + nglob)));
    for (int i = 0; i < nloc; ++i) EXPECT_EQ(obj_locgot(o, i), plat::ub32(&got[4 * i])) << i;
    for (int k = 0; k < nglob; ++k)
      EXPECT_EQ(obj_dynsym_got(o, obj_gotsym(o) + k), plat::ub32(&got[4 * (nloc + k)])) << k;
    // The symbol numbered gotsym owns the first global entry.
    EXPECT_EQ(obj_extgot(o), obj_got(o) + 4 * nloc);

    // R_MIPS_NONE rows match too, so the row number stays equal to the relocation index.
    static const std::regex rel(R"(^([0-9a-f]{8})\s+([0-9a-f]{8})\s+R_MIPS)");
    std::vector<std::pair<uint32_t, uint32_t>> rels;
    for (const std::string &l : lt::lines(lt::run("mips-linux-gnu-readelf -r -W " + path))) {
      std::smatch m;
      if (std::regex_search(l, m, rel)) rels.push_back({lt::hex(m[1]), lt::hex(m[2])});
    }
    ASSERT_EQ(rels.size(), size_t(obj_dynrelsz(o) / 8));
    for (size_t i = 0; i < rels.size(); ++i) {
      EXPECT_EQ(obj_rel_off(o, int(i)), rels[i].first);
      EXPECT_EQ(obj_rel_info(o, int(i)), rels[i].second);
    }
  }
}

// GNU ld built these tables with --hash-style=sysv: every dynamic symbol
// must be on the chain of bucket elfhash(name) % nbucket.
TEST(Descriptor, EveryDynamicSymbolIsOnItsHashChain) {
  for (const char *f : kDynFiles) {
    SCOPED_TRACE(f);
    Opened d(lt::fixture(f));
    ASSERT_TRUE(d.ok);
    obj *o = &d.o;
    uint32_t nb = obj_nbucket(o);
    // The bucket number is a remainder by nb, so zero has to be ruled out first.
    ASSERT_GT(nb, 0u);
    EXPECT_EQ(obj_nchain(o), uint32_t(obj_dynsymcount(o)));
    // Symbol 0 is the reserved null symbol, and index 0 also marks the end of a chain.
    for (int i = 1; i < obj_dynsymcount(o); ++i) {
      if (!*obj_dynsym_name(o, i)) continue;  // unnamed section symbols are not hashed
      uint32_t h = obj_dynsym_hash_value(o, i);
      EXPECT_EQ(h, elfhash(obj_dynsym_name(o, i)));
      bool on_chain = false;
      int guard = 0;
      // The bucket gives the first symbol index and each chain entry the next, until 0. With 3
      // buckets, hash 0x6c44 (27716) starts at bucket 2. The guard ends the walk if a bad table
      // links back on itself.
      for (uint32_t k = obj_hash_bucket(o, int(h % nb)); k != 0 && guard < 10000; k = obj_hash_chain(o, int(k)), ++guard)
        on_chain |= k == uint32_t(i);
      EXPECT_TRUE(on_chain) << obj_dynsym_name(o, i);
    }
    EXPECT_EQ(obj_dynsym_hash_value(o, 0), 0u);
  }
}

TEST(Descriptor, HashOfKnownNames) {
  // By hand: "e" gives 0x65, "n" makes it 0x650 + 0x6e = 0x6be, and "d" 0x6be0 + 0x64 = 0x6c44.
  EXPECT_EQ(elfhash("end"), 0x6c44u);
  EXPECT_EQ(elfhash(""), 0u);
  // A name long enough to fold the top nibble back in, by hand: the first
  // seven letters give 0x7e10e8e ("abcdefg"), the eighth shifts in 0x68.
  uint32_t h = 0;
  for (const char *p = "abcdefghijkl"; *p; ++p) {
    h = (h << 4) + uint8_t(*p);
    uint32_t g = h & 0xf0000000u;
    // The seventh letter brings h to 0x6789abc7. Its top nibble, moved down to 0x60, is XORed in
    // and then cleared, which leaves 0x789aba7.
    if (g) h ^= g >> 24;
    h &= ~g;
  }
  EXPECT_EQ(elfhash("abcdefghijkl"), h);
}

TEST(Descriptor, InterpreterOfDynamicProgram) {
  std::string path = lt::fixture("dyn_exe");
  Opened d(path);
  ASSERT_TRUE(d.ok);
  std::string want = readelf_field(path, "-l", "[Requesting program interpreter:");
  want = want.substr(0, want.find(']'));
  // An empty string would mean that readelf printed no interpreter line, and the comparison below
  // would have no reference.
  ASSERT_FALSE(want.empty());
  EXPECT_STREQ(elf_get_pt_interp(&d.o), want.c_str());
  Opened s(lt::fixture("static_exe"));
  ASSERT_TRUE(s.ok);
  EXPECT_EQ(elf_get_pt_interp(&s.o), nullptr);
}

// The COFF executable against binutils-multiarch objdump.
TEST(Descriptor, CoffExecutableMatchesObjdump) {
  std::string path = lt::fixture("static.coff");
  Opened d(path);
  ASSERT_TRUE(d.ok);
  obj *o = &d.o;
  EXPECT_EQ(obj_otype(o), OT_COFF);
  EXPECT_EQ(o->o_target_swapped, 0u);
  EXPECT_EQ(obj_pfilehdr(o), obj_map_address(o));
  // Kept in a variable because the match results point into this string and are read after the
  // search.
  std::string f = lt::run("objdump -f " + path);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(f, m, std::regex("start address 0x([0-9a-f]+)")));
  EXPECT_EQ(obj_entry_address(o), lt::hex(m[1]));
  static const std::regex re(R"(^\s*(\d+)\s+(\S+)\s+([0-9a-f]{8})\s+([0-9a-f]{8})\s+[0-9a-f]{8}\s+([0-9a-f]{8}))");
  int n = 0;
  for (const std::string &l : lt::lines(lt::run("objdump -h " + path))) {
    if (!std::regex_search(l, m, re)) continue;
    int i = std::stoi(m[1]);
    unsigned char *h = obj_pscnhdr(o) + 40 * i;
    // Counts the rows that matched. The check after the loop then fails if the pattern misses a
    // section or matches nothing.
    ++n;
    scnhdr s;
    s.read(h, obj_codec(o));
    std::string name = m[2];
    // A COFF section header has room for 8 characters of name, so a longer name from objdump is
    // cut before the comparison.
    EXPECT_STREQ(section_name(o, h), name.substr(0, 8).c_str());
    EXPECT_EQ(section_size(o, h), lt::hex(m[3]));
    EXPECT_EQ(section_vaddr(o, h), lt::hex(m[4]));
    EXPECT_EQ(uint32_t(s.s_scnptr), lt::hex(m[5]));
    if (lt::hex(m[5]) && lt::hex(m[3])) { EXPECT_EQ(section_raw(o, h), obj_map_address(o) + lt::hex(m[5])); }
    if (name == ".text") {
      EXPECT_EQ(section_type(o, h), 1);
      EXPECT_EQ(obj_vtop(o, lt::hex(m[4])), obj_map_address(o) + lt::hex(m[5]));
    }
    if (name == ".bss") { EXPECT_EQ(section_type(o, h), 6); }
  }
  EXPECT_EQ(n, obj_nsections(o));
  EXPECT_NE(obj_phdrr(o), nullptr);
  // The symbolic header is reported here as a file offset, so the image start is subtracted from
  // the pointer.
  EXPECT_EQ(hdr_symptr(o), long(obj_phdrr(o) - obj_map_address(o)));
  EXPECT_EQ(obj_shared(o), 0);
  EXPECT_EQ(obj_dynamic(o), nullptr);
}

// A little-endian object's symbolic tables read as its big-endian twin's.
TEST(Descriptor, LittleEndianSymbolicHeaderMatchesBigEndianTwin) {
  Opened be(lt::fixture("fx1.o")), le(lt::fixture("fx1_le.o"));
  ASSERT_TRUE(be.ok && le.ok);
  ASSERT_NE(obj_phdrr(&be.o), nullptr);
  ASSERT_NE(obj_phdrr(&le.o), nullptr);
  HDRR hb, hl;
  // Each header is read with the codec of its own file. The magic number is checked first: with
  // the wrong order 0x7009 would read as 0x0970.
  hb.read(obj_phdrr(&be.o), plat::kBigCodec);
  hl.read(obj_phdrr(&le.o), plat::kLittleCodec);
  EXPECT_EQ(hb.magic, 0x7009);
  EXPECT_EQ(hl.magic, 0x7009);
  EXPECT_EQ(hb.ipdMax, hl.ipdMax);
  EXPECT_EQ(hb.isymMax, hl.isymMax);
  EXPECT_EQ(hb.iextMax, hl.iextMax);
  EXPECT_EQ(hb.ifdMax, hl.ifdMax);
  EXPECT_EQ(le.o.o_order, plat::kLittle);
  EXPECT_NE(le.o.o_psymr, nullptr);
}

// The library's messages reach the program's message unit.
TEST(Descriptor, LibraryMessagesGoThroughTheBoundUnit) {
  profmsg::set_variant(profmsg::kCheck);
  obj_set_message_hooks(profmsg::error, profmsg::warning, profmsg::fatal);
  obj o{};
  // Type 7 is neither ELF nor COFF here, so obj_dynamic has to report the type and return null.
  o.o_type = 7;
  testing::internal::CaptureStderr();
  EXPECT_EQ(obj_dynamic(&o), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "check: Error: obj_dynamic:Bad obj type 7\n");
  // The fatal hook ends the process. EXPECT_EXIT runs the call in a child process, so the test
  // itself carries on and can check the exit code and message.
  EXPECT_EXIT(catch_unrecognized(11), testing::ExitedWithCode(1), "^check: Fatal: Unrecognized binary\n$");
  // Hooks and variant are shared by the whole process, so both are set back for later tests.
  obj_set_message_hooks(nullptr, nullptr, nullptr);
  profmsg::set_variant(profmsg::kVornic);
}

TEST(Strings, SplitAndMatch) {
  char *out[8];
  // The empty piece between the two colons is dropped, which leaves three pieces and a null after
  // the last.
  EXPECT_EQ(split("a:bb::c", out, ":", 0), 3);
  EXPECT_STREQ(out[0], "a");
  EXPECT_STREQ(out[1], "bb");
  EXPECT_STREQ(out[2], "c");
  EXPECT_EQ(out[3], nullptr);
  free(out[0]);
  // The last argument leaves that many slots free at the front: out[0] is null, and the count of 3
  // includes it along with "x" and "y".
  EXPECT_EQ(split("x y", out, " ", 1), 3);
  EXPECT_EQ(out[0], nullptr);
  EXPECT_STREQ(out[1], "x");
  free(out[1]);
  EXPECT_EQ(match_string("/usr/lib:/lib", "/lib", ":"), 0);
  // Only a whole element matches: "/li" is merely the start of "/lib", so the answer is -1, while
  // a hit gives 0.
  EXPECT_EQ(match_string("/usr/lib:/lib", "/li", ":"), -1);
  char *s = newstr("abc");
  EXPECT_STREQ(s, "abc");
  free(s);
}

}  // namespace
