// Address forms and memory macros of ostrel: gp-relative, based and lui-based
// addressing with the high part of $at reused, unaligned accesses through the
// left/right pairs and byte sequences, doubleword and floating-point accesses
// as word sequences, and li.s/li.d through pools, moves or literals.
#include "memmacros.h"

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

#include "bbinst.h"
#include "blocks.h"
#include "diag.h"
#include "emit.h"
#include "fplit.h"
#include "globals.h"
#include "opcodes.h"
#include "operands.h"
#include "reader.h"
#include "reloc.h"
#include "stglue.h"
#include "symbols.h"

namespace {

constexpr std::string_view kUnit = "ostrelafra";
// kNone marks an operand without a register and is distinct from kZero, which is the real register
// $0. The unaligned expansion also uses it for "no floating-point register".
enum : unsigned { kZero = 0, kAt = 1, kGp = 28, kNone = 64 };

// Symbol index of _gp, entered on first use; 0 means it has not been entered yet.
int32_t gp_symbol = 0;

bool is_fp(unsigned r) { return r >= 32 && r < 64; }
// Neither a missing base nor $0 changes an address, so callers skip the addu for both.
bool real_base(unsigned b) { return b != kNone && b != kZero; }
// A machine access needs some base register in its encoding, so a missing one becomes $0.
unsigned base_or_zero(unsigned b) { return b == kNone ? kZero : b; }
bool fits16(int64_t v) { return v >= -32768 && v <= 32767; }
// hi and lo work as a pair: lui of hi(v) plus the signed 16-bit lo(v) must give v again. For
// 0x18000, lo is -32768 and hi is 2, not 1.
int32_t hi(int32_t v) { return disp(true, v); }
int32_t lo(int32_t v) { return disp(false, v); }
// Callers go on using $at after this call; it reports the use and does not prevent it.
void warn_at() {
  if (!atflag) macro_error();
}

// Symbol kinds as the directives leave them.
bool data_kind(const Symbol &s) { return s.kind == 'd' || s.kind == 'D'; }
bool bss_kind(const Symbol &s) { return s.kind == 'b' || s.kind == 'B'; }
bool small_data(const Symbol &s) { return data_kind(s) && s.seg == 1; }
bool small_bss(const Symbol &s) { return bss_kind(s) && s.seg == 3; }

// An example address whose low bits carry the alignment of a datum of a size.
constexpr int32_t kSizePattern[9] = {1, 1, 2, 4, 4, 8, 8, 8, 8};
// Indexed by the low three address bits, giving the base-2 logarithm of the alignment: bits 4 give
// 2 (a word), bits 6 give 1 (a halfword), bits 0 give 3.
constexpr int kAddrAlign[8] = {3, 0, 1, 0, 2, 0, 1, 0};
// Sizes outside 0 to 8 are clamped to the ends of the table. A size of 3 gives 4 and a size of 20
// gives 8.
int32_t pattern(int32_t size) { return kSizePattern[size < 0 ? 0 : size > 8 ? 8 : size]; }

// Linker-defined names: a common symbol with one of them never lies in the
// small-data area.
constexpr const char *kEmagicNames[] = {
    "_etext", "_end", "_edata", "_fbss", "_fdata", "_ftext", "_gp", "_procedure_table",
    "_procedure_table_size", "etext", "end", "edata"};
bool not_magic(const char *name) {
  for (const char *m : kEmagicNames)
    if (std::strcmp(name, m) == 0) return false;
  return true;
}

void basereg_error() { posterror("register must differ from base", "", kError); }

// The warning does not change the register: emission goes on with the number as written.
void enforce_destreg(unsigned reg, unsigned n) {
  if (reg % n != 0) posterror("Improperly aligned register", "", kWarning);
}

// Whether symbol plus offset lies within $gp's reach, with the padding
// warnings when `warn`; marks the symbol small when it does.
bool gp_accepts(int32_t symbol, int32_t offset, bool warn) {
  // The literal pools are addressed from $gp at whatever offset, so they skip the symbol lookup
  // and the range test.
  if (symbol == s_pool_symbol || symbol == d_pool_symbol) return true;
  Symbol &s = sym(symbol);
  bool candidate = small_data(s) || small_bss(s);
  // Common and extern symbols qualify by size alone. A size of 0 is unknown, and so is not taken
  // as small.
  if (!candidate && (s.kind == 'C' || s.kind == 'V') && s.size > 0 && s.size <= gprelsize)
    candidate = not_magic(s.name);
  if (!candidate && mednat && ((s.kind == 'V' && s.seg == 11) || s.kind == 'E')) candidate = true;
  if (!candidate) return false;
  // A symbol of 8 bytes accepts offsets from -16 to 24. The sum is formed in 64 bits so a large
  // size cannot overflow it.
  if (int64_t(offset) >= -16 && int64_t(offset) <= int64_t(s.size) + 16) {
    // This mark is set even when the caller merely asks with `warn` false.
    s.small = true;
    return true;
  }
  if (warn && opts.gp_warn) {
    if (s.kind == 'C' || small_bss(s)) posterror("Bss offset exceeded $gp padding threshold", s.name, kWarning);
    else if (s.kind == 'V') posterror("Extern offset exceeded $gp padding threshold", s.name, kWarning);
    else if (small_data(s)) posterror("sData offset exceeded $gp padding threshold", s.name, kWarning);
  }
  return false;
}

// Success with a real base emits an addu, so call this once per access and just before the access
// itself. On failure nothing is emitted and out_base is left as it was.
bool is_gp_relative(int32_t symbol, int32_t offset, unsigned base, unsigned &out_base) {
  if (!gp_accepts(symbol, offset, true)) return false;
  if (!real_base(base)) {
    out_base = kGp;
  } else {
    warn_at();
    // The addu defines $at, which also ends the reuse of a high part held there, since do_find_lui
    // scans for such definitions.
    emitalu3(maddu, kAt, base, kGp);
    out_base = kAt;
  }
  return true;
}

// ---- The high part remembered in $at ----

int32_t adjust_offset(int64_t sum, int32_t g) {
  // Makes the division round down instead of toward zero. With g = 16, -1 becomes -16 and gives
  // block -1; plain division would put it in block 0 together with 15.
  if (sum < 0) sum -= g - 1;
  return int32_t(sum / g);
}

// Two offsets match when both addresses fall in the same block of g bytes, where one high part
// serves both. For data at value 8, offsets 4 and 8 give 12 and 16, which are blocks 0 and 1, so
// they do not match.
bool offset_match(int32_t symbol, int32_t o1, int32_t o2) {
  const Symbol &s = sym(symbol);
  int32_t g, origin;
  if (bss_kind(s)) {
    if (s.size == 0) return false;
    g = pattern(s.size);
    origin = 0;
  } else if (data_kind(s)) {
    g = 16;
    origin = s.value;
  } else {
    // Nothing is known about where such a symbol will lie, so another offset might need another
    // high part.
    return o1 == o2;
  }
  return adjust_offset(int64_t(origin) + o1, g) == adjust_offset(int64_t(origin) + o2, g);
}

// Decides whether $at still holds what an earlier setup_tempreg left there for an equivalent
// address. The record is trusted if it points into the current instruction range, was made in the
// same form, and neither $at nor the base has been redefined since.
bool do_find_lui(int32_t symbol, int32_t offset, unsigned base, bool multi, bool whole) {
  const PreReorderPeepholes &p = pre_reorder_peepholes;
  if (optflag <= 0 || !opts.on[kLuiOpts] || p.at_last < 0 || p.at_last > bbindex) return false;
  // A set-up that left the other form in $at cannot stand for this one.
  if (p.at_multi != multi || p.at_base != base || p.at_symbol != symbol || p.at_whole != whole) return false;
  if (!offset_match(symbol, offset, p.at_offset)) return false;
  // The scan starts after at_last, the final instruction of the set-up, so the set-up's own writes
  // to $at do not count.
  for (int32_t i = p.at_last + 1; i <= bbindex; ++i) {
    const bb_inst &r = pinstruction(i);
    if (r.is_pseudo()) continue;
    RegSet defs{{0, 0}};
    set_defs(defs, r);
    // The base matters as well as $at because its old value was added into $at. The test against
    // 32 leaves out kNone.
    if (defs.has(int(kAt)) || (base < 32 && defs.has(int(base)))) return false;
  }
  ++opts.count[kLuiOpts];
  return true;
}

// Puts the high part of symbol+offset (or, when `materialise`, or for a
// multi-word access whose words may cross a 64K boundary, the whole address)
// plus the base into t; leaves in symbol and offset what the using
// instruction carries.
void setup_tempreg(int words, unsigned t, unsigned base, int32_t &symbol, int32_t &offset, bool materialise,
                   bool dla = false) {
  if (t == kAt) warn_at();
  const bool multi = words > 1;
  // Offset 8 for two words stays split, but offset 4 needs the whole address: with words at 0x7ffc
  // and 0x8000, the first has high part 0 and the second has 1.
  const bool whole = materialise || (multi && offset % (4 * words) != 0);
  if (t == kAt && !materialise && do_find_lui(symbol, offset, base, multi, whole)) {
    if (!whole) {
      // The symbol is kept here, because the access still needs its low-part relocation.
      offset = lo(offset);
    } else {
      // $at already holds the full address for at_offset, so the distance between the offsets is
      // enough: a set-up for 4 serves offset 12 as displacement 8, with no relocation.
      offset -= pre_reorder_peepholes.at_offset;
      symbol = 0;
    }
    return;
  }
  // offset and symbol are rewritten below, but the record for later reuse needs their original
  // values.
  const int32_t full = offset, named = symbol;
  if (dla) {
    // The 64-bit address form: three high parts, the later two chained on t,
    // each with its own relocation so the link editor can fill the upper
    // words of a 64-bit address.
    emitalui(mlui, t, kZero, hi(offset));
    // setrld applies to the instruction at bbindex, the one just emitted, so it must come before
    // the next emit. The third lui gets its relocation from the call shared with the short form.
    setrld(symbol, kHi64Rld, bbindex);
    emitalui(mlui, t, t, hi(offset));
    setrld(symbol, kLo64Rld, bbindex);
    emitalui(mlui, t, t, hi(offset));
  } else {
    emitalui(mlui, t, kZero, hi(offset));
  }
  setrld(symbol, kHiRld, bbindex);
  // The base is added after the lui, so t must not be the base register: the lui would already
  // have destroyed it.
  if (real_base(base)) emitalu3(maddu, t, t, base);
  if (whole) {
    emitalui(maddiu, t, t, lo(offset));
    setrld(symbol, kLoRld, bbindex);
    // Zero in both tells the caller to use a plain 0 displacement and no relocation.
    offset = 0;
    symbol = 0;
  } else {
    offset = lo(offset);
  }
  // A high part in another register is not recorded, since do_find_lui knows about $at alone.
  if (t == kAt) {
    PreReorderPeepholes &p = pre_reorder_peepholes;
    p.at_symbol = named;
    p.at_last = bbindex;
    p.at_base = base;
    p.at_multi = multi;
    p.at_whole = whole;
    p.at_offset = full;
  }
}

// The temporary for the high part: rt itself where the instruction
// overwrites rt without reading it; $at otherwise.
unsigned choose_reg_temp(unsigned op, unsigned rt, unsigned base) {
  // The left and right loads replace part of rt and keep the remaining bytes, so rt must hold its
  // old value when they run.
  const bool merges = op == mlwl || op == mlwr || op == mldl || op == mldr;
  // rt equal to base is refused because the lui comes before the base is added. The range shuts
  // out $0 and the floating-point numbers, and stores still need the data in rt.
  if (rt != base && rt >= 1 && rt <= 31 && !storeops.has(op) && !merges) return rt;
  warn_at();
  return kAt;
}

// One machine access (or addiu for la/dla, cache with its operation).
void emit_access(unsigned op, unsigned rt, int32_t offset, unsigned base, int32_t cacheop) {
  if (op == maddiu) emitalui(maddiu, rt, base, offset);
  else if (opcodeformat[op < unsigned(kNumOps) ? op : 0] == cache) emitcache(op, base, offset, cacheop);
  else emitloadstore(op, rt, offset, base);
}

// Tries the cheapest form first: $gp-relative, then a high part plus low displacement for a
// symbol. A plain number goes directly into the displacement if it fits 16 bits and through a
// temporary if not.
void do_parseafra(unsigned opcode, unsigned rt, int32_t symbol, int32_t offset, unsigned base,
                  int32_t cacheop = 0) {
  // la and dla compute an address instead of accessing it, so they become an addiu whose
  // displacement is the low part.
  const unsigned op = (opcode == zla || opcode == zdla) ? unsigned(maddiu) : asm2op[opcode];
  if (op == 0) {
    assertion_failed("false", kUnit, 200);
    return;
  }
  if (symbol) {
    unsigned b = kGp;
    if (is_gp_relative(symbol, offset, base, b)) {
      emit_access(op, rt, offset, b, cacheop);
      setrld(symbol, kGpRld, bbindex);
      return;
    }
    const unsigned t = choose_reg_temp(op, rt, base);
    // A load can use its own destination: lui rt, then lw rt, lo(rt), leaving $at untouched.
    setup_tempreg(1, t, base, symbol, offset, false, opcode == zdla);
    emit_access(op, rt, offset, t, cacheop);
    if (symbol) setrld(symbol, kLoRld, bbindex);
    return;
  }
  if (fits16(offset)) {
    emit_access(op, rt, offset, base_or_zero(base), cacheop);
    return;
  }
  const unsigned t = choose_reg_temp(op, rt, base);
  // Two instructions do here what lui, addu and the access do in three. Offset 40000 becomes addiu
  // t, base, 32767 and displacement 7233; 65534 is the last offset whose remainder still fits.
  if (real_base(base) && offset >= 32768 && offset <= 65534) {
    emitalui(maddiu, t, base, 32767);
    emit_access(op, rt, offset - 32767, t, cacheop);
    return;
  }
  emitalui(mlui, t, kZero, hi(offset));
  if (real_base(base)) emitalu3(maddu, t, t, base);
  emit_access(op, rt, lo(offset), t, cacheop);
}

// ---- Unaligned accesses ----

// One left/right pair (or two, for two words) at b; with f the data passes
// through r to or from the floating-point register.
void ulw_usw_case(unsigned opcode, unsigned r, int32_t symbol, int kind, int32_t offset, unsigned b, unsigned f,
                  bool two_words) {
  unsigned left, right;
  // Distance from the first to the last byte of the datum: 3 for a word, 7 for a doubleword.
  int span = 3;
  bool load = true;
  switch (opcode) {
    case zulw: left = mlwl; right = mlwr; break;
    case zusw: left = mswl; right = mswr; load = false; break;
    case zuld: left = mldl; right = mldr; span = 7; break;
    case zusd: left = msdl; right = msdr; span = 7; load = false; break;
    default: assertion_failed("false", kUnit, 300); return;
  }
  auto pair = [&](int32_t delta, unsigned reg) {
    // The left instruction addresses the most significant byte and the right one the least
    // significant. A little-endian word at 0 is therefore lwl 3(b) with lwr 0(b), and big-endian
    // swaps the two.
    const int32_t l = bigendian ? offset + delta : offset + delta + span;
    const int32_t rr = bigendian ? offset + delta + span : offset + delta;
    emitloadstore(left, reg, l, b);
    setrld(symbol, kind, bbindex);
    emitloadstore(right, reg, rr, b);
    setrld(symbol, kind, bbindex);
  };
  if (f == kNone) {
    pair(0, r);
    if (two_words) pair(4, r + 1);
    return;
  }
  // In this mode the word at the lower address belongs in the odd register of the pair, so f+1 is
  // handled first.
  const bool swap = two_words && bigendian && !moxieflag;
  const unsigned f1 = swap ? f + 1 : f, f2 = swap ? f : f + 1;
  // Both words pass through the same r, so each must be moved to its floating-point register
  // before the next pair loads over it. For a store the move comes before the pair.
  auto word = [&](int32_t delta, unsigned fr) {
    if (!load) emitmvcoproc(mmfc1, r, fr);
    pair(delta, r);
    if (load) emitmvcoproc(mmtc1, r, fr);
  };
  word(0, f1);
  if (two_words) word(4, f2);
}

// First settles the address as base b and displacement, then emits the byte or left/right
// accesses. The address must end in one register with all displacements in reach, because several
// instructions share it.
void genunaligned_at(unsigned opcode, unsigned r, int32_t symbol, int32_t offset, unsigned base, unsigned f,
                     bool two_words, bool gp_allowed) {
  const bool word = opcode == zulw || opcode == zusw || opcode == zuld || opcode == zusd;
  // Lowers the offset limit for 8-byte data: 32760 + 7 is 32767, while a single word may start at
  // 32764.
  const int d = (opcode == zuld || opcode == zusd || two_words) ? 1 : 0;
  if (!word) warn_at();
  unsigned b;
  int kind = kRldNone;
  if (symbol && gp_allowed && is_gp_relative(symbol, offset, base, b)) {
    // r may not be $gp here, since the first load would overwrite the register the address comes
    // from.
    if (r == kGp) basereg_error();
    kind = kGpRld;
  } else if (symbol) {
    // The whole address goes into $at, so the parts can use small displacements without a carry
    // into the high half and without their own relocations.
    setup_tempreg(2, kAt, base, symbol, offset, true);
    b = kAt;
  } else if (offset < -32768 || offset > 32764 - 4 * d) {
    if (word) warn_at();
    emitalui(mlui, kAt, kZero, hi(offset));
    if (real_base(base)) emitalu3(maddu, kAt, kAt, base);
    emitalui(maddiu, kAt, kAt, lo(offset));
    offset = 0;
    b = kAt;
  } else {
    b = base_or_zero(base);
    // The first half of a load would overwrite the base before the second half uses it, so the
    // address is copied to $at.
    if (word && r == b) {
      warn_at();
      emitalu3(maddu, kAt, b, kZero);
      b = kAt;
    }
  }
  if (kind != kGpRld) symbol = 0;
  if (word) {
    ulw_usw_case(opcode, r, symbol, kind, offset, b, f, two_words);
    return;
  }
  const int32_t a = bigendian ? offset : offset + 1;       // the high-order byte
  const int32_t lowb = bigendian ? offset + 1 : offset;    // the low-order byte
  auto mem = [&](unsigned op, unsigned reg, int32_t at) {
    emitloadstore(op, reg, at, b);
    setrld(symbol, kind, bbindex);
  };
  // The register holding the address must be loaded last. With the address in $at, r takes the
  // first byte; with an ordinary base, which may be r itself, $at takes it.
  const bool case4 = b != kGp && b != kAt;
  switch (opcode) {
    case zulh: case zulhu: {
      // The sign comes from the high-order byte alone, and the low byte is loaded unsigned so that
      // the or cannot disturb it. Bytes ff 80, high first, give ffffff00 | 80 = -128.
      const unsigned first = opcode == zulh ? mlb : mlbu;
      if (!case4) {
        mem(first, r, a);
        mem(mlbu, kAt, lowb);
        emitshift(msll, r, r, 8);
      } else {
        mem(first, kAt, a);
        mem(mlbu, r, lowb);
        emitshift(msll, kAt, kAt, 8);
      }
      emitalu3(mor, r, r, kAt);
      break;
    }
    case zush:
      mem(msb, r, lowb);
      if (b != kAt) {
        // With $at free, the shifted copy goes there and r keeps its value.
        emitshift(msrl, kAt, r, 8);
        mem(msb, kAt, a);
      } else {
        // $at holds the address: r carries the high byte and is rebuilt
        // from the low byte just stored.
        emitshift(msrl, r, r, 8);
        mem(msb, r, a);
        // This load ends the use of $at as the address. If r was aabb1234, it is now 00aabb12;
        // shifting left and adding 34 restores all 32 bits.
        mem(mlbu, kAt, lowb);
        emitshift(msll, r, r, 8);
        emitalu3(mor, r, r, kAt);
      }
      break;
    default:
      assertion_failed("false", kUnit, 400);
  }
}

}  // namespace

// Enters _gp as an undefined symbol on demand, so it appears if some expansion has to rebuild $gp.
int32_t gp_symbol_record() {
  if (!gp_symbol) gp_symbol = enter_undef_sym("_gp");
  return gp_symbol;
}

// Clears the remembered index so the next request enters _gp again.
void reset_memmacros() { gp_symbol = 0; }

// Returns the alignment that can be counted on, as a power-of-two exponent and at least
// opts.align. Known bases are taken to add nothing to the low bits, so the symbol and offset
// decide.
int calc_worst_alignment(unsigned base, int32_t offset, int32_t symbol) {
  const int def = opts.align;
  if (base != kNone && !in_knownregs(base)) return def;
  int64_t p;
  if (!symbol) {
    p = offset;
  } else {
    const Symbol &s = sym(symbol);
    // A symbol of size 4 stands for an example address 4; with offset 2 that makes 6, which is
    // halfword alignment.
    if (bss_kind(s) || ((s.kind == 'C' || s.kind == 'E') && opts.align_common)) p = int64_t(pattern(s.size)) + offset;
    else if (data_kind(s)) p = int64_t(s.value) + offset;
    else return def;
  }
  // The unsigned cast keeps the index within 0 to 7 for negative addresses: -2 gives 6.
  const int a = kAddrAlign[uint64_t(p) & 7];
  return a > def ? a : def;
}

// `needed` uses the same exponents: 1 for a halfword, 2 for a word, 3 for a doubleword.
bool must_fix(int alignment, int needed) { return alignment >= opts.align && alignment < needed; }

void genunaligned(unsigned opcode, unsigned r, int32_t symbol, int32_t offset, unsigned base, unsigned f,
                  bool two_words) {
  genunaligned_at(opcode, r, symbol, offset, base, f, two_words, true);
}

// The left/right instructions work on general registers, so the value travels through $at or $gp
// and is moved to or from f.
void genfpunaligned(unsigned opcode, unsigned f, int32_t symbol, int32_t offset, unsigned base, int words) {
  const bool load = opcode == zl_s || opcode == zl_d;
  const unsigned wop = load ? zulw : zusw;
  const bool two = words == 2;
  // $at can carry the data only where the unaligned expansion needs no
  // register for the address: a gp-relative symbol without a base, or a
  // displacement the base reaches for every byte.  Elsewhere $at holds the
  // address and $gp carries the data.
  bool at_carries;
  // A real base would need $at for base + $gp, which is why it rules out carrying data there.
  // gp_accepts is asked without warnings because this is just a choice of strategy.
  if (symbol) at_carries = !real_base(base) && gp_accepts(symbol, offset, false);
  else at_carries = base != kAt && offset >= -32768 && offset <= 32764 - 4 * (two ? 1 : 0);
  if (at_carries) {
    if (base == kGp) {
      assertion_failed("lbase <> GPReg", kUnit, 500);
      return;
    }
    warn_at();
    genunaligned_at(wop, kAt, symbol, offset, base, f, two, true);
    return;
  }
  // $gp-relative addressing is switched off for this call, since $gp is overwritten by the data.
  genunaligned_at(wop, kGp, symbol, offset, base, f, two, false);
  // Rebuilds $gp from the _gp symbol; without this, later $gp-relative accesses would use the
  // leftover data as their base.
  do_parseafra(zla, kGp, gp_symbol_record(), 0, kNone);
}

void genfpmultiple(unsigned opcode, unsigned f, int32_t symbol, int32_t offset, unsigned base, int words,
                   bool doubleword_ok) {
  if (!is_fp(f)) {
    posterror("operand 1 should be fp reg", "", kError);
    return;
  }
  if (words != 1 && words != 2 && words != 4) {
    assertion_failed("words = 1", kUnit, 600);
    return;
  }
  const bool load = opcode == zl_s || opcode == zl_d || opcode == zl_e;
  unsigned op = load ? mlwc1 : mswc1;
  int n = words;
  // One ldc1 or sdc1 covers both words, so from here on it counts as a single access with one
  // register and one displacement.
  if (words == 2 && doubleword_ok) {
    op = load ? mldc1 : msdc1;
    n = 1;
  }
  // The register for each word in address order. Big-endian without moxieflag reverses them: for a
  // double at f, the word at the lower address goes with f+1.
  unsigned regs[4];
  for (int i = 0; i < n; ++i)
    regs[i] = n > 1 && bigendian && !moxieflag ? f + unsigned(n - 1 - i) : f + unsigned(i);
  if (symbol) {
    unsigned b = kGp;
    if (is_gp_relative(symbol, offset, base, b)) {
      for (int i = 0; i < n; ++i) {
        if (i > 0 && regs[i] == b) basereg_error();
        emitloadstore(op, regs[i], offset + 4 * i, b);
        setrld(symbol, kGpRld, bbindex);
      }
      return;
    }
    // n is passed rather than `words`, so a single ldc1 is not treated as a multi-word access that
    // might straddle a high-part boundary.
    setup_tempreg(n, kAt, base, symbol, offset, false);
    for (int i = 0; i < n; ++i) {
      emitloadstore(op, regs[i], offset + 4 * i, kAt);
      // symbol is 0 when $at already holds the complete address; then no low part is left to
      // relocate.
      if (symbol) setrld(symbol, kLoRld, bbindex);
    }
    return;
  }
  // The last word has to be in reach too: offset 32764 fits for one word but not for two.
  if (offset >= -32768 && int64_t(offset) + 4 * (n - 1) <= 32767) {
    for (int i = 0; i < n; ++i) emitloadstore(op, regs[i], offset + 4 * i, base_or_zero(base));
    return;
  }
  // $at gets the high half; a word beyond its reach raises $at by 4 first.
  warn_at();
  emitalui(mlui, kAt, kZero, hi(offset));
  if (real_base(base)) emitalu3(maddu, kAt, kAt, base);
  // The part of the offset that $at already contains, kept in step with each later adjustment of
  // $at.
  int64_t reach = int64_t(offset) - lo(offset);
  for (int i = 0; i < n; ++i) {
    int64_t d = int64_t(offset) + 4 * i - reach;
    // With offset 0x17ffc, reach is 65536 and the first displacement 32764. The second would be
    // 32768, so $at is raised by 4 and 32764 is used again.
    if (d > 32767) {
      emitalui(maddiu, kAt, kAt, 4);
      reach += 4;
      d -= 4;
    }
    emitloadstore(op, regs[i], int32_t(d), kAt);
  }
}

namespace {

// The temporary of ld/sd: $at, unless a load may not use it; then the
// second destination register (or the first, when the second is the base).
unsigned dw_choose_reg_temp(bool load, unsigned rt, unsigned base) {
  // The choice must differ from the base, which is added after the lui. With rt = 4 and base 5,
  // the temporary is 4, and gendouble then loads register 4 last.
  if (load && !atflag) return rt + 1 != base ? rt + 1 : rt;
  return kAt;
}

}  // namespace

// Performs ld or sd as two word accesses on rt and rt+1, with rt at the lower address. The order
// of the two loads matters, because one of them may overwrite the register that holds the address.
void gendouble(unsigned opcode, unsigned rt, int32_t symbol, int32_t offset, unsigned base) {
  const bool load = opcode == zld;
  const unsigned op = load ? mlw : msw;
  // `reversed` accesses the second word first, so that a base or temporary in rt survives until
  // the final load.
  auto words = [&](int32_t o, unsigned b, int kind, int32_t s, bool reversed) {
    for (int k = 0; k < 2; ++k) {
      const int i = reversed ? 1 - k : k;
      emitloadstore(op, rt + unsigned(i), o + 4 * i, b);
      if (s) setrld(s, kind, bbindex);
    }
  };
  if (symbol) {
    unsigned b = kGp;
    if (is_gp_relative(symbol, offset, base, b)) {
      if (rt == b) basereg_error();
      words(offset, b, kGpRld, symbol, false);
      return;
    }
    const unsigned t = dw_choose_reg_temp(load, rt, base);
    setup_tempreg(2, t, base, symbol, offset, false);
    words(offset, t, kLoRld, symbol, t == rt);
    return;
  }
  // 32763 + 4 is 32767, the furthest displacement the second word can have.
  if (offset >= -32768 && offset <= 32763) {
    // If rt+1 is the base, the normal order already overwrites it last; rt as the base of a load
    // is the case that needs reversing.
    words(offset, base_or_zero(base), kRldNone, 0, load && rt == base);
    return;
  }
  const unsigned t = dw_choose_reg_temp(load, rt, base);
  if (t == kAt) warn_at();
  emitalui(mlui, t, kZero, hi(offset));
  if (real_base(base)) emitalu3(maddu, t, t, base);
  // The temporary is overwritten last; a word beyond the reach of the high
  // half raises the temporary by 4 first.
  int64_t reach = int64_t(offset) - lo(offset);
  for (int k = 0; k < 2; ++k) {
    // When rt is the temporary the second word goes first. With offset 0x17ffc it raises t by 4
    // and uses 32764, and the first word then uses 98300 - 65540 = 32760.
    const int i = t == rt ? 1 - k : k;
    int64_t d = int64_t(offset) + 4 * i - reach;
    if (d > 32767) {
      emitalui(maddiu, t, t, 4);
      reach += 4;
      d -= 4;
    }
    emitloadstore(op, rt + unsigned(i), int32_t(d), t);
  }
}

namespace {

// `a` is the alignment exponent from calc_worst_alignment. It decides between a direct access,
// separate words and the unaligned sequence.
void fp_access(unsigned opcode, unsigned f, int32_t symbol, int32_t offset, unsigned base, int a) {
  switch (opcode) {
    case zl_s: case zs_s:
      if (a < 2) posterror("Cannot do floating-point load on unaligned data", "", kWarning);
      if (must_fix(a, 2)) genfpunaligned(opcode, f, symbol, offset, base, 1);
      else genfpmultiple(opcode, f, symbol, offset, base, 1, isa >= 1);
      return;
    case zl_d: case zs_d:
      if (a < 2) posterror("Cannot do floating-point load on unaligned data", "", kWarning);
      if (isa < 2) enforce_destreg(f, 2);
      // Three levels for a double: if no correction is needed, a doubleword access where isa
      // permits; below word alignment, left/right pairs; at exactly word alignment, two
      // single-word accesses.
      if (!must_fix(a, 3)) genfpmultiple(opcode, f, symbol, offset, base, 2, isa >= 1);
      else if (a < 2) genfpunaligned(opcode, f, symbol, offset, base, 2);
      else genfpmultiple(opcode, f, symbol, offset, base, 2, false);
      return;
    default:  // l.e, s.e
      enforce_destreg(f, isa == 2 ? 2 : 4);
      if (must_fix(a, 3)) posterror("Cannot correct .e alignment", "", kWarning);
      genfpmultiple(opcode, f, symbol, offset, base, 4, false);
      return;
  }
}

}  // namespace

// Common entry for memory statements: works out the alignment once and passes the access to the
// plain, unaligned or multi-word expansion that suits it.
void expand_address_form(unsigned opcode, unsigned rt, int32_t symbol, int32_t offset, unsigned base) {
  const int a = calc_worst_alignment(base, offset, symbol);
  switch (opcode) {
    case zlh: case zlhu: case zsh:
      if (must_fix(a, 1)) genunaligned(opcode == zlh ? zulh : opcode == zlhu ? zulhu : zush, rt, symbol, offset, base,
                                       kNone, false);
      else do_parseafra(opcode, rt, symbol, offset, base);
      return;
    case zlw: case zsw:
      if (must_fix(a, 2)) genunaligned(opcode == zlw ? zulw : zusw, rt, symbol, offset, base, kNone, false);
      else do_parseafra(opcode, rt, symbol, offset, base);
      return;
    case zld: case zsd:
      if (isa < 2) {
        enforce_destreg(rt, 2);
        // Below isa 2 the access is made of two words, so word alignment is enough and a
        // doubleword misalignment alone does not call for the unaligned form.
        if (must_fix(a, 3) && a < 2) genunaligned(opcode == zld ? zulw : zusw, rt, symbol, offset, base, kNone, true);
        else gendouble(opcode, rt, symbol, offset, base);
      } else if (must_fix(a, 3)) {
        genunaligned(opcode == zld ? zuld : zusd, rt, symbol, offset, base, kNone, false);
      } else {
        do_parseafra(opcode, rt, symbol, offset, base);
      }
      return;
    case zl_s: case zs_s: case zl_d: case zs_d: case zl_e: case zs_e:
      fp_access(opcode, rt, symbol, offset, base, a);
      return;
    // These opcodes ask for the unaligned sequence outright, so the computed alignment is ignored.
    case zulw: case zulh: case zulhu: case zusw: case zush: case zuld: case zusd:
      genunaligned(opcode, rt, symbol, offset, base, kNone, false);
      return;
    case zldc1: case zldc2: case zldc3: case zsdc1: case zsdc2: case zsdc3:
      if (isa < 2) enforce_destreg(rt, 2);
      if (isa == 0) {
        posterror("coproc doubles not implemented", "", kError);
        return;
      }
      do_parseafra(opcode, rt, symbol, offset, base);
      return;
    case zulwu:
      posterror("ulwu instruction not implemented yet.", "", kError);
      return;
    default:
      do_parseafra(opcode, rt, symbol, offset, base);
      return;
  }
}

void parseafra(unsigned opcode) {
  const binasm_rec &r = binasm_current();
  current_mem_tag = uint16_t(r.mem_tag());
  // Copied out now because the dla case reads a second record before it uses the register.
  const unsigned rt = r.reg1();
  int32_t symbol = 0;
  if (r.symno() != 0) {
    symbol = stp(r.symno());
    // Without a symbol index the statement is dropped and nothing is emitted.
    if (!symbol) return;
  }
  if (r.form() == frl) {
    // The address of a label: the label as symbol, no offset, no base.
    expand_address_form(opcode, rt, symbol, 0, kNone);
    return;
  }
  if (opcode == zdla && r.form() == fri) {
    // A nonzero first immediate is left to parseafrii. With zero, the second record's immediate is
    // the whole value and the la path can build it.
    if (r.immediate() != 0) {
      parseafrii(opcode);
      return;
    }
    if (!binasm_get_second()) return;
    do_parseafra(zla, rt, 0, binasm_current().immediate(), kNone);
    return;
  }
  if (opcode == zcache) {
    // The operation sits in bits 16 to 20 of the immediate, above the 16-bit offset: 0x150010
    // means operation 21 at offset 16.
    const int32_t cacheop = (r.immediate() >> 16) & 31;
    const int32_t offset = r.immediate() & 0xffff;
    if (!symbol) emitcache(asm2op[opcode], base_or_zero(r.reg2()), offset, cacheop);
    else do_parseafra(opcode, rt, symbol, offset, r.reg2(), cacheop);
    return;
  }
  expand_address_form(opcode, rt, symbol, r.immediate(), r.reg2());
}

namespace {

double bits_double(uint64_t b) {
  double d;
  std::memcpy(&d, &b, 8);
  return d;
}

// True when the upper 16 bits decide the whole value, so a single lui can form it. The double 1.0,
// 3ff00000 00000000, qualifies; 0.1 does not.
bool low_48_zero(bool single, uint32_t high, uint32_t low) {
  return single ? (high & 0xffff) == 0 : (high & 0xffff) == 0 && low == 0;
}

// The constant from the literal pools, addressed from $gp.
void do_fp_pool(bool single, unsigned r, uint32_t high, uint32_t low, const char *text) {
  // Zero needs no pool entry if it can be moved from $0. A double zero takes this path at isa 0,
  // using one move per register of the pair.
  if (high == 0 && low == 0 && (single || isa == 0)) {
    emitmvcoproc(mmtc1, kZero, r);
    if (!single) emitmvcoproc(mmtc1, kZero, r + 1);
    return;
  }
  if (single) {
    const int32_t offset = emit_pool_const(text, 5);
    // The access comes out $gp-relative, because gp_accepts admits the pool symbols without a
    // range test.
    genfpmultiple(zl_s, r, s_pool_symbol, offset, kNone, 1, isa >= 1);
  } else {
    const int32_t offset = emit_pool_const(text, 6);
    genfpmultiple(zl_d, r, d_pool_symbol, offset, kNone, 2, isa >= 1);
  }
}

}  // namespace

// Tries the forms in order and stops at the first that fits: short immediate, literal pool, zero,
// a constant held in its upper 16 bits, an integer load of single bits, and finally a literal in
// memory.
void parseafri_fp(unsigned opcode) {
  const binasm_rec &rec = binasm_current();
  const unsigned r = rec.reg1();
  std::string text;
  if (!get_fp_string(uint32_t(rec.immediate()), text)) return;
  // After the error the statement continues as li.d, so later code deals with just two kinds.
  if (opcode == zli_e) {
    posterror("li.e not yet supported", "", kError);
    opcode = zli_d;
  }
  const bool single = opcode == zli_s;
  const bool fp = is_fp(r);
  std::feclearexcept(FE_ALL_EXCEPT);
  const double d = bits_double(do_decimal_fp(text.c_str(), idouble).hi);
  // The limit depends on the target format: 1e39 warns for li.s but not for li.d. Emission
  // continues after the warning.
  if ((std::isinf(d) && d > 0) || d > (single ? double(FLT_MAX) : DBL_MAX))
    posterror("Floating exception in conversion to binary", "", kWarning);
  uint32_t high, low = 0;
  if (single) {
    // A single is rounded from the converted double, and its bits are held in `high` with `low`
    // left at 0.
    const float f = round_to_single(d);
    std::memcpy(&high, &f, 4);
  } else {
    uint64_t b;
    std::memcpy(&b, &d, 8);
    high = uint32_t(b >> 32);
    low = uint32_t(b);
  }
  if (float_li_flag && fp) {
    const int32_t s = single ? short_s(high) : short_d(high, low);
    // 1024 is the answer for a value without a short form; other results are passed to emitfli.
    if (s != 1024) {
      emitfli(asm2op[opcode], r, s);
      return;
    }
  }
  // The pool is used when gprelsize admits an item of this size, 4 bytes for a single and 8 for a
  // double.
  if (fp_pool_flag && fp && gprelsize >= (single ? 4 : 8)) {
    do_fp_pool(single, r, high, low, text.c_str());
    return;
  }
  // This tests bits, not the numeric value: negative zero has high word 80000000 and goes on to
  // the next case instead.
  if (high == 0 && low == 0) {
    if (fp) {
      emitmvcoproc(mmtc1, kZero, r);
      if (!single) emitmvcoproc(mmtc1, kZero, r + 1);
    } else {
      loadimmed(0, r);
      if (!single) loadimmed(0, r + 1);
    }
    return;
  }
  if (fp && low_48_zero(single, high, low)) {
    warn_at();
    if (single) {
      loadimmed(int32_t(high), kAt);
      emitmvcoproc(mmtc1, kAt, r);
    } else {
      // The low word belongs in r and the high word in r+1. The low word is zero here, so it comes
      // straight from $0 and $at is needed for the high word alone.
      emitmvcoproc(mmtc1, kZero, r);
      loadimmed(int32_t(high), kAt);
      emitmvcoproc(mmtc1, kAt, r + 1);
    }
    return;
  }
  // An integer register can take the 32 bits directly as an immediate, without a literal in
  // memory.
  if (single && !fp) {
    loadimmed(int32_t(high), r);
    return;
  }
  if (!single && isa < 2) enforce_destreg(r, 2);
  int32_t number = 0;
  // What is left cannot be built cheaply in registers, so the constant is placed in memory and
  // loaded through its symbol.
  const int32_t symbol = emit_fp_const(text.c_str(), single ? ifloat : idouble, number);
  if (fp) {
    genfpmultiple(single ? zl_s : zl_d, r, symbol, 0, kNone, single ? 1 : 2, isa >= 1);
    return;
  }
  if (single) {
    assertion_failed("fasm = fl_d", kUnit, 700);
    return;
  }
  // A double bound for integer registers is loaded as an ordinary ld, which picks a register pair
  // or one 64-bit register according to isa.
  expand_address_form(zld, r, symbol, 0, kNone);
}
