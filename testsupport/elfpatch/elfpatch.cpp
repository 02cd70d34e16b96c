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
