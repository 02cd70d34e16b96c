// Relocation of object sections: each entry's value is computed in the
// output's address space, then placed in its field in the section's byte
// order; the entry is rewritten to its output address.
#include "relocate.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "conv_reloc.h"
#include "conv_symbols.h"
#include "diag.h"
#include "elfinput.h"
#include "globals.h"
#include "libobj/relocfield.h"
#include "platform/endian.h"
#include "pools.h"
#include "tables.h"

using relfield::Field;

namespace {

constexpr const char *kBadVaddr = "bad relocation entry (r_vaddr)\n";
constexpr const char *kUnaligned = "bad relocation entry (r_vaddr unaligned)\n";
constexpr const char *kBadType = "bad relocation entry (r_type)\n";
constexpr const char *kBadSymndx = "bad relocation entry (r_symndx [index])\n";
constexpr const char *kNonRelocatable =
    "relocation entry for non-relocatable symbol in %s section for entry %d\n";
constexpr const char *kBadSection = "bad relocation entry (0x%x)\n";
constexpr const char *kHalfRange = "half word relocation out-of-range\n";
constexpr const char *kJumpRangeExt =
    "jump relocation out-of-range, bad object file produced, can't jump from 0x%x to 0x%x (%s)\n";
constexpr const char *kJumpRange =
    "jump relocation out-of-range, bad object file produced, can't jump from 0x%x to 0x%x\n";
constexpr const char *kJumpOutsideCode =
    "jump relocation entry %d in %s section names %s, which lies outside the text and init sections\n";
constexpr const char *kMissingLo = "missing REFLO relocation entry\n";
constexpr const char *kMissingLoFor = "missing REFLO relocation entry for REFHI entry\n";
constexpr const char *kBadLoFor = "bad REFLO relocation entry for REFHI entry\n";
constexpr const char *kBadLoVaddr = "bad REFLO relocation entry (r_vaddr) for REFHI entry\n";
constexpr const char *kGprelNoGp = "R_GPREL relocation entry with no global pointer reference\n";
constexpr const char *kLiteralNoGp = "R_LITERAL relocation entry with no global pointer reference\n";
constexpr const char *kLitExtern = "bad LITERAL relocation entry (r_extern != 0)\n";
constexpr const char *kLitOffset = "bad LITERAL relocation entry (offset at %x)\n";
constexpr const char *kLitSymndx = "bad LITERAL relocation entry (r_symndx)\n";
constexpr const char *kGpIncompat =
    "symbol %s has incompatible declarations in object files, use telmar -v option for more info.\n";
constexpr const char *kGpRangeSym =
    "gp relocation out-of-range in %s section for relocation entry %d for symbol: %s\n";
constexpr const char *kGpRange = "gp relocation out-of-range in %s section for relocation entry %d\n";
constexpr const char *kGpNonSmallSym = "above gp relocation entry for non .sdata or .sbss symbol\n";
constexpr const char *kGpNonSmallScn = "above gp relocation entry for non .sdata or .sbss section\n";
constexpr const char *kGpBadObject =
    "gp relocation out-of-range errors have occured and bad object file produced (corrective "
    "action must be taken)\n";
constexpr const char *kBranchRange =
    "offset didn't fit in branch after position independent code-- please recompile with -nobal\n";
constexpr const char *kBadSymbol = "bad symbol for relocation entry";
constexpr const char *kJumpAcrossModes =
    "%s: jump at 0x%x in %s section to %s procedure %s: only a call (jal) can switch to its code\n";
constexpr const char *kJalxSameMode =
    "%s: jalx at 0x%x in %s section to %s, which is standard MIPS code: jalx only switches to MIPS16 or "
    "microMIPS code\n";
constexpr const char *kJalxUnaligned =
    "%s: call at 0x%x in %s section to %s procedure %s at 0x%x: jalx reaches word-aligned procedures only\n";

constexpr uint32_t kOpJal = 3, kOpJalx = 0x1d;

// A value that does not fit its field is stored truncated, with the
// warning's text; the output is then a bad object, so the link counts it
// as an error and the output gets no execute bits.
void range_error(int cls, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void range_error(int cls, const char *fmt, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  error(cls, "%s", buf);
  ++errors;
}

bool undefined_or_common(uint32_t sc) {
  return sc == scUndefined || sc == scSUndefined || sc == scCommon || sc == scSCommon;
}

bool weak_undefined(const MEXTR *e) {
  return e->ext.weakext && (e->ext.asym.sc == scUndefined || e->ext.asym.sc == scSUndefined);
}

// One section's relocation at hand.
struct Section {
  obj_file *o;
  unsigned char *contents;
  int32_t size;
  uint32_t old_address, new_address;
  char name[9];
  int number;
  const plat::Codec *c;

  // The field of `width` bytes at the entry's address lies wholly inside
  // the contents; its offset, or -1.
  int64_t field_offset(const reloc &r, int width) const {
    const int64_t off = int64_t(uint32_t(r.r_vaddr)) - int64_t(old_address);
    if (!contents || off < 0 || off + width > size) return -1;
    return off;
  }
  uint32_t moved(uint32_t vaddr) const { return vaddr + new_address - old_address; }
};

int32_t object_gp(const obj_file *o) { return o->ah ? o->ah->gp_value : 0; }

// The gp-relative value v does not fit 16 bits: record how far, tell once
// or per entry as the options say, and count it.
void gp_out_of_range(const Section &s, int i, int64_t v, const reloc &r, const MEXTR *e) {
  const int64_t x = relfield::s16_excess(v);
  if (x > 0 && x > total_positive_excess) total_positive_excess = int32_t(x);
  if (x < 0 && -x > total_negative_excess) total_negative_excess = int32_t(-x);
  dump_gpwarn();
  bestGnumflag = 1;
  auto small_data_report = [&](const char *name) {
    if (vflag) {
      if (name) error(6, kGpRangeSym, s.name, i, name);
      else error(6, kGpRange, s.name, i);
    } else if (!gp_range_errors) {
      std::printf("GP %s\n", s.o->ar_name ? s.o->ar_name : s.o->name);
      error(9, "%s", kGpBadObject);
    }
  };
  if (e) {
    if (e->ext.asym.sc != scSData && e->ext.asym.sc != scSBss) {
      error(6, kGpIncompat, e->name);
      error(6, kGpRangeSym, s.name, i, e->name);
      error(6, "%s", kGpNonSmallSym);
    } else {
      small_data_report(e->name);
    }
  } else if (r.r_symndx != R_SN_SDATA && r.r_symndx != R_SN_SBSS) {
    error(6, kGpRange, s.name, i);
    error(6, "%s", kGpNonSmallScn);
  } else {
    small_data_report(nullptr);
  }
  gp_range_errors = 1;
  ++errors;
}

// The merged external of an external entry; refuses an index the object
// does not have.
MEXTR *entry_symbol(const Section &s, const reloc &r, int i) {
  if (int64_t(r.r_symndx) >= s.o->hdr.iextMax) error(4, "%s", kBadSymndx);
  MEXTR *e = get_extmap(s.o->extmap_base + int(r.r_symndx));
  if (!e) error(4, kNonRelocatable, s.name, i);
  return e;
}

// The code at an entry's target: STO_MIPS16, STO_MICROMIPS or 0 for
// standard code, as the defining ELF object's symbol says; -1 when it is
// not known (an undefined or common symbol, a section, a COFF object's
// entry).
int target_code(const Section &s, const reloc &r, const MEXTR *e) {
  if (r.r_extern) {
    if (!e || undefined_or_common(e->ext.asym.sc) || mext_state(e) == MS_SHARED) return -1;
    return e->code_mode;
  }
  return s.o->elf ? local_code_mode(r.r_reserved) : -1;
}

const char *code_name(int mode) { return mode == STO_MIPS16 ? "MIPS16" : "microMIPS"; }

std::string object_name(const obj_file *o) {
  std::string n = o->name ? o->name : "";
  if (o->ar_name) n += std::string("(") + o->ar_name + ")";
  return n;
}

// Reads the field, lets `f` compute its new contents and places them.
template <class F>
void patch(const Section &s, int64_t off, Field kind, F f) {
  unsigned char *at = s.contents + off;
  const uint32_t w = relfield::read_field(at, kind, *s.c);
  relfield::place_field(at, kind, f(w), *s.c);
}

}  // namespace

int paired_lo(const reloc *rel, int n, int i) {
  int j = i + 1;
  while (j < n && rel[j].r_type == R_REFHI && rel[j].r_extern == rel[i].r_extern &&
         rel[j].r_symndx == rel[i].r_symndx)
    ++j;
  return j;
}

int checked_paired_lo(const reloc *rel, int n, int i) {
  const int j = paired_lo(rel, n, i);
  if (j >= n) error(4, "%s", kMissingLo);
  if (rel[j].r_type != R_REFLO) error(4, "%s", kMissingLoFor);
  if (rel[j].r_extern != rel[i].r_extern || rel[j].r_symndx != rel[i].r_symndx) error(4, "%s", kBadLoFor);
  return j;
}

bool section_displacement(const obj_file *o, uint32_t sn, int32_t *disp) {
  auto own = [&](const scnhdr *h) -> int32_t { return h ? h->s_vaddr : 0; };
  uint32_t base;
  int32_t start, vaddr;
  switch (sn) {
    case R_SN_TEXT:
      base = o->init_flag ? i_base : t_base, start = o->text_start, vaddr = own(o->scn[S_TEXT]);
      break;
    case R_SN_RDATA: base = rd_base, start = o->rdata_start, vaddr = own(o->scn[S_RDATA]); break;
    case R_SN_DATA: base = d_base, start = o->data_start, vaddr = own(o->scn[S_DATA]); break;
    case R_SN_SDATA: base = sd_base, start = o->sdata_start, vaddr = own(o->scn[S_SDATA]); break;
    case R_SN_SBSS: base = sb_base, start = o->sbss_start, vaddr = own(o->scn[S_SBSS]); break;
    case R_SN_BSS: base = b_base, start = o->bss_start, vaddr = own(o->scn[S_BSS]); break;
    case R_SN_INIT: base = i_base, start = o->init_start, vaddr = own(o->scn[S_INIT]); break;
    case R_SN_XDATA: base = seg_base[0], start = o->xdata_start, vaddr = own(o->xscn[0].hdr); break;
    case R_SN_PDATA: base = seg_base[1], start = o->pdata_start, vaddr = own(o->xscn[1].hdr); break;
    case R_SN_FINI: base = f_base, start = o->fini_start, vaddr = own(o->scn[S_FINI]); break;
    default: return false;
  }
  *disp = int32_t(base + uint32_t(start) - uint32_t(vaddr));
  return true;
}

namespace {

// A call from standard code into MIPS16 or microMIPS code is a jalx, which
// switches the processor's mode; a jal would run the target's halfwords
// as standard instructions.  A j cannot switch, and a jalx to standard
// code would switch the wrong way: both are refused.  The target field is
// already in place; dest is the address it was made from.
void switch_code(const Section &s, int64_t off, const MEXTR *e, int code, uint32_t at, uint32_t dest) {
  unsigned char *p = s.contents + off;
  const uint32_t w = s.c->r32(p), op = w >> 26;
  const std::string obj = object_name(s.o);
  const char *name = e ? e->name : "(local)";
  if (code == 0) {
    if (op == kOpJalx) error(1, kJalxSameMode, obj.c_str(), at, s.name, name);
    return;
  }
  if (op != kOpJal && op != kOpJalx) {
    error(1, kJumpAcrossModes, obj.c_str(), at, s.name, code_name(code), name);
    return;
  }
  if (dest & 3) error(1, kJalxUnaligned, obj.c_str(), at, s.name, code_name(code), name, unsigned(dest));
  s.c->w32(p, (w & 0x03ffffff) | (kOpJalx << 26));
}

}  // namespace

void relocate(unsigned char *contents, reloc *relocs, int32_t size, int32_t nreloc,
              uint32_t old_address, uint32_t new_address, const scnhdr *hdr, uint32_t flags,
              int section_number) {
  Section s{cur_obj, contents, size, old_address, new_address, {}, section_number,
            &plat::codec(targetsex == 1 ? 1 : 0)};
  if (hdr) std::memcpy(s.name, hdr->s_name, 8);
  obj_file *o = s.o;
  // The halves of R_ABS pairs alternate within one section.
  int abs_count = 0;
  int first = 0;
  if ((flags & S_NRELOC_OVFL) && nreloc > 0) {
    relocs[0] = reloc{};
    first = 1;
  }
  for (int i = first; i < nreloc; ++i) {
    reloc &r = relocs[i];
    const uint32_t type = r.r_type;
    if (type == R_ABS && sharable == 0) continue;
    const bool known = type <= R_LITERAL || type == R_PCREL16;
    if (!known) error(4, "%s", kBadType);
    const int width = type == R_REFHALF ? 2 : 4;
    const int64_t off = s.field_offset(r, width);
    if (off < 0) error(4, "%s", kBadVaddr);
    if (off % width) error(4, "%s", kUnaligned);

    // The partner of a high half comes with it.
    reloc *lo = nullptr;
    int64_t lo_off = 0;
    // Several high halves of one symbol may share the low half after them
    // (compilers let two lui share one addiu or lw): each takes that low
    // half's addend, and only the last consumes and patches it.
    bool shared_lo = false;
    if (type == R_REFHI) {
      const int j = checked_paired_lo(relocs, nreloc, i);
      lo = &relocs[j];
      lo_off = s.field_offset(*lo, 4);
      if (lo_off < 0) error(4, "%s", kBadLoVaddr);
      if (lo_off % 4) error(4, "%s", kUnaligned);
      shared_lo = j > i + 1;
      if (!shared_lo) ++i;
    }
    // The partner that this entry consumes, moved and rewritten with it.
    reloc *const own_lo = shared_lo ? nullptr : lo;

    // The displacement of what the entry refers to.
    MEXTR *e = nullptr;
    int32_t d = 0;
    bool apply = true;
    if (r.r_extern) {
      e = entry_symbol(s, r, i - (own_lo ? 1 : 0));
      if (relocatable) {
        r.r_symndx = uint32_t(mextx(e));
        apply = false;
      } else {
        d = e->ext.asym.value;
        if (undefined_or_common(e->ext.asym.sc)) {
          if (sharable == 0 && weak_undefined(e)) {
            d = 0;  // resolved to 0 (layout); the program tests it before use
          } else if (sharable == 0) {
            r.r_symndx = uint32_t(mextx(e));
            apply = false;
          } else if (type == R_JMPADDR && mext_state(e) == MS_SHARED && e->ext.asym.st == stProc) {
            // A call bound to a shared object goes through its stub, which
            // reads the GOT entry: a direct jump could not reach the
            // object's address, nor follow it when the object moves.
            d = e->ext.asym.value;
          } else {
            d = int32_t(e->dyn_value);
          }
        }
      }
      if (own_lo) own_lo->r_symndx = r.r_symndx;
    } else if (r.r_symndx == R_SN_LIT8 || r.r_symndx == R_SN_LIT4) {
      // Only R_LITERAL gives a literal's place a meaning.
      if (type != R_LITERAL) error(4, "%s", kBadType);
    } else if (!section_displacement(o, r.r_symndx, &d)) {
      if (sharable == 0) error(4, kBadSection, unsigned(r.r_vaddr));
      continue;
    } else if (type == R_PCREL16) {
      error(4, "%s", kBadType);
    }

    // A MIPS16 or microMIPS procedure's address has its low bit set: a
    // jump through it (jr, jalr) switches the processor to that code.  A
    // relocatable output keeps the bit in the addend of an entry that now
    // names the section, as the symbol that said so is gone.
    const int code = target_code(s, r, e);
    if (r.r_reserved && s.o->elf) {
      r.r_reserved = 0;
      if (own_lo) own_lo->r_reserved = 0;
    }
    if (apply && code > 0 && type != R_JMPADDR && type != R_PCREL16) d += 1;

    if (apply) {
      const int idx = i - (own_lo ? 1 : 0);
      const uint32_t insn_addr = s.moved(uint32_t(r.r_vaddr));
      switch (type) {
        case R_ABS:
          patch(s, off, Field::Low16, [&](uint32_t) {
            return (abs_count++ % 2 == 0) ? relfield::hi16_carry(uint32_t(d)) : uint32_t(d) & 0xffff;
          });
          break;
        case R_REFHALF:
          patch(s, off, Field::Half, [&](uint32_t w) {
            const int64_t v = int64_t(relfield::sext16(w)) + d;
            if (!relfield::fits_s16(v)) range_error(6, "%s", kHalfRange);
            return uint32_t(v);
          });
          break;
        case R_REFWORD:
          patch(s, off, Field::Word, [&](uint32_t w) {
            if (sharable > 0 && !r.r_extern) {
              TELMAR_ASSERT(r.r_symndx != R_SN_LIT8 && r.r_symndx != R_SN_LIT4);
              if (r.r_symndx == R_SN_TEXT || r.r_symndx == R_SN_INIT || r.r_symndx == R_SN_FINI)
                w = map_address(w, int(r.r_symndx)) - uint32_t(map_base_correction(int(r.r_symndx)));
            }
            const uint32_t word = w + uint32_t(d);
            uint32_t stored = word;
            // A code address in read-only data stays an address like any
            // other word: the run-time linker moves it (a procedure table
            // is read as data, not only through a switch's jump).
            if (sharable > 0)
              stored -= add_relscn(&r, int32_t(new_address - old_address), word, uint32_t(d));
            return stored;
          });
          break;
        case R_JMPADDR: {
          uint32_t jump_dest = 0;
          patch(s, off, Field::Jump26, [&](uint32_t w) {
            uint32_t target = (w & 0x03ffffff) << 2;
            if (!r.r_extern) {
              target |= (uint32_t(r.r_vaddr) + 4) & 0xf0000000u;
            } else {
              target = uint32_t(int32_t(target << 4) >> 4);
              if (sharable == 1 && mext_state(e) != MS_SHARED && e->ext.asym.sc != scUndefined &&
                  e->ext.asym.sc != scSUndefined)
                if (e->defining && e->defining->proc_table) {
                  // Only the converted text and init sections have the
                  // procedures a call lands in.
                  if (e->ext.asym.sc != scText && e->ext.asym.sc != scInit)
                    error(4, kJumpOutsideCode, idx, s.name, e->name);
                  // A call lands past the procedure's gp set-up.
                  const int32_t at = symbol_text_offset(e);
                  d += prologsz(e, at) + at;
                }
            }
            const uint32_t dest = target + uint32_t(d);
            if (!relfield::jump_reaches(insn_addr, dest)) {
              if (r.r_extern) range_error(6, kJumpRangeExt, insn_addr, dest, e->name);
              else range_error(6, kJumpRange, insn_addr, dest);
            }
            jump_dest = dest;
            return dest >> 2;
          });
          if (code >= 0) switch_code(s, off, e, code, insn_addr, jump_dest);
          break;
        }
        case R_REFHI: {
          unsigned char *hi_at = s.contents + off, *lo_at = s.contents + lo_off;
          const uint32_t hw = relfield::read_field(hi_at, Field::Low16, *s.c);
          const uint32_t lw = relfield::read_field(lo_at, Field::Low16, *s.c);
          const uint32_t v = relfield::hilo_addend(hw, lw) + uint32_t(d);
          relfield::place_field(hi_at, Field::Low16, relfield::hi16_carry(v), *s.c);
          if (!shared_lo && !(sharable == 1 && linking_main == 1))
            relfield::place_field(lo_at, Field::Low16, v, *s.c);
          break;
        }
        case R_REFLO:
          if (sharable == 1 && linking_main == 1) break;
          patch(s, off, Field::Low16,
                [&](uint32_t w) { return uint32_t(relfield::sext16(w)) + uint32_t(d); });
          break;
        case R_GPREL:
          if (sharable == 0 && relocatable == 0 && !p_gp) error(6, "%s", kGprelNoGp);
          patch(s, off, Field::Low16, [&](uint32_t w) {
            int64_t v = int64_t(relfield::sext16(w)) + d - int64_t(gp_value);
            if (!r.r_extern) v += object_gp(o);
            if (!relfield::fits_s16(v)) gp_out_of_range(s, idx, v, r, e);
            return uint32_t(v);
          });
          break;
        case R_LITERAL: {
          if (r.r_extern) error(4, "%s", kLitExtern);
          const bool is8 = r.r_symndx == R_SN_LIT8;
          if (!is8 && r.r_symndx != R_SN_LIT4) error(4, "%s", kLitSymndx);
          if (sharable == 0 && relocatable == 0 && !p_gp) error(6, "%s", kLiteralNoGp);
          const scnhdr *lh = o->scn[is8 ? S_LIT8 : S_LIT4];
          const unsigned char *map = o->contents[is8 ? C_LIT8 : C_LIT4];
          const int32_t lsize = lh ? lh->s_size : 0;
          patch(s, off, Field::Low16, [&](uint32_t w) {
            const int64_t x = int64_t(object_gp(o)) + relfield::sext16(w) - (lh ? lh->s_vaddr : 0);
            if (x < 0 || x >= lsize || x % 4 || !map) error(4, kLitOffset, unsigned(r.r_vaddr));
            const int64_t v = int64_t(mlit_map(map, uint32_t(x))) + (is8 ? l8_base : l4_base) -
                              int64_t(gp_value);
            if (!relfield::fits_s16(v)) {
              dump_gpwarn();
              bestGnumflag = 1;
              if (vflag) error(6, kGpRange, s.name, idx);
              else if (!gp_range_errors) error(9, "%s", kGpBadObject);
              gp_range_errors = 1;
              ++errors;
            }
            return uint32_t(v);
          });
          break;
        }
        case R_PCREL16:
          // A branch stays in the code it is in.
          if (code > 0)
            error(1, kJumpAcrossModes, object_name(o).c_str(), insn_addr, s.name, code_name(code),
                  e ? e->name : "(local)");
          patch(s, off, Field::Low16, [&](uint32_t w) {
            if ((w & 0xffff) != 0)
              error(1, "assertion failed: (word&0xffff) == 0 at %s line %d\n", __FILE_NAME__, __LINE__);
            const int64_t disp = int64_t(d) - int64_t(insn_addr) - 4;
            if (!offsetinbrange(disp, 0)) range_error(9, "%s", kBranchRange);
            return uint32_t(disp >> 2);
          });
          break;
        default: break;
      }
    }

    r.r_vaddr = int32_t(s.moved(uint32_t(r.r_vaddr)));
    if (own_lo) own_lo->r_vaddr = int32_t(s.moved(uint32_t(own_lo->r_vaddr)));
    if (jmpoptflag && r.r_extern && e) {
      mk_local(&r, e);
      if (own_lo) mk_local(own_lo, e);
    }
  }
}

void mk_local(reloc *r, MEXTR *e) {
  if ((e->flags & MF_BASE) || undefined_or_common(e->ext.asym.sc)) return;
  struct Map {
    uint32_t sc, sn;
  };
  static constexpr Map kMap[] = {
      {scText, R_SN_TEXT},   {scData, R_SN_DATA},   {scBss, R_SN_BSS},   {scSData, R_SN_SDATA},
      {scSBss, R_SN_SBSS},   {scRData, R_SN_RDATA}, {scInit, R_SN_INIT}, {scXData, R_SN_XDATA},
      {scPData, R_SN_PDATA}, {scFini, R_SN_FINI},
  };
  const uint32_t sc = e->ext.asym.sc;
  for (const Map &m : kMap)
    if (m.sc == sc) {
      r->r_symndx = m.sn;
      r->r_extern = 0;
      return;
    }
  if (sc == scAbs) {
    r->r_type = R_ABS;
    return;
  }
  error(4, "%s", kBadSymbol);
}
