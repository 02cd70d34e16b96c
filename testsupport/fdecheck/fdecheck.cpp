// fdecheck [--require] FILE...: checks the unwind tables of 32-bit MIPS ELF
// programs and shared objects (either byte order) against their code.
//  - .eh_frame read record by record, every length, pointer and CIE
//    reference checked against the section;
//  - each FDE covers whole words of one executable section and its
//    procedure: it starts at a FUNC symbol, where the FDE before it ends
//    or after a call stub; it ends at the procedure's end: not in the next
//    procedure or FDE, not between a jump or branch and its delay slot,
//    and only padding (nop words, or the filler the link leaves where it
//    shortened converted code) lies between its end and the next
//    procedure, FDE or the section's end.  While .symtab names no static
//    procedure (the link kept only the global symbols), one may also
//    start after padding or after a jump and its delay slot, and code may
//    follow an FDE that ends with a jump and its delay slot.  A file
//    without .symtab (a stripped library) has its FDEs checked against
//    the executable sections only;
//  - no two FDEs overlap; an LSDA pointer names read-only data outside the
//    unwind tables (0 written absolute is none; a relative 0 names the
//    field itself and is refused), a personality pointer names a section;
//  - .eh_frame_hdr (with PT_GNU_EH_FRAME over it) points at .eh_frame and
//    holds one entry per FDE, sorted, each naming that FDE's record.
// Prints "FILE: ok N FDEs, M LSDAs" or "FILE: BAD what" lines.  A file
// without .eh_frame is "no unwind tables" (BAD with --require); relocatable
// objects are not checked.  Exit status: 0 all good, 1 a finding, 2 a file
// that cannot be read as 32-bit ELF.
#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/endian.h"
#include "platform/mipsinsn.h"
#include "platform/view.h"

namespace {

constexpr uint32_t kShtProgbits = 1, kShtSymtab = 2, kShtNobits = 8;
constexpr uint32_t kShfAlloc = 2, kShfExec = 4;
constexpr uint32_t kPtGnuEhFrame = 0x6474e550;
constexpr uint16_t kEtRel = 1;
constexpr size_t kMaxFindings = 40;
// The word the link's conversion leaves where rescheduling shortened the
// code (no MIPS I instruction); nop words are the compilers' padding.
constexpr uint32_t kFiller = 0xffffffffu;

struct Section {
  std::string_view name;
  uint32_t type = 0, flags = 0, addr = 0, offset = 0, size = 0, link = 0, entsize = 0;
};

struct Proc {
  uint32_t addr;
  std::string_view name;
  bool stub;  // an undefined procedure's call stub, made by the link
};

// The most a link's call stub takes.
constexpr uint32_t kStubBytes = 16;

struct Fde {
  uint32_t offset;  // the record's offset in .eh_frame
  uint32_t start, end;
  int exec;         // index of its executable section, -1 when none holds it
};

class Checker {
 public:
  Checker(std::string path, const std::vector<unsigned char> &bytes) : path_(std::move(path)), file_(bytes.data(), bytes.size()) {}
  // 0 good, 1 findings, 2 unreadable.
  int run(bool require);

 private:
  std::string path_;
  plat::View file_;
  int order_ = plat::kBig;
  std::vector<Section> sh_;
  std::vector<Proc> procs_;
  std::vector<Fde> fdes_;
  size_t lsdas_ = 0;
  size_t findings_ = 0;
  bool have_symtab_ = false;
  bool have_local_procs_ = false;  // .symtab names static procedures

  void bad(const char *fmt, ...) __attribute__((format(printf, 2, 3)));
  bool header(uint16_t *type, uint32_t *phoff, uint16_t *phnum, uint16_t *phentsize);
  const Section *named(std::string_view n) const;
  int exec_holding(uint32_t addr) const;
  int section_holding(uint32_t addr) const;
  std::optional<uint32_t> word_at(int sec, uint32_t addr) const;
  bool after_padding(int sec, uint32_t addr) const;
  bool after_jump(int sec, uint32_t addr) const;
  void read_procedures();
  void read_frames(const Section &ef);
  void check_coverage();
  void check_hdr(const Section &ef, uint32_t phoff, uint16_t phnum, uint16_t phentsize);
};

void Checker::bad(const char *fmt, ...) {
  ++findings_;
  if (findings_ > kMaxFindings) return;
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  std::printf("%s: BAD %s\n", path_.c_str(), buf);
}

bool Checker::header(uint16_t *type, uint32_t *phoff, uint16_t *phnum, uint16_t *phentsize) {
  if (!file_.contains(0, 52) || std::memcmp(file_.data(), "\177ELF", 4) != 0 || file_.data()[4] != 1) return false;
  order_ = file_.data()[5] == 2 ? plat::kBig : plat::kLittle;
  const unsigned char *h = file_.data();
  *type = plat::rd16(order_, h + 16);
  *phoff = plat::rd32(order_, h + 28);
  const uint32_t shoff = plat::rd32(order_, h + 32);
  *phentsize = plat::rd16(order_, h + 42);
  *phnum = plat::rd16(order_, h + 44);
  const uint16_t shentsize = plat::rd16(order_, h + 46), shnum = plat::rd16(order_, h + 48);
  const uint16_t shstrndx = plat::rd16(order_, h + 50);
  if (shnum == 0 || shentsize < 40 || !file_.contains_array(shoff, shnum, shentsize)) return false;
  sh_.resize(shnum);
  for (size_t k = 0; k < shnum; ++k) {
    const unsigned char *s = h + shoff + k * shentsize;
    Section &x = sh_[k];
    x.type = plat::rd32(order_, s + 4);
    x.flags = plat::rd32(order_, s + 8);
    x.addr = plat::rd32(order_, s + 12);
    x.offset = plat::rd32(order_, s + 16);
    x.size = plat::rd32(order_, s + 20);
    x.link = plat::rd32(order_, s + 24);
    x.entsize = plat::rd32(order_, s + 36);
    if (x.type != kShtNobits && x.type != 0 && !file_.contains(x.offset, x.size)) return false;
  }
  if (shstrndx >= shnum) return false;
  const auto strs = file_.sub(sh_[shstrndx].offset, sh_[shstrndx].size);
  if (!strs) return false;
  for (size_t k = 0; k < shnum; ++k) {
    const uint32_t name = plat::rd32(order_, h + shoff + k * shentsize);
    if (auto n = strs->cstr(name)) sh_[k].name = *n;
  }
  return true;
}

const Section *Checker::named(std::string_view n) const {
  for (const Section &s : sh_)
    if (s.name == n && s.type != 0) return &s;
  return nullptr;
}

int Checker::exec_holding(uint32_t addr) const {
  for (size_t k = 0; k < sh_.size(); ++k) {
    const Section &s = sh_[k];
    if ((s.flags & (kShfAlloc | kShfExec)) == (kShfAlloc | kShfExec) && s.type == kShtProgbits && addr >= s.addr &&
        addr - s.addr < s.size)
      return int(k);
  }
  return -1;
}

int Checker::section_holding(uint32_t addr) const {
  for (size_t k = 0; k < sh_.size(); ++k) {
    const Section &s = sh_[k];
    if ((s.flags & kShfAlloc) && addr >= s.addr && addr - s.addr < s.size) return int(k);
  }
  return -1;
}

std::optional<uint32_t> Checker::word_at(int sec, uint32_t addr) const {
  const Section &s = sh_[size_t(sec)];
  if (addr < s.addr || addr - s.addr > s.size || s.size - (addr - s.addr) < 4) return std::nullopt;
  return file_.u32(uint64_t(s.offset) + (addr - s.addr), order_);
}

// The procedures: FUNC symbols of .symtab defined in executable sections
// (.dynsym names only the exported ones), and the call stubs that
// undefined ones name.
void Checker::read_procedures() {
  const Section *tab = nullptr;
  for (const Section &s : sh_)
    if (s.type == kShtSymtab) tab = &s;
  if (!tab) return;
  have_symtab_ = true;
  if (tab->link >= sh_.size()) return bad("%.*s names no string table", int(tab->name.size()), tab->name.data());
  const auto strs = file_.sub(sh_[tab->link].offset, sh_[tab->link].size);
  const auto syms = file_.sub(tab->offset, tab->size);
  if (!strs || !syms) return bad("the symbol table lies outside the file");
  for (uint64_t k = 1; k < tab->size / 16; ++k) {
    const unsigned char *e = syms->data() + k * 16;
    const uint32_t value = plat::rd32(order_, e + 4);
    const uint8_t info = e[12];
    const uint16_t shndx = plat::rd16(order_, e + 14);
    if ((info & 15) != 2) continue;  // STT_FUNC
    auto name = strs->cstr(plat::rd32(order_, e));
    const std::string_view n = name ? *name : std::string_view("?");
    if (shndx == 0) {
      if (value != 0 && exec_holding(value) >= 0) procs_.push_back({value, n, true});
      continue;
    }
    if (shndx >= sh_.size() || !(sh_[shndx].flags & kShfExec)) continue;
    if ((info >> 4) == 0) have_local_procs_ = true;
    procs_.push_back({value, n, false});
  }
  std::sort(procs_.begin(), procs_.end(), [](const Proc &a, const Proc &b) { return a.addr < b.addr; });
}

// A pointer of encoding enc at offset `at` of a section of address `base`:
// false when the encoding is one the check does not know or the bytes end.
bool read_pointer(const plat::View &v, size_t &at, uint8_t enc, uint32_t base, int order, uint32_t *out,
                  bool *is_zero) {
  uint32_t raw;
  const size_t field = at;
  switch (enc & 0x0f) {
    case 0x00: case 0x03: case 0x0b: {
      auto w = v.u32(at, order);
      if (!w) return false;
      raw = *w;
      at += 4;
      break;
    }
    case 0x02: case 0x0a: {
      auto w = v.u16(at, order);
      if (!w) return false;
      raw = (enc & 0x0f) == 0x0a ? uint32_t(int32_t(int16_t(*w))) : *w;
      at += 2;
      break;
    }
    default: return false;
  }
  *is_zero = raw == 0;
  switch (enc & 0x70) {
    case 0x00: *out = raw; return true;
    case 0x10: *out = raw + base + uint32_t(field); return true;
    default: return false;
  }
}

bool uleb(const plat::View &v, size_t &at, uint64_t *out) {
  uint64_t r = 0;
  for (unsigned shift = 0;; shift += 7) {
    auto b = v.u8(at++);
    if (!b) return false;
    if (shift < 64) r |= uint64_t(*b & 0x7f) << shift;
    if (!(*b & 0x80)) break;
  }
  *out = r;
  return true;
}

bool sleb(const plat::View &v, size_t &at) {
  for (;;) {
    auto b = v.u8(at++);
    if (!b) return false;
    if (!(*b & 0x80)) return true;
  }
}

struct CieInfo {
  uint8_t fde_enc = 0, lsda_enc = 0xff;
  bool z = false;
};

void Checker::read_frames(const Section &ef) {
  const plat::View v = *file_.sub(ef.offset, ef.size);
  std::map<uint32_t, CieInfo> cies;
  size_t off = 0;
  while (off + 4 <= v.size()) {
    const uint32_t len = *v.u32(off, order_);
    if (len == 0) {
      off += 4;
      continue;
    }
    if (len == 0xffffffffu) return bad(".eh_frame: a record of 64-bit DWARF at 0x%zx", off);
    if (len < 4 || len > v.size() - off - 4) return bad(".eh_frame: the record at 0x%zx runs past the section", off);
    const plat::View rec = *v.sub(0, off + 4 + len);  // the record's bytes end here
    const uint32_t id = *v.u32(off + 4, order_);
    size_t at = off + 8;
    if (id == 0) {
      CieInfo ci;
      auto version = rec.u8(at++);
      auto aug = rec.cstr(at);
      if (!version || !aug) return bad(".eh_frame: the CIE at 0x%zx is cut short", off);
      at += aug->size() + 1;
      uint64_t x;
      if (!uleb(rec, at, &x) || !sleb(rec, at)) return bad(".eh_frame: the CIE at 0x%zx is cut short", off);
      if (*version == 1) ++at;
      else if (!uleb(rec, at, &x)) return bad(".eh_frame: the CIE at 0x%zx is cut short", off);
      if (!aug->empty()) {
        if ((*aug)[0] != 'z') return bad(".eh_frame: the CIE at 0x%zx has augmentation \"%.*s\"", off, int(aug->size()), aug->data());
        ci.z = true;
        uint64_t dlen;
        if (!uleb(rec, at, &dlen) || !rec.contains(at, dlen)) return bad(".eh_frame: the CIE at 0x%zx is cut short", off);
        for (char ch : aug->substr(1)) {
          auto e = rec.u8(at);
          if (ch == 'R') ci.fde_enc = *e, ++at;
          else if (ch == 'L') ci.lsda_enc = *e, ++at;
          else if (ch == 'P') {
            ++at;
            uint32_t p;
            bool zero;
            if (!e || !read_pointer(rec, at, *e & 0x7f, ef.addr, order_, &p, &zero))
              return bad(".eh_frame: the CIE at 0x%zx has a personality pointer the check cannot read", off);
            if (section_holding(p) < 0) bad(".eh_frame: the CIE at 0x%zx names a personality at 0x%x, in no section", off, p);
          } else if (ch != 'S') {
            return bad(".eh_frame: the CIE at 0x%zx has augmentation letter '%c'", off, ch);
          }
          if (!e) return bad(".eh_frame: the CIE at 0x%zx is cut short", off);
        }
      }
      cies[uint32_t(off)] = ci;
    } else {
      if (id > off + 4) return bad(".eh_frame: the FDE at 0x%zx names a CIE before the section", off);
      auto c = cies.find(uint32_t(off + 4 - id));
      if (c == cies.end()) return bad(".eh_frame: the FDE at 0x%zx names no CIE", off);
      const CieInfo &ci = c->second;
      uint32_t start, range;
      bool zero;
      if (!read_pointer(rec, at, ci.fde_enc & 0x7f, ef.addr, order_, &start, &zero) ||
          !read_pointer(rec, at, ci.fde_enc & 0x0f, ef.addr, order_, &range, &zero))
        return bad(".eh_frame: the FDE at 0x%zx has a start or length the check cannot read", off);
      if (ci.z) {
        uint64_t dlen;
        if (!uleb(rec, at, &dlen) || !rec.contains(at, dlen)) return bad(".eh_frame: the FDE at 0x%zx is cut short", off);
        if (ci.lsda_enc != 0xff) {
          const size_t field = at;
          uint32_t lsda;
          if (!read_pointer(rec, at, ci.lsda_enc & 0x7f, ef.addr, order_, &lsda, &zero))
            return bad(".eh_frame: the FDE at 0x%zx has an LSDA pointer the check cannot read", off);
          if (!(zero && (ci.lsda_enc & 0x70) == 0)) {
            const int sec = section_holding(lsda);
            const Section *s = sec < 0 ? nullptr : &sh_[size_t(sec)];
            if (!s || s->name == ".eh_frame" || s->name == ".eh_frame_hdr" || (s->flags & kShfExec))
              bad("the FDE at 0x%zx (pc 0x%x) names an LSDA at 0x%x (field at 0x%zx, encoding 0x%02x), in %s", off,
                  start, lsda, size_t(ef.addr) + field, unsigned(ci.lsda_enc),
                  s ? std::string(s->name).c_str() : "no section");
            else
              ++lsdas_;
          }
        }
      }
      const uint64_t end = uint64_t(start) + range;
      const int exec = exec_holding(start);
      if (exec < 0 || end > uint64_t(sh_[size_t(exec)].addr) + sh_[size_t(exec)].size)
        bad("the FDE at 0x%zx covers 0x%x..0x%llx, outside every executable section", off, start,
            static_cast<unsigned long long>(end));
      else if (range == 0 || start % 4 != 0 || range % 4 != 0)
        bad("the FDE at 0x%zx covers 0x%x..0x%llx, no whole words", off, start, static_cast<unsigned long long>(end));
      fdes_.push_back({uint32_t(off), start, uint32_t(end), exec});
    }
    off += 4 + len;
  }
}

// Where .symtab names no static procedure (the link kept only the global
// symbols), one may begin where code ends: at its section's start, after
// padding, or after a jump and its delay slot (a return, a tail jump, the
// call of a procedure that does not return, a call stub's jump).
bool Checker::after_padding(int sec, uint32_t addr) const {
  const Section &s = sh_[size_t(sec)];
  if (addr == s.addr) return true;
  auto before = word_at(sec, addr - 4);
  return before && (*before == 0 || *before == kFiller);
}
bool Checker::after_jump(int sec, uint32_t addr) const {
  const Section &s = sh_[size_t(sec)];
  auto jump = addr - s.addr >= 8 ? word_at(sec, addr - 8) : std::nullopt;
  if (!jump) return false;
  const uint32_t w = *jump;
  const bool jr = mips::op(w) == 0 && (mips::funct(w) == 8 || mips::funct(w) == 9);
  const bool j = mips::op(w) == 2 || mips::op(w) == 3;
  const bool b = mips::op(w) == 4 && mips::rs(w) == 0 && mips::rt(w) == 0;  // beq zero,zero
  return jr || j || b;
}

// Each FDE against the procedures and the FDEs around it.
void Checker::check_coverage() {
  std::vector<Fde> f = fdes_;
  std::sort(f.begin(), f.end(), [](const Fde &a, const Fde &b) { return a.start < b.start; });
  for (size_t k = 0; k < f.size(); ++k) {
    const Fde &x = f[k];
    if (x.exec < 0 || x.end <= x.start) continue;
    if (k + 1 < f.size() && f[k + 1].start < x.end) {
      bad("the FDEs at 0x%x (0x%x..0x%x) and 0x%x (0x%x..0x%x) overlap", x.offset, x.start, x.end, f[k + 1].offset,
          f[k + 1].start, f[k + 1].end);
      continue;
    }
    if (!have_symtab_) continue;
    auto p = std::lower_bound(procs_.begin(), procs_.end(), x.start, [](const Proc &a, uint32_t v) { return a.addr < v; });
    const bool at_proc = p != procs_.end() && p->addr == x.start && !p->stub;
    const bool after_fde = k > 0 && f[k - 1].end == x.start;
    const bool after_stub = p != procs_.begin() && (p - 1)->stub && x.start - (p - 1)->addr <= kStubBytes;
    const bool unnamed = !have_local_procs_ && (after_padding(x.exec, x.start) || after_jump(x.exec, x.start));
    if (!at_proc && !after_fde && !after_stub && !unnamed) {
      const Proc *before = p == procs_.begin() ? nullptr : &*(p - 1);
      bad("the FDE at 0x%x starts at 0x%x, no procedure%s%.*s%s", x.offset, x.start, before ? " (inside " : "",
          before ? int(before->name.size()) : 0, before ? before->name.data() : "", before ? ")" : "");
      continue;
    }
    const Section &sec = sh_[size_t(x.exec)];
    uint32_t next = sec.addr + sec.size;
    auto q = std::upper_bound(procs_.begin(), procs_.end(), x.start, [](uint32_t v, const Proc &a) { return v < a.addr; });
    if (q != procs_.end() && q->addr < next) next = q->addr;
    if (k + 1 < f.size() && f[k + 1].start < next) next = f[k + 1].start;
    const std::string_view name = at_proc ? p->name : std::string_view("(a procedure without a symbol)");
    if (x.end > next) {
      bad("the FDE of %.*s (0x%x..0x%x) runs into the next procedure at 0x%x", int(name.size()), name.data(), x.start,
          x.end, next);
      continue;
    }
    // The last word inside: no jump or branch whose delay slot lies outside.
    if (auto w = word_at(x.exec, x.end - 4)) {
      const mips::Insn *in = mips::decode(*w, 1);
      if (in && (in->flags & mips::kDelaySlot))
        bad("the FDE of %.*s (0x%x..0x%x) ends between %s at 0x%x and its delay slot", int(name.size()), name.data(),
            x.start, x.end, in->name, x.end - 4);
    }
    // Code before the next procedure: part of this one, unless a procedure
    // without a symbol follows one that ended with a jump.
    const bool code_may_follow = !have_local_procs_ && after_jump(x.exec, x.end);
    for (uint32_t a = x.end; a < next && !code_may_follow; a += 4) {
      auto w = word_at(x.exec, a);
      if (!w) break;
      if (*w != 0 && *w != kFiller) {
        bad("the FDE of %.*s (0x%x..0x%x) ends before its procedure does: the word 0x%08x at 0x%x, before the next "
            "procedure or FDE at 0x%x, is no padding",
            int(name.size()), name.data(), x.start, x.end, *w, a, next);
        break;
      }
    }
  }
}

void Checker::check_hdr(const Section &ef, uint32_t phoff, uint16_t phnum, uint16_t phentsize) {
  const Section *h = named(".eh_frame_hdr");
  if (!h) return bad("no .eh_frame_hdr: the unwinder has no search table");
  // PT_GNU_EH_FRAME over it.
  bool seg = false;
  if (phentsize >= 32 && file_.contains_array(phoff, phnum, phentsize))
    for (size_t k = 0; k < phnum; ++k) {
      const unsigned char *p = file_.data() + phoff + k * phentsize;
      if (plat::rd32(order_, p) == kPtGnuEhFrame) {
        seg = true;
        if (plat::rd32(order_, p + 8) != h->addr || plat::rd32(order_, p + 20) != h->size)
          bad("PT_GNU_EH_FRAME (0x%x, %u bytes) is not .eh_frame_hdr (0x%x, %u bytes)", plat::rd32(order_, p + 8),
              plat::rd32(order_, p + 20), h->addr, h->size);
      }
    }
  if (!seg) bad("no PT_GNU_EH_FRAME segment");
  const plat::View v = *file_.sub(h->offset, h->size);
  if (v.size() < 4) return bad(".eh_frame_hdr is cut short");
  const uint8_t version = v.data()[0], frame_enc = v.data()[1], count_enc = v.data()[2], table_enc = v.data()[3];
  if (version != 1) return bad(".eh_frame_hdr has version %u", unsigned(version));
  size_t at = 4;
  uint32_t frame, count;
  bool zero;
  if (!read_pointer(v, at, frame_enc, h->addr, order_, &frame, &zero))
    return bad(".eh_frame_hdr: an .eh_frame pointer of encoding 0x%02x", unsigned(frame_enc));
  if (frame != ef.addr) bad(".eh_frame_hdr points at 0x%x, .eh_frame is at 0x%x", frame, ef.addr);
  if (count_enc == 0xff || table_enc == 0xff) return bad(".eh_frame_hdr has no search table");
  if (!read_pointer(v, at, count_enc, h->addr, order_, &count, &zero))
    return bad(".eh_frame_hdr: a count of encoding 0x%02x", unsigned(count_enc));
  if (table_enc != 0x3b) return bad(".eh_frame_hdr: a table of encoding 0x%02x (the unwinder searches 0x3b only)", unsigned(table_enc));
  if (count != fdes_.size()) bad(".eh_frame_hdr counts %u FDEs, .eh_frame holds %zu", count, fdes_.size());
  if (!v.contains_array(at, count, 8)) return bad(".eh_frame_hdr: its table of %u entries passes its end", count);
  std::map<uint32_t, const Fde *> by_record;
  for (const Fde &f : fdes_) by_record[ef.addr + f.offset] = &f;
  std::vector<bool> seen(fdes_.size(), false);
  uint32_t prev = 0;
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t start = h->addr + *v.u32(at + 8 * k, order_), rec = h->addr + *v.u32(at + 8 * k + 4, order_);
    if (k > 0 && start <= prev) bad(".eh_frame_hdr: entry %u (0x%x) does not follow entry %u (0x%x)", k, start, k - 1, prev);
    prev = start;
    auto f = by_record.find(rec);
    if (f == by_record.end()) {
      bad(".eh_frame_hdr: entry %u (0x%x) names 0x%x, no FDE", k, start, rec);
      continue;
    }
    if (f->second->start != start)
      bad(".eh_frame_hdr: entry %u says 0x%x, its FDE at 0x%x starts at 0x%x", k, start, f->second->offset,
          f->second->start);
    const size_t i = size_t(f->second - fdes_.data());
    if (seen[i]) bad(".eh_frame_hdr: the FDE at 0x%x has two entries", f->second->offset);
    seen[i] = true;
  }
  for (size_t i = 0; i < fdes_.size(); ++i)
    if (!seen[i]) bad(".eh_frame_hdr: the FDE at 0x%x (pc 0x%x) has no entry", fdes_[i].offset, fdes_[i].start);
}

int Checker::run(bool require) {
  uint16_t type, phnum, phentsize;
  uint32_t phoff;
  if (!header(&type, &phoff, &phnum, &phentsize)) {
    std::printf("%s: not a 32-bit ELF file whose sections lie inside it\n", path_.c_str());
    return 2;
  }
  if (type == kEtRel) {
    std::printf("%s: a relocatable object, not checked\n", path_.c_str());
    return 0;
  }
  const Section *ef = named(".eh_frame");
  if (!ef || ef->size == 0) {
    if (require) bad("no unwind tables (.eh_frame)");
    else std::printf("%s: no unwind tables\n", path_.c_str());
    return findings_ ? 1 : 0;
  }
  if (ef->type == kShtNobits) {
    bad(".eh_frame holds no bytes");
    return 1;
  }
  read_procedures();
  read_frames(*ef);
  check_coverage();
  check_hdr(*ef, phoff, phnum, phentsize);
  if (findings_ > kMaxFindings) std::printf("%s: BAD (%zu findings more)\n", path_.c_str(), findings_ - kMaxFindings);
  if (findings_ == 0) std::printf("%s: ok %zu FDEs, %zu LSDAs\n", path_.c_str(), fdes_.size(), lsdas_);
  return findings_ ? 1 : 0;
}

}  // namespace

int main(int argc, char **argv) {
  bool require = false;
  int first = 1;
  if (first < argc && std::strcmp(argv[first], "--require") == 0) require = true, ++first;
  if (first >= argc) {
    std::fprintf(stderr, "usage: fdecheck [--require] FILE...\n");
    return 2;
  }
  int status = 0;
  for (int k = first; k < argc; ++k) {
    std::ifstream in(argv[k], std::ios::binary);
    if (!in) {
      std::printf("%s: cannot be read\n", argv[k]);
      status = 2;
      continue;
    }
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Checker c(argv[k], bytes);
    status = std::max(status, c.run(require));
  }
  return status;
}
