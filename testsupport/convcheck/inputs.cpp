/*
 * Loads the two sides the checker compares. Image::load turns a 32-bit ELF file into sections,
 * symbols, GOT figures and a map of run-time relocated words; at, word and readonly then answer
 * address queries from those tables, so they need a successful load first. Dump::load reads a
 * line-based text record in which each line adds to the object or code block opened before it.
 * Both loaders return false and set *why when they reject their input.
 */
#include "inputs.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/endian.h"

namespace convcheck {

namespace {

constexpr uint32_t SHT_SYMTAB = 2, SHT_DYNAMIC = 6, SHT_NOBITS = 8, SHT_DYNSYM = 11;
constexpr uint32_t SHF_WRITE = 1, SHF_ALLOC = 2;
constexpr uint32_t DT_MIPS_LOCAL_GOTNO = 0x7000000a, DT_MIPS_GOTSYM = 0x70000013;

}  // namespace

// Depends on little, which load takes from byte 5 of the header before it reads its first word.
uint32_t Image::r32(const unsigned char *p) const { return little ? plat::ul32(p) : plat::ub32(p); }

bool Image::load(const std::string &path, std::string *why) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return *why = "cannot open " + path, false;
  bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  const size_t n = bytes.size();
  if (n < 52 || std::memcmp(bytes.data(), "\177ELF", 4) != 0 || bytes[4] != 1)
    return *why = path + ": not a 32-bit ELF file", false;
  little = bytes[5] == 1;
  auto r16 = [&](size_t o) { return little ? plat::ul16(&bytes[o]) : plat::ub16(&bytes[o]); };
  auto w32 = [&](size_t o) { return r32(&bytes[o]); };
  shared = r16(16) == 3;  // ET_DYN
  const uint32_t shoff = w32(32), shentsize = r16(46), shnum = r16(48), shstrndx = r16(50);
  // The end is summed in 64 bits because a 32-bit sum could wrap: offset 0xfffffff0 plus one
  // 40-byte header would become 0x18 and pass. Entries under 40 bytes are refused since the loop
  // reads up to header offset 39.
  if (shentsize < 40 || uint64_t(shoff) + uint64_t(shnum) * shentsize > n)
    return *why = path + ": bad section headers", false;
  for (uint32_t i = 0; i < shnum; ++i) {
    const size_t h = size_t(shoff) + size_t(i) * shentsize;
    OutSection s;
    // The name's offset is parked here as decimal text, because the section with the strings may
    // come later in the table.
    s.name = std::to_string(w32(h));  // resolved below
    s.type = w32(h + 4), s.flags = w32(h + 8), s.addr = w32(h + 12), s.off = w32(h + 16), s.size = w32(h + 20);
    s.link = w32(h + 24), s.entsize = w32(h + 36);
    // A NOBITS section occupies no file bytes, so its offset and size need not fit the file; at()
    // skips such sections for the same reason.
    if (s.type != SHT_NOBITS && uint64_t(s.off) + s.size > n) return *why = path + ": section past the end", false;
    scn.push_back(s);
  }
  if (shstrndx < scn.size()) {
    const OutSection &st = scn[shstrndx];
    for (OutSection &s : scn) {
      const uint32_t k = uint32_t(std::stoul(s.name));
      s.name = k < st.size ? std::string(reinterpret_cast<const char *>(&bytes[st.off + k]),
                                         strnlen(reinterpret_cast<const char *>(&bytes[st.off + k]), st.size - k))
                           : "";
    }
  }
  // A bad link or offset gives an empty name, and strnlen stops at the section's end if the
  // terminating zero is absent.
  auto strings = [&](uint32_t link, uint32_t k) -> std::string {
    if (link >= scn.size() || k >= scn[link].size) return "";
    const char *p = reinterpret_cast<const char *>(&bytes[scn[link].off + k]);
    return std::string(p, strnlen(p, scn[link].size - k));
  };
  for (const OutSection &s : scn) {
    if (s.name == ".got") got_addr = s.addr, got_size = s.size;
    if (s.type == SHT_DYNAMIC)
      for (uint32_t k = 0; k + 8 <= s.size; k += 8) {
        const uint32_t tag = w32(s.off + k), val = w32(s.off + k + 4);
        if (tag == DT_MIPS_LOCAL_GOTNO) local_gotno = int(val);
        if (tag == DT_MIPS_GOTSYM) gotsym = int(val);
      }
    if (s.type == SHT_DYNSYM || s.type == SHT_SYMTAB)
      for (uint32_t k = 0; k + 16 <= s.size; k += 16) {
        DynSym d;
        d.name = strings(s.link, w32(s.off + k));
        d.value = w32(s.off + k + 4);
        d.info = bytes[s.off + k + 12];
        d.other = bytes[s.off + k + 13];
        d.shndx = r16(s.off + k + 14);
        // Kept in table order, as the relocations below pick symbols by their index here;
        // SHT_SYMTAB entries must stay out of it.
        if (s.type == SHT_DYNSYM) dynsym.push_back(d);
        const int bind = d.info >> 4;
        // Skips undefined symbols (index 0) and the reserved indexes from 0xff00, such as absolute
        // and common. Binding is the high half of info: 0x12 gives 1, global; 2 is weak. emplace
        // keeps the first value when a name occurs in both tables.
        if (d.shndx != 0 && d.shndx < 0xff00 && (bind == 1 || bind == 2) && !d.name.empty())
          defined.emplace(d.name, d.value);
      }
  }
  // The dynamic relocations of words: REL32 adds its symbol's value.
  for (const OutSection &s : scn) {
    // Runs as a second pass because a relocation section may precede the dynamic symbols in the
    // section table.
    if (s.type != 9 /* SHT_REL */ || s.link >= scn.size() || scn[s.link].type != SHT_DYNSYM) continue;
    for (uint32_t k = 0; k + 8 <= s.size; k += 8) {
      const uint32_t off = w32(s.off + k), info = w32(s.off + k + 4);
      // The low byte is the type and the rest the symbol index: 0x503 is a REL32 against symbol 5.
      if ((info & 0xff) != 3) continue;
      const uint32_t sym = info >> 8;
      rel32[off] = sym < dynsym.size() ? dynsym[sym].value : 0;
    }
  }
  return true;
}

// One unsigned comparison tests both bounds. For a section at 0x1000 of size 0x100, address 0x1010
// gives 0x10 and matches, while 0xfff wraps to 0xffffffff and does not.
const OutSection *Image::at(uint32_t addr) const {
  for (const OutSection &s : scn)
    if ((s.flags & SHF_ALLOC) && s.type != SHT_NOBITS && addr - s.addr < s.size) return &s;
  return nullptr;
}

bool Image::word(uint32_t addr, uint32_t *w) const {
  const OutSection *s = at(addr);
  // A word that runs over the section's end fails, and *w is left as it was: offset 4 in a 6-byte
  // section would need 8 bytes.
  if (!s || addr - s->addr + 4 > s->size) return false;
  *w = r32(&bytes[s->off + (addr - s->addr)]);
  auto r = rel32.find(addr);
  if (r != rel32.end()) *w += r->second;
  return true;
}

// The code sections are excluded by name, since they too lack the write flag. An address without
// file contents, as in .bss, is not read-only here because at() returns null.
bool Image::readonly(uint32_t addr) const {
  const OutSection *s = at(addr);
  return s && !(s->flags & SHF_WRITE) && s->name != ".text" && s->name != ".init" && s->name != ".fini";
}

// Works as a small state machine: o is the open object and c its open code block. Each pointer is
// taken again right after its vector grows, so neither outlives a reallocation.
bool Dump::load(const std::string &path, std::string *why) {
  std::ifstream f(path);
  if (!f) return *why = "cannot open " + path, false;
  std::string line;
  Obj *o = nullptr;
  Code *c = nullptr;
  bool ended = false;
  int lineno = 0;
  auto bad = [&](const char *what) {
    *why = path + " line " + std::to_string(lineno) + ": " + what;
    return false;
  };
  while (std::getline(f, line)) {
    ++lineno;
    std::istringstream in(line);
    std::string tag;
    in >> tag;
    if (tag == "convdump") continue;
    if (tag == "link") {
      std::string k;
      in >> k;
      shared = k == "so";
    } else if (tag == "gp") {
      in >> std::hex >> gp;
    } else if (tag == "object") {
      objs.emplace_back();
      o = &objs.back();
      // Without this reset, a word line ahead of the new object's first code line would land in
      // the previous object's block.
      c = nullptr;
      // Takes the rest of the line, so a name containing blanks stays whole.
      std::getline(in >> std::ws, o->name);
    } else if (!o && tag != "end") {
      return bad("a line before the first object");
    } else if (tag == "order") {
      std::string k;
      in >> k;
      o->little = k == "little";
    } else if (tag == "igp") {
      in >> std::hex >> o->igp;
    } else if (tag == "scn") {
      uint32_t sn, v, s, out;
      in >> sn >> std::hex >> v >> s >> out;
      o->scn[sn] = Obj::Placed{v, s, out};
    } else if (tag == "code") {
      o->code.emplace_back();
      c = &o->code.back();
      size_t n;
      in >> c->type >> std::hex >> c->vaddr >> std::dec >> n;
      // The count just reserves space; the limit of 2^26 words keeps a damaged line from
      // requesting a huge allocation.
      if (!in || n > (1u << 26)) return bad("bad code line");
      c->word.reserve(n);
    } else if (tag == "w") {
      if (!c) return bad("a word outside code");
      // marks and plen are read as 32-bit numbers and narrowed afterwards, because extracting into
      // a uint8_t would read a single character.
      uint32_t w, out, marks, plen;
      in >> std::hex >> w >> out >> marks >> std::dec >> plen;
      if (!in) return bad("bad word line");
      c->word.push_back(w);
      c->out.push_back(out);
      c->marks.push_back(uint8_t(marks));
      c->plen.push_back(uint8_t(plen));
    } else if (tag == "proc") {
      if (!c) return bad("a procedure outside code");
      Proc p;
      in >> p.first >> p.plen >> p.gpoff >> p.frame >> p.taken >> p.alloca;
      // The first word must already be present, so a block's word lines have to come before the
      // procedures and relocations that refer to them.
      if (!in || p.first < 0 || size_t(p.first) >= c->word.size()) return bad("bad procedure line");
      c->procs.push_back(p);
    } else if (tag == "rel" || tag == "drel") {
      Rel r;
      std::string kind;
      in >> r.at >> r.type >> kind;
      if (kind == "ext") {
        std::string def;
        in >> r.name >> def;
        r.ext = true;
        // A dash leaves def at -1. Being 64 bits wide, it keeps that mark distinct from address
        // 0xffffffff.
        if (def != "-") r.def = int64_t(std::stoul(def, nullptr, 16));
      } else {
        in >> r.sn;
      }
      if (!in) return bad("bad relocation line");
      if (tag == "rel") {
        if (!c || r.at < 0 || size_t(r.at) >= c->word.size()) return bad("relocation outside code");
        c->rel.push_back(r);
      } else {
        o->drel.push_back(r);
      }
    } else if (tag == "rdata") {
      in >> std::hex >> o->rdata_vaddr >> std::dec >> o->rdata_words;
    } else if (tag == "end") {
      ended = true;
    }
  }
  // The end line shows the record is complete; a truncated one is refused even if all its lines
  // parsed.
  if (!ended) return *why = path + ": no end line (the link did not finish?)", false;
  for (Obj &ob : objs)
    for (Code &k : ob.code) {
      k.rel_of.assign(k.word.size(), -1);
      // The first relocation with a nonzero type wins. If entries 0, 1 and 2 sit at word 7 with
      // types 0, 5 and 6, rel_of[7] becomes 1; the others remain reachable through rel.
      for (size_t i = 0; i < k.rel.size(); ++i)
        if (k.rel[i].type != 0 && k.rel_of[size_t(k.rel[i].at)] < 0) k.rel_of[size_t(k.rel[i].at)] = int(i);
    }
  return true;
}

}  // namespace convcheck
