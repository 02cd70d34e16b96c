// The consistency checks of the dynamic symbols and relocations.  Errors
// set the exit code; warnings do not; the object is written either way.
#include <cstdio>

#include "globals.h"
#include "marlish.h"
#include "messages.h"
#include "profmsg.h"

namespace {

// Substitutes a printable text for a null name, so the messages below always have a string to
// show.
const char *sym_name(obj *o, int i) {
  const char *n = obj_dynsym_name(o, i);
  return n ? n : "<no name>";
}

void fail(const char *fmt, const char *name, uint32_t a = 0, uint32_t b = 0) {
  profmsg::error(fmt, name, a, b);
  exit_code = 1;
}

}  // namespace

void check_dynsyms(obj *o) {
  int first = obj_gotsym(o), count = obj_dynsymcount(o);
  if (verbose) profmsg::info(msg::kRldChecking, int(obj_rldversion(o)), first, count);
  uint32_t prev = 0;
  for (int i = first; i < count; ++i) {
    uint32_t value = obj_dynsym_value(o, i), got = obj_dynsym_got(o, i);
    unsigned info = obj_sym_info(o, i), shndx = obj_sym_shndx(o, i);
    unsigned type = ELF32_ST_TYPE(info), bind = ELF32_ST_BIND(info);
    const char *name = sym_name(o, i);
    if (obj_rldversion(o) == 1 && bind == STB_LOCAL) fail(msg::kLocalSym, name);
    if (value < prev) fail(msg::kOutOfOrder, name);
    // Updated before the undefined-function case skips ahead, so those symbols take part in the
    // order check too. Each value is compared with its neighbour, not with the highest so far:
    // 0x100, 0x80, 0x90 gives one error, at 0x80.
    prev = value;
    if (shndx == SHN_UNDEF && type == STT_FUNC) {
      if ((obj_dynflags(o) & 1) && got == value) profmsg::warning(msg::kUndefFuncGot, name, got, value);
      // Skips the tests below, so a zero GOT entry is no error for an undefined function.
      continue;
    }
    if (shndx == SHN_COMMON) {
      // A common symbol's value is its alignment, not an address; 0x10000 itself still passes.
      if (value > 0x10000) fail(msg::kCommonAlign, name, value);
      if (got == value) profmsg::warning(msg::kCommonGot, name, got, value);
    } else if (shndx == SHN_MIPS_ACOMMON) {
      // The reverse of SHN_COMMON: here the GOT entry has to equal the value.
      if (got != value) fail(msg::kAcommonGot, name, got, value);
    } else if (value != 0 && got == 0) {
      fail(msg::kGotZero, name, value);
    }
  }
}

void check_dynrels(obj *o) {
  int ent = obj_dynrelent(o);
  // A zero or negative entry size gives no entries instead of a division by zero. The division
  // drops a partial last entry: 20 bytes of 8-byte entries count as 2.
  int count = ent > 0 ? obj_dynrelsz(o) / ent : 0;
  unsigned char *rel = obj_dynrel(o);
  const plat::Codec &c = obj_codec(o);
  uint32_t prev_sym = 0, bad_type = 0;
  int bad_count = 0;
  // An ELF run-time linker applies R_MIPS_REL32; COFF outputs keep theirs.
  const uint32_t expected = obj_otype(o) == OT_ELF ? uint32_t(R_MIPS_REL32) : kDynRelType;
  for (int i = 0; i < count && rel; ++i) {
    unsigned char *r = rel + size_t(i) * size_t(ent);
    // The count rests on sizes the object itself states, so each entry must lie inside the object
    // before it is read.
    if (!obj_contains(o, r, Elf32_Rel::kSize)) break;
    uint32_t info = c.r32(r + 4), sym = ELF32_R_SYM(info), type = ELF32_R_TYPE(info);
    // Every MIPS .rel.dyn begins with an entry of zeros that the run-time
    // linker passes over: no relocation to check.
    if (i == 0 && info == 0 && c.r32(r) == 0) continue;
    // Equal indices pass, since one symbol may have several relocations.
    if (sym < prev_sym) {
      profmsg::error(msg::kRelOrder, i);
      exit_code = 1;
    }
    prev_sym = sym;
    if (type == expected) continue;
    exit_code = 1;
    if (type == bad_type) {
      ++bad_count;
    } else if (bad_count == 0) {
      profmsg::error(msg::kRelType, int(type), i);
      bad_type = type;
    } else {
      profmsg::error(msg::kRelCount, bad_count + 1);
      bad_count = 0;
    }
  }
  if (bad_count) profmsg::error(msg::kRelCount, bad_count);
}
