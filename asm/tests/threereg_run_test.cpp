// The expansions run: each case becomes a procedure taking its operands in
// $4 and $5 (or $f12) and returning in $2, linked with a C driver and run
// under qemu in both byte orders, at MIPS I and MIPS II; its results and its
// traps must be what the host computes.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "bbinst.h"
#include "blocks.h"
#include "globals.h"
#include "macros.h"
#include "opcodes.h"
#include "state.h"
#include "symbols.h"
#include "testsupport/binasm_io.h"
#include "testsupport/oracle.h"
#include "threereg.h"

namespace {

// The host's answer: false when the operation must trap.
using Model = std::function<bool(int32_t a, int32_t b, int32_t &out)>;
using FpModel = std::function<int32_t(double x)>;

// kind decides which model is filled: model for 0, fp_model for 1 and 2. The other stays an empty
// std::function, and calling it would throw, so expected_output looks at kind first.
struct Proc {
  std::string name;
  std::vector<uint32_t> words;
  int kind;  // 0 int(int, int), 1 int(double), 2 int(float)
  Model model;
  FpModel fp_model;
  bool with_b;  // the second operand varies
};

// The values sit around the 16-bit and 32-bit limits, and 31, 32 and 33 around the wrap of a
// rotate amount. Zero must stay in the list exactly once: for a constant procedure expected_output
// writes the rows where b is 0, and the driver prints one row per a.
const int32_t kValues[] = {0, 1, -1, 2, -2, 7, -7, 8, -8, 10, -10, 100, -100, 32767, -32768, 65535, 65536,
                           0x7fffffff, INT32_MIN, int32_t(0x80000001u), 12345678, -12345678,
                           int32_t(0xffff0000u), 31, 32, 33};
// The halves tell the rounding modes apart: 2.5 gives 2 to nearest even, 3 for ceiling and 2 for
// floor, while -2.5 gives -2, -2 and -3.
const double kDoubles[] = {2.5, -2.5, 3.5, 1.7, -1.7, 0.5, -0.5, 1000000.5, -7.25, 0.0};

// Reordering on hands the blocks to the reorganizer.
bool g_reorder = false;

// One procedure from records of rd = $2, rs = $4 and rt = $5 or an immediate.
std::vector<uint32_t> assemble(int isa_level, const std::function<void(binasm_io::Writer &)> &build,
                               std::vector<uint32_t> tail) {
  reset_assembler();
  isa = uint8_t(isa_level - 1);
  build_tables();
  reorderflag = g_reorder;
  // The return and its live registers come in the tail, outside the block:
  // the peephole pass would find the result dead.
  peep_opt = symregs_opt = false;
  fp_hack_flag = 0;
  init_inst_heap();
  bbindex = 0;
  endofbasicb = false;
  binasm_io::Writer w;
  build(w);
  for (binasm_rec r : w.records()) {
    parseafrrr(r);
    if (endofbasicb) {
      endofbasicb = false;
      bbindex = 0;
      init_inst_heap();
    }
  }
  traverse_bb();
  std::vector<uint32_t> v;
  // The codec turns the target's byte order into host integers, so the same words can later be
  // written out for both byte orders.
  for (int32_t at = 0; at + 4 <= seg_ic[0]; at += 4) v.push_back(target_codec().r32(memory[0].bytes + at));
  v.insert(v.end(), tail.begin(), tail.end());
  return v;
}

constexpr uint32_t kJr31 = 0x03e00008, kNop = 0, kMoveV0A0 = 0x00801021, kMfc1V0F0 = 0x44020000;

// The value fits when narrowing and widening give it back. 65536 * 65536 is 2^32, which narrows to
// 0 and so counts as a trap; out is then left as it was.
bool trap_free(int64_t wide, int32_t &out) {
  if (wide != int64_t(int32_t(wide))) return false;
  out = int32_t(wide);
  return true;
}
uint32_t u(int32_t v) { return uint32_t(v); }
int32_t s(uint32_t v) { return int32_t(v); }

// The lambda copies op, imm and c, so it stays valid after this call. The caller uses r when the
// result is true; some trapping cases write it as well.
Model binary_model(unsigned op, bool imm, int32_t c) {
  return [=](int32_t a, int32_t b, int32_t &r) -> bool {
    if (imm) b = c;
    switch (op) {
      case zmul: r = s(u(a) * u(b)); return true;
      case zmulo: return trap_free(int64_t(a) * b, r);
      case zmulou: {
        // Two 32-bit factors fit in 64 bits, so the full product can be compared: 0xffffffff * 2
        // is 0x1fffffffe, above 0xffffffff, and must trap.
        const uint64_t p = uint64_t(u(a)) * u(b);
        r = s(uint32_t(p));
        return p <= 0xffffffffu;
      }
      case zdiv:
        if (b == 0) return false;
        // INT32_MIN / -1 overflows and is undefined in C++, so -1 is settled before the host's own
        // divide.
        if (b == -1) {
          // By a register the overflow check traps; by -1 the trapping sub does.
          if (a == INT32_MIN) return false;
          r = -a;
          return true;
        }
        r = a / b;
        return true;
      case zrem:
        if (b == 0) return false;
        if (b == -1) {
          // The register form traps here through the overflow check after the divide. The constant
          // form needs no divide, since a remainder by -1 is 0 for every dividend.
          if (a == INT32_MIN && !imm) return false;
          r = 0;
          return true;
        }
        r = a % b;
        return true;
      case zdivu:
        if (b == 0) return false;
        r = s(u(a) / u(b));
        return true;
      case zremu:
        if (b == 0) return false;
        r = s(u(a) % u(b));
        return true;
      case zaddou:
        r = s(u(a) + u(b));
        return uint64_t(u(a)) + u(b) <= 0xffffffffu;
      case zsubou:
        r = s(u(a) - u(b));
        return u(a) >= u(b);
      case zrol: {
        const unsigned k = u(b) & 31;
        r = s(k ? (u(a) << k) | (u(a) >> (32 - k)) : u(a));
        return true;
      }
      case zror: {
        const unsigned k = u(b) & 31;
        r = s(k ? (u(a) >> k) | (u(a) << (32 - k)) : u(a));
        return true;
      }
      case zseq: r = a == b; return true;
      case zsne: r = a != b; return true;
      case zslt: r = a < b; return true;
      case zsltu: r = u(a) < u(b); return true;
      case zsge: r = a >= b; return true;
      case zsgeu: r = u(a) >= u(b); return true;
      case zsgt: r = a > b; return true;
      case zsgtu: r = u(a) > u(b); return true;
      case zsle: r = a <= b; return true;
      case zsleu: r = u(a) <= u(b); return true;
      // The trap cases turn the condition round: the model returns false, meaning a trap, when the
      // condition holds. Without a trap the procedure returns the 0 that its tail puts in $2.
      case zteq: r = 0; return !(a == b);
      case ztne: r = 0; return !(a != b);
      case ztlt: r = 0; return !(a < b);
      case ztltu: r = 0; return !(u(a) < u(b));
      case ztge: r = 0; return !(a >= b);
      case ztgeu: r = 0; return !(u(a) >= u(b));
      default: ADD_FAILURE() << "no model for " << op; return true;
    }
  };
}

// This relies on the trap opcodes being consecutive in the numbering, with ztlt first and ztne
// last.
bool is_trap(unsigned op) { return op >= ztlt && op <= ztne; }

// A procedure of opcode op by register, or by constant c.
Proc binary_proc(int isa_level, unsigned op, bool imm, int32_t c, bool rd_is_rs = false) {
  Proc p;
  p.name = std::string(opcode_tab[op]) + (imm ? " " + std::to_string(c) : " reg") + (rd_is_rs ? " rd=rs" : "") +
           " mips" + std::to_string(isa_level);
  p.kind = 0;
  p.with_b = !imm;
  p.model = binary_model(op, imm, c);
  std::vector<uint32_t> tail;
  // A trap macro leaves no result, so its tail clears $2 to match the model. With rd = rs the
  // result is in $4 and has to be moved. The nop fills the delay slot of jr.
  if (is_trap(op)) tail = {0x00001025 /* or $2,$0,$0 */, kJr31, kNop};
  else if (rd_is_rs) tail = {kMoveV0A0, kJr31, kNop};
  else tail = {kJr31, kNop};
  p.words = assemble(isa_level, [&](binasm_io::Writer &w) {
    if (is_trap(op)) {
      // The constant goes in form fri. Form frri holds two registers, and its immediate 7 is the
      // code of the trap, not an operand.
      if (imm) w.code(op, fri, 4).set_immediate(c);
      else w.code(op, frri, 4, 5).set_immediate(7);
      return;
    }
    const unsigned rd = rd_is_rs ? 4 : 2;
    if (imm) w.code(op, frri, rd, 4).set_immediate(c);
    else w.code(op, frrr, rd, 4).set_reg3(5);
  }, tail);
  return p;
}

Proc fp_proc(int isa_level, unsigned op, bool single, FpModel m) {
  Proc p;
  p.name = std::string(opcode_tab[op]) + " mips" + std::to_string(isa_level);
  p.kind = single ? 2 : 1;
  p.with_b = false;
  p.fp_model = std::move(m);
  p.words = assemble(isa_level, [&](binasm_io::Writer &w) { w.code(op, frrr, 32 + 0, 32 + 12).set_reg3(8); },
                     {kMfc1V0F0, kNop, kJr31, kNop});
  return p;
}

// The text must match the driver's printf output character by character and in the same order:
// procedure, then a, then b. A change to either format has to be made in both.
std::string expected_output(const std::vector<Proc> &procs) {
  std::ostringstream o;
  for (size_t i = 0; i < procs.size(); ++i) {
    const Proc &p = procs[i];
    if (p.kind != 0) {
      // The stream's default of six significant digits agrees with %g in the driver: 1000000.5
      // appears as 1e+06 on both sides.
      for (double x : kDoubles) o << i << " " << x << " -> " << p.fp_model(x) << " fcsr ok\n";
      continue;
    }
    for (int32_t a : kValues)
      for (int32_t b : kValues) {
        if (!p.with_b && b != 0) continue;
        int32_t r = 0;
        o << i << " " << a << " " << b << " -> ";
        if (p.model(a, b, r)) o << r << "\n";
        else o << "trap\n";
      }
  }
  return o.str();
}

// The driver: catches the trap signals so one run covers every case.
std::string driver_source(const std::vector<Proc> &procs) {
  std::ostringstream d;
  d.precision(17);
  d << "#include <setjmp.h>\n#include <signal.h>\n#include <stdio.h>\n"
       "static sigjmp_buf jb;\nstatic void on_trap(int sig) { siglongjmp(jb, sig); }\n"
       "static unsigned fcsr(void) { unsigned v; __asm__ volatile(\"cfc1 %0,$31\" : \"=r\"(v)); return v; }\n"
       "static void set_fcsr(unsigned v) { __asm__ volatile(\"ctc1 %0,$31\" :: \"r\"(v)); }\n";
  for (size_t i = 0; i < procs.size(); ++i) {
    const char *type = procs[i].kind == 0 ? "int, int" : procs[i].kind == 1 ? "double" : "float";
    d << "extern int p" << i << "(" << type << ");\n";
  }
  d << "static const int vals[] = {";
  // Negating an unsigned literal and then casting gives INT32_MIN without an overflowing constant:
  // (int)-2147483648u.
  for (int32_t v : kValues) d << "(int)" << v << "u, ";
  d << "};\nstatic const double dvals[] = {";
  for (double x : kDoubles) d << x << ", ";
  d << "};\n#define NV (int)(sizeof vals / sizeof vals[0])\n#define ND (int)(sizeof dvals / sizeof dvals[0])\n"
       "struct proc { void *f; int kind, with_b; };\nstatic const struct proc procs[] = {\n";
  for (size_t i = 0; i < procs.size(); ++i)
    d << "  {(void *)p" << i << ", " << procs[i].kind << ", " << int(procs[i].with_b) << "},\n";
  // Linux reports overflow and divide breaks as SIGFPE and others as SIGTRAP, so both are caught.
  // sigsetjmp saves the mask, which unblocks the signal for a later trap. The integer prefix is
  // flushed before the call, so a crash still shows its case. Conversions start in mode 3, which
  // rounds down: -1.7 truncated must give -1, where that mode alone would give -2. The mask 0xf83
  // leaves out the sticky flags, which an inexact conversion may set, and the register returns to
  // 0 before printf formats a double.
  d << "};\n"
       "int main(void) {\n  signal(SIGTRAP, on_trap); signal(SIGFPE, on_trap);\n"
       "  for (int i = 0; i < (int)(sizeof procs / sizeof procs[0]); ++i) {\n"
       "    const struct proc *p = &procs[i];\n"
       "    if (p->kind == 0) {\n"
       "      for (int a = 0; a < NV; ++a) for (int b = 0; b < (p->with_b ? NV : 1); ++b) {\n"
       "        int bv = p->with_b ? vals[b] : 0;\n"
       "        printf(\"%d %d %d -> \", i, vals[a], bv); fflush(stdout);\n"
       "        if (sigsetjmp(jb, 1)) { printf(\"trap\\n\"); continue; }\n"
       "        printf(\"%d\\n\", ((int (*)(int, int))p->f)(vals[a], bv));\n"
       "      }\n"
       "      continue;\n"
       "    }\n"
       "    /* A rounding mode of its own before each call, which must survive it. */\n"
       "    for (int k = 0; k < ND; ++k) {\n"
       "      set_fcsr(3);\n"
       "      int r = p->kind == 2 ? ((int (*)(float))p->f)((float)dvals[k]) : ((int (*)(double))p->f)(dvals[k]);\n"
       "      unsigned f = fcsr() & 0xf83;\n      set_fcsr(0);\n"
       "      printf(\"%d %g -> %d %s\\n\", i, dvals[k], r, f == 3 ? \"fcsr ok\" : \"fcsr changed\");\n"
       "    }\n  }\n";
  d << "  return 0;\n}\n";
  return d.str();
}

// The two sources are closed at the end of the inner block, before the compiler reads them.
// ASSERT_EQ returns from this function alone, so a caller goes on after a failed build.
void run_procs(const std::string &tag, const std::vector<Proc> &procs) {
  const std::string expected = expected_output(procs);
  {
    std::ofstream s(tag + ".s");
    s << "\t.text\n";
    for (size_t i = 0; i < procs.size(); ++i) {
      s << "# " << procs[i].name << "\n\t.globl p" << i << "\n\t.type p" << i << ",@function\np" << i << ":\n";
      // With .word the assembler cannot reorder the procedure or add nops to it.
      for (uint32_t w : procs[i].words) {
        char line[32];
        std::snprintf(line, sizeof line, "\t.word 0x%08x\n", w);
        s << line;
      }
    }
    std::ofstream c(tag + "_driver.c");
    c << driver_source(procs);
  }
  for (bool little : {false, true}) {
    const std::string tools = little ? "mipsel-linux-gnu" : "mips-linux-gnu";
    const std::string exe = tag + (little ? ".el" : ".eb");
    int st = 0;
    const std::string err = oracle::run(tools + "-gcc -static -O1 -march=mips2 -o " + exe + " " + tag +
                                            "_driver.c " + tag + ".s 2>&1",
                                        &st);
    ASSERT_EQ(st, 0) << "the MIPS cross compiler must be installed (scripts/setup.sh): " << err;
    const std::string out =
        oracle::run(std::string(little ? "qemu-mipsel " : "qemu-mips ") + "./" + exe + " 2>&1", &st);
    // EXPECT rather than ASSERT, so that the output of a failed run is still compared and names
    // the case where it stopped.
    EXPECT_EQ(st, 0) << tag << (little ? " little-endian" : " big-endian");
    // The first differing line names the case.
    std::istringstream got(out), want(expected);
    std::string g, w;
    int shown = 0;
    while (std::getline(want, w)) {
      if (!std::getline(got, g)) g = "<missing>";
      if (g != w && shown++ < 10) {
        const size_t i = std::stoul(w.substr(0, w.find(' ')));
        ADD_FAILURE() << tag << (little ? " EL " : " EB ") << procs[i].name << ": got '" << g << "' want '" << w
                      << "'";
      }
    }
  }
}

std::vector<Proc> integer_procs(int isa_level) {
  std::vector<Proc> v;
  for (unsigned op : {zmul, zmulo, zmulou, zdiv, zdivu, zrem, zremu, zaddou, zsubou, zrol, zror, zseq, zsne, zslt,
                      zsltu, zsge, zsgeu, zsgt, zsgtu, zsle, zsleu})
    v.push_back(binary_proc(isa_level, op, false, 0));
  for (unsigned op : {zmul, zmulo, zmulou})
    for (int32_t c : {0, 1, -1, 2, 3, -8, 10, 6, -10, 0x55555555, 65536, INT32_MIN, 7, 45})
      v.push_back(binary_proc(isa_level, op, true, c));
  // Here the destination is also the source, so a chain of shifts and adds would destroy the
  // factor it still needs unless it is copied first.
  v.push_back(binary_proc(isa_level, zmul, true, 10, true));
  v.push_back(binary_proc(isa_level, zmulo, true, 10, true));
  for (unsigned op : {zdiv, zdivu, zrem, zremu})
    for (int32_t c : {1, -1, 2, -2, 8, -8, 7, -7, 10, 32768, -32768, 65536, 1 << 20, -(1 << 20), INT32_MIN, 0x40000000})
      v.push_back(binary_proc(isa_level, op, true, c));
  v.push_back(binary_proc(isa_level, zdiv, true, 0));
  for (unsigned op : {zaddou, zsubou})
    for (int32_t c : {1, 100, -1, 32767, -32767, 70000, -70000}) {
      v.push_back(binary_proc(isa_level, op, true, c));
      v.push_back(binary_proc(isa_level, op, true, c, true));
    }
  for (unsigned op : {zrol, zror})
    for (int32_t c : {0, 1, 5, 31}) v.push_back(binary_proc(isa_level, op, true, c));
  for (unsigned op : {zseq, zsne})
    for (int32_t c : {0, 1, 65534, 65535, -1, -32767, -32768, 70000}) v.push_back(binary_proc(isa_level, op, true, c));
  // slti and sltiu take -32768 to 32767; 32768 and -32769 are the first values outside.
  for (unsigned op : {zslt, zsltu, zsge, zsgeu})
    for (int32_t c : {-32768, 32767, 32768, -32769, 0, 0x7fffffff}) v.push_back(binary_proc(isa_level, op, true, c));
  for (unsigned op : {zsgt, zsgtu})
    for (int32_t c : {0, 5, 70000, -1}) v.push_back(binary_proc(isa_level, op, true, c));
  // a <= c can be tested as a < c + 1, so 32767 needs 32768, which no longer fits an immediate.
  // 0x7fffffff signed and -1 unsigned have no successor, and the answer is 1 for every a.
  for (unsigned op : {zsle, zsleu})
    for (int32_t c : {0x7fffffff, -1, 0, 5, 32767, -32769, 32766}) v.push_back(binary_proc(isa_level, op, true, c));
  // Traps: register pairs on both levels; against constants from MIPS II
  // (MIPS I's compare branches belong to the statement reader's parser).
  for (unsigned op : {zteq, ztne}) v.push_back(binary_proc(isa_level, op, false, 0));
  if (isa_level >= 2) {
    for (unsigned op : {ztlt, ztltu, ztge, ztgeu}) v.push_back(binary_proc(isa_level, op, false, 0));
    for (unsigned op : {ztlt, ztltu, ztge, ztgeu, zteq, ztne})
      for (int32_t c : {5, -1, 70000, INT32_MIN}) v.push_back(binary_proc(isa_level, op, true, c));
  }
  return v;
}

std::vector<Proc> fp_procs(int isa_level) {
  std::vector<Proc> v;
  auto tr = [](double x) { return int32_t(std::trunc(x)); };
  // nearbyint follows the host's current mode, by default to nearest with ties to even: 2.5 gives
  // 2 and 3.5 gives 4.
  auto rn = [](double x) { return int32_t(std::nearbyint(x)); };
  auto ce = [](double x) { return int32_t(std::ceil(x)); };
  auto fl = [](double x) { return int32_t(std::floor(x)); };
  v.push_back(fp_proc(isa_level, ztrunc_w_d, false, tr));
  v.push_back(fp_proc(isa_level, ztrunc_w_s, true, tr));
  v.push_back(fp_proc(isa_level, zround_w_d, false, rn));
  v.push_back(fp_proc(isa_level, zround_w_s, true, rn));
  v.push_back(fp_proc(isa_level, zceil_w_d, false, ce));
  v.push_back(fp_proc(isa_level, zfloor_w_d, false, fl));
  v.push_back(fp_proc(isa_level, zfloor_w_s, true, fl));
  v.push_back(fp_proc(isa_level, ztruncu_w_d, false, tr));
  v.push_back(fp_proc(isa_level, zroundu_w_d, false, rn));
  v.push_back(fp_proc(isa_level, zceilu_w_s, true, ce));
  return v;
}

// The tag names the generated files, so each test needs one of its own.
TEST(ThreeRegRun, IntegerMacrosMipsOne) { run_procs("int1", integer_procs(1)); }
TEST(ThreeRegRun, IntegerMacrosMipsTwo) { run_procs("int2", integer_procs(2)); }
TEST(ThreeRegRun, IntegerMacrosReorderedMipsOne) {
  // assemble reads the flag while integer_procs runs, so it has to be set before that call. It is
  // a global and must be cleared again for the tests that follow.
  g_reorder = true;
  run_procs("int1r", integer_procs(1));
  g_reorder = false;
}
TEST(ThreeRegRun, RoundingConversionsMipsOneAndTwo) {
  std::vector<Proc> v = fp_procs(1);
  for (Proc &p : fp_procs(2)) v.push_back(std::move(p));
  run_procs("fp", v);
}

}  // namespace
