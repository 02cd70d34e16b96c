// elfpatch FILE COMMAND ARGS...: small in-place edits of a 32-bit ELF file
// for tests.  Numbers are decimal, 0x-hex or 0-octal.
//   set-tag TAG VALUE   the first entry with TAG gets VALUE; without one, the
//                       terminating DT_NULL becomes that entry, which needs a
//                       spare DT_NULL after it inside the dynamic segment
//   retag OLD NEW       the first entry with tag OLD gets tag NEW
//   fill-spare TAG      every spare DT_NULL after the terminator but the last
//                       becomes a TAG entry of value 0, so .dynamic is full
//   set-word VADDR VAL  a 32-bit word at a virtual address of a loadable
//                       segment, in the file's byte order
//   set-machine M       e_machine becomes M
//   set-align I A       program header I gets alignment A
//   split-rel NAME N [apart]
//                       the REL section NAME keeps its first N entries and a
//                       new section of the same name, type and links holds
//                       the rest: in place right after them, or with "apart"
//                       copied to the end of the file; the section header
//                       table is written anew at the end
//   add-abiflags        appends a MIPS ABI-flags record (o32, FP ABI
//                       "double") and retypes as PT_MIPS_ABIFLAGS a load
//                       segment no program needs: one empty in memory, else the one
//                       at address 0 that a conversion from MIPS COFF makes
//                       of the symbolic tables; with neither, the program
//                       header table is copied to the end of the file with
//                       one entry more.  Without that record qemu
//                       runs o32 code with 64-bit FPU registers.
// Exit status 0 on success, 2 with a message otherwise.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/endian.h"

namespace {

[[noreturn]] void fail(const std::string &m) {
  std::fprintf(stderr, "elfpatch: %s\n", m.c_str());
  std::exit(2);
}

uint32_t num(const char *s) {
  char *end;
  unsigned long v = std::strtoul(s, &end, 0);
  if (!*s || *end) fail(std::string("bad number ") + s);
  return uint32_t(v);
}

struct Elf {
  std::vector<unsigned char> b;
  const plat::Codec *c = nullptr;

  bool in(uint64_t off, uint64_t n) const { return off <= b.size() && n <= b.size() - off; }
  uint32_t r32(uint64_t off) const {
    if (!in(off, 4)) fail("read outside the file");
    return c->r32(&b[off]);
  }
  uint16_t r16(uint64_t off) const {
    if (!in(off, 2)) fail("read outside the file");
    return c->r16(&b[off]);
  }
  void w32(uint64_t off, uint32_t v) {
    if (!in(off, 4)) fail("write outside the file");
    c->w32(&b[off], v);
  }

  struct Seg {
    uint32_t type, off, vaddr, filesz;
  };
  std::vector<Seg> segs() const {
    std::vector<Seg> v;
    uint32_t phoff = r32(28);
    uint16_t phent = r16(42), phnum = r16(44);
    for (uint32_t i = 0; i < phnum; ++i) {
      uint64_t p = uint64_t(phoff) + uint64_t(i) * phent;
      v.push_back({r32(p), r32(p + 4), r32(p + 8), r32(p + 16)});
    }
    return v;
  }
  // File offset and entry count of the dynamic segment.
  void dynamic(uint64_t &off, uint32_t &n) const {
    for (const Seg &s : segs())
      if (s.type == 2) {
        off = s.off;
        n = s.filesz / 8;
        return;
      }
    fail("no dynamic segment");
  }
  uint64_t file_offset(uint32_t vaddr) const {
    for (const Seg &s : segs())
      if (s.type == 1 && vaddr >= s.vaddr && vaddr - s.vaddr < s.filesz) return uint64_t(s.off) + (vaddr - s.vaddr);
    fail("address not in a loadable segment");
  }
  // Index of the terminating DT_NULL.
  uint32_t terminator(uint64_t dyn, uint32_t n) const {
    for (uint32_t k = 0; k < n; ++k)
      if (r32(dyn + 8 * k) == 0) return k;
    fail("dynamic section without a terminator");
  }
};

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) fail("usage: elfpatch FILE set-tag|retag|fill-spare|set-word ARGS...");
  const char *path = argv[1];
  std::string cmd = argv[2];
  Elf e;
  {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail(std::string("cannot read ") + path);
    e.b.assign(std::istreambuf_iterator<char>(in), {});
  }
  if (e.b.size() < 52 || std::memcmp(e.b.data(), "\177ELF", 4) != 0 || e.b[4] != 1) fail("not a 32-bit ELF file");
  e.c = &plat::codec(e.b[5] == 1 ? plat::kLittle : plat::kBig);

  uint64_t dyn = 0;
  uint32_t n = 0;
  if (cmd == "set-tag" && argc == 5) {
    uint32_t tag = num(argv[3]), value = num(argv[4]);
    e.dynamic(dyn, n);
    uint32_t t = e.terminator(dyn, n);
    uint32_t k = 0;
    while (k < t && e.r32(dyn + 8 * k) != tag) ++k;
    if (k == t) {
      if (t + 1 >= n) fail("no spare DT_NULL slot in the dynamic section");
      e.w32(dyn + 8 * (t + 1), 0);
      e.w32(dyn + 8 * (t + 1) + 4, 0);
    }
    e.w32(dyn + 8 * k, tag);
    e.w32(dyn + 8 * k + 4, value);
  } else if (cmd == "retag" && argc == 5) {
    uint32_t from = num(argv[3]), to = num(argv[4]);
    e.dynamic(dyn, n);
    uint32_t t = e.terminator(dyn, n), k = 0;
    while (k < t && e.r32(dyn + 8 * k) != from) ++k;
    if (k == t) fail("no entry with that tag");
    e.w32(dyn + 8 * k, to);
  } else if (cmd == "fill-spare" && argc == 4) {
    uint32_t tag = num(argv[3]);
    e.dynamic(dyn, n);
    uint32_t t = e.terminator(dyn, n);
    for (uint32_t k = t; k + 1 < n; ++k) {
      e.w32(dyn + 8 * k, tag);
      e.w32(dyn + 8 * k + 4, 0);
    }
    e.w32(dyn + 8 * (n - 1), 0);
    e.w32(dyn + 8 * (n - 1) + 4, 0);
  } else if (cmd == "set-machine" && argc == 4) {
    const uint32_t m = num(argv[3]);
    e.c->w16(&e.b[18], uint16_t(m));
  } else if (cmd == "set-align" && argc == 5) {
    const uint32_t i = num(argv[3]);
    if (i >= e.r16(44)) fail("no such program header");
    e.w32(uint64_t(e.r32(28)) + uint64_t(i) * e.r16(42) + 28, num(argv[4]));
  } else if (cmd == "split-rel" && (argc == 5 || (argc == 6 && std::string(argv[5]) == "apart"))) {
    const uint32_t shoff = e.r32(32);
    const uint16_t shent = e.r16(46), shnum = e.r16(48), shstrndx = e.r16(50);
    if (shent != 40 || shstrndx >= shnum) fail("unexpected section header table");
    const uint64_t strs = e.r32(uint64_t(shoff) + uint64_t(shstrndx) * 40 + 16);
    uint32_t k = 0;
    for (; k < shnum; ++k) {
      const uint64_t h = uint64_t(shoff) + uint64_t(k) * 40;
      const uint64_t name = strs + e.r32(h);
      if (name < e.b.size() && std::strcmp(reinterpret_cast<const char *>(&e.b[name]), argv[3]) == 0 &&
          e.r32(h + 4) == 9)
        break;
    }
    if (k == shnum) fail(std::string("no REL section ") + argv[3]);
    const uint64_t h = uint64_t(shoff) + uint64_t(k) * 40;
    const uint32_t keep = num(argv[4]) * 8, off = e.r32(h + 16), size = e.r32(h + 20);
    if (keep == 0 || keep >= size || !e.in(off, size) || !e.in(shoff, uint64_t(shnum) * 40))
      fail("split point or table outside the file");
    std::vector<unsigned char> table(e.b.begin() + shoff, e.b.begin() + shoff + uint64_t(shnum) * 40);
    std::vector<unsigned char> extra(table.begin() + k * 40, table.begin() + k * 40 + 40);
    uint32_t rest_off = off + keep;
    if (argc == 6) {
      while (e.b.size() % 4) e.b.push_back(0);
      rest_off = uint32_t(e.b.size());
      const std::vector<unsigned char> rest(e.b.begin() + off + keep, e.b.begin() + off + size);
      e.b.insert(e.b.end(), rest.begin(), rest.end());
    }
    e.c->w32(&table[k * 40 + 20], keep);
    e.c->w32(&extra[16], rest_off);
    e.c->w32(&extra[20], size - keep);
    table.insert(table.end(), extra.begin(), extra.end());
    while (e.b.size() % 4) e.b.push_back(0);
    const uint32_t new_shoff = uint32_t(e.b.size());
    e.b.insert(e.b.end(), table.begin(), table.end());
    e.w32(32, new_shoff);
    e.c->w16(&e.b[48], uint16_t(shnum + 1));
  } else if (cmd == "add-abiflags" && argc == 3) {
    const uint32_t phoff = e.r32(28);
    const uint16_t phent = e.r16(42), phnum = e.r16(44);
    if (phent != 32) fail("unexpected program header size");
    int pick = -1;
    for (uint32_t i = 0; i < phnum && pick < 0; ++i) {
      const uint64_t p = uint64_t(phoff) + uint64_t(i) * 32;
      // Empty in memory: a segment of .bss alone has no file bytes but is needed.
      if (e.r32(p) == 1 && e.r32(p + 20) == 0) pick = int(i);
    }
    for (uint32_t i = 0; i < phnum && pick < 0; ++i) {
      const uint64_t p = uint64_t(phoff) + uint64_t(i) * 32;
      if (e.r32(p) == 1 && e.r32(p + 8) == 0) pick = int(i);
    }
    for (uint32_t i = 0; i < phnum; ++i)
      if (e.r32(uint64_t(phoff) + uint64_t(i) * 32) == 0x70000003) fail("the file has ABI flags already");
    uint32_t ph = phoff;
    if (pick < 0) {
      // No segment to spare (objcopy's ELF from a COFF program without
      // .mdebug sections): the table moves to the end with one more entry.
      while (e.b.size() % 4) e.b.push_back(0);
      ph = uint32_t(e.b.size());
      if (uint64_t(phoff) + uint64_t(phnum) * 32 > ph) fail("program headers beyond the file");
      const std::vector<unsigned char> table(e.b.begin() + phoff, e.b.begin() + phoff + phnum * 32u);
      e.b.insert(e.b.end(), table.begin(), table.end());
      e.b.resize(e.b.size() + 32, 0);
      e.w32(28, ph);
      e.c->w16(&e.b[44], uint16_t(phnum + 1));
      pick = phnum;
    }
    while (e.b.size() % 8) e.b.push_back(0);
    const uint32_t at = uint32_t(e.b.size());
    e.b.resize(e.b.size() + 24, 0);
    e.c->w16(&e.b[at], 0);  // version
    e.b[at + 2] = 1;        // MIPS I
    e.b[at + 3] = 0;        // revision
    e.b[at + 4] = 1;        // 32-bit general registers
    e.b[at + 5] = 1;        // 32-bit floating-point registers
    e.b[at + 6] = 0;
    e.b[at + 7] = 1;        // FP ABI double
    const uint64_t p = uint64_t(ph) + uint64_t(pick) * 32;
    const uint32_t fields[8] = {0x70000003, at, 0, 0, 24, 24, 4, 8};
    for (int k = 0; k < 8; ++k) e.w32(p + 4 * uint64_t(k), fields[k]);
  } else if (cmd == "set-word" && argc == 5) {
    e.w32(e.file_offset(num(argv[3])), num(argv[4]));
  } else {
    fail("unknown command or wrong number of arguments: " + cmd);
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(e.b.data()), std::streamsize(e.b.size()));
  if (!out) fail(std::string("cannot write ") + path);
  return 0;
}
