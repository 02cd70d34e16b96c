// The reorganizer's output judged from outside: procedures built through the
// encoders, reorganized at two optimisation levels with and without the
// branch optimisation, written as objects, checked for MIPS I pipeline
// hazards and run under qemu against the same computation on the host.
// The hazard checker itself is first tried on GNU as's output.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "bbinst.h"
#include "blocks.h"
#include "branchopt.h"
#include "diag.h"
#include "emit.h"
#include "globals.h"
#include "objwriter.h"
#include "platform/symtab.h"
#include "reloc.h"
#include "opcodes.h"
#include "regsets.h"
#include "reorg.h"
#include "state.h"
#include "stglue.h"
#include "symbols.h"
#include "testsupport/hazards.h"
#include "testsupport/oracle.h"

namespace {

// ---- The checker on GNU as's objects ----

const char *kHazardSource =
    "f:\n"
    "\tlw $8,0($4)\n"
    "\taddu $2,$8,$5\n"
    "\tmfhi $9\n"
    "\tmult $4,$5\n"
    "\tc.lt.s $f0,$f2\n"
    "\tbc1t 1f\n"
    "\tlw $10,4($4)\n"
    "\taddu $2,$2,$10\n"
    "1:\tlw $11,8($4)\n"
    "\tbeq $11,$0,f\n"
    "\taddu $3,$11,$2\n"
    "\tjr $31\n"
    "\taddu $2,$2,$3\n";

std::vector<hazards::Hazard> gnu_hazards(const std::string &name, const std::string &flags,
                                         const std::string &source) {
  {
    std::ofstream s(name + ".s");
    s << "\t.text\n" << source;
  }
  int st = 0;
  const std::string err =
      oracle::run("mips-linux-gnu-as " + flags + " -mabi=32 -o " + name + ".o " + name + ".s 2>&1", &st);
  EXPECT_EQ(st, 0) << "the GNU cross tools must be installed (scripts/setup.sh): " << err;
  const auto l = hazards::listing(name + ".o");
  EXPECT_GE(l.size(), 7u);
  return hazards::check(l);
}

TEST(HazardChecker, NothingInMips1ReorderOutput) {
  const auto h = gnu_hazards("mips1", "-mips1", kHazardSource);
  EXPECT_TRUE(h.empty()) << hazards::describe(h);
}

TEST(HazardChecker, LoadUsesOfInterlockingMips2Output) {
  const auto h = gnu_hazards("mips2", "-mips2", kHazardSource);
  // lw $8 / addu, the slot's lw $10 / addu at the fall-through, lw $11 /
  // beq; mfhi / mult is not interlocked on MIPS II either.
  std::string d = hazards::describe(h);
  EXPECT_NE(d.find("lw\t$8,0($4) / addu\t$2,$8,$5"), std::string::npos) << d;
  EXPECT_NE(d.find("lw\t$10,4($4) / addu\t$2,$2,$10"), std::string::npos) << d;
  EXPECT_NE(d.find("lw\t$11,8($4) / beq"), std::string::npos) << d;
}

TEST(HazardChecker, FollowsTheSlotIntoTheTarget) {
  // No-reorder source: the slot's load is used by the target's first word.
  const auto h = gnu_hazards("slot", "-mips1",
                             "\t.set noreorder\n"
                             "\tbeq $4,$0,1f\n"
                             "\tlw $8,0($4)\n"
                             "\tnop\n"
                             "\tnop\n"
                             "1:\taddu $2,$8,$0\n"
                             "\tjr $31\n"
                             "\tnop\n");
  ASSERT_EQ(h.size(), 1u) << hazards::describe(h);
  EXPECT_EQ(h[0].address, 16u);
}

TEST(HazardChecker, PendingResultInAReturnSlotAndCtc1BeforeBc1) {
  // A load in the slot of jr and of jal: its result is pending in code the
  // checker cannot see.  A ctc1 one word before bc1t: need_nop asks for one
  // word, GNU as for MIPS I places two.
  const auto h = gnu_hazards("rules", "-mips1",
                             "\t.set noreorder\n"
                             "\tjal 1f\n"
                             "\tlw $8,0($4)\n"
                             "\tctc1 $9,$31\n"
                             "\tnop\n"
                             "\tbc1t 1f\n"
                             "\tnop\n"
                             "1:\tjr $31\n"
                             "\tlw $2,4($4)\n");
  const std::string d = hazards::describe(h);
  ASSERT_EQ(h.size(), 3u) << d;
  EXPECT_NE(d.find("4: 1 nop(s): jal"), std::string::npos) << d;
  EXPECT_NE(d.find("10: 1 nop(s): ctc1"), std::string::npos) << d;
  EXPECT_NE(d.find("1c: 1 nop(s): jr"), std::string::npos) << d;
  // The same words with the slots filled by nops and two words after ctc1.
  const auto none = gnu_hazards("rules_ok", "-mips1",
                                "\t.set noreorder\n"
                                "\tjal 1f\n"
                                "\tnop\n"
                                "\tctc1 $9,$31\n"
                                "\tnop\n"
                                "\tnop\n"
                                "\tbc1t 1f\n"
                                "\tnop\n"
                                "1:\tjr $31\n"
                                "\tnop\n");
  EXPECT_TRUE(none.empty()) << hazards::describe(none);
}

TEST(HazardChecker, TransferInADelaySlot) {
  // A branch in a branch's slot, and one in the slot of jr.
  const auto h = gnu_hazards("transfer", "-mips1",
                             "\t.set noreorder\n"
                             "\tbgez $4,1f\n"
                             "\tbeq $8,$0,1f\n"
                             "\tnop\n"
                             "\taddiu $8,$8,-8\n"
                             "1:\tjr $31\n"
                             "\tj 1b\n"
                             "\tnop\n");
  const std::string d = hazards::describe(h);
  ASSERT_EQ(h.size(), 2u) << d;
  EXPECT_NE(d.find("4: 0 nop(s): bgez"), std::string::npos) << d;
  EXPECT_NE(d.find("14: 0 nop(s): jr"), std::string::npos) << d;
  EXPECT_NE(d.find("(a transfer in a delay slot)"), std::string::npos) << d;
}

// ---- The whole-program suite through GNU as ----

// The code generator's programs, printed as GNU source: assembled for MIPS I
// in reorder mode the checker finds nothing; for MIPS II, whose loads
// interlock, it finds the load-use pairs that MIPS I would need nops for.
TEST(HazardChecker, CodeGeneratorPrograms) {
  const char *src = std::getenv("MIPS_SRC_DIR");
  const char *bin = std::getenv("MIPS_BIN_DIR");
  ASSERT_TRUE(src && bin);
  const std::string dir = std::string(src) + "/codegen/tests/programs/";
  const std::string b = bin;
  for (const char *name : {"sort", "arrays", "strings", "cases", "sets"}) {
    const std::string n = name;
    int st = -1;
    const std::string out = oracle::run(
        b + "/testsupport/ucode/ucasm " + dir + n + ".u " + n + ".F && " + b + "/testsupport/symtab/mksymt " +
            dir + n + ".sym " + n + ".T && " + b + "/codegen/palvin -O2 -o " + n + ".G " + n + ".F && " + b +
            "/testsupport/binasm/binasm2gas " + n + ".G " + n + ".T > " + n + ".s && mips-linux-gnu-as -mips1 "
            "-mabi=32 -G 0 -o " + n + "1.o " + n + ".s && mips-linux-gnu-as -mips2 -mabi=32 -G 0 -o " + n +
            "2.o " + n + ".s 2>&1",
        &st);
    ASSERT_EQ(st, 0) << n << ": " << out;
    const auto l1 = hazards::listing(n + "1.o");
    ASSERT_GT(l1.size(), 10u) << n;
    const auto h1 = hazards::check(l1);
    EXPECT_TRUE(h1.empty()) << n << " -mips1\n" << hazards::describe(h1);
    const auto h2 = hazards::check(hazards::listing(n + "2.o"));
    bool load_use = false;
    for (const auto &h : h2) load_use |= h.text.find("lw\t") != std::string::npos;
    EXPECT_TRUE(load_use) << n << " -mips2\n" << hazards::describe(h2);
  }
}

// ---- Procedures built through the encoders ----

void end_block() {
  if (bbindex > 0 && reorderflag) {
    const bb_inst &r = pinstruction(bbindex);
    const bool prev_ok = bbindex == 1 || (!pinstruction(bbindex - 1).is_pseudo() &&
                                           !is_branch_or_jump(pinstruction(bbindex - 1).opcode));
    if (loadops.has(r.opcode) && prev_ok) emitnop(1);
  }
  bbindex = 0;
  init_inst_heap();
}

void slot_and_end() {
  emitnop(1);
  end_block();
}

void label(int32_t n) {
  end_block();
  fill_pseudo(24, n, 0, 0, nullptr, nullptr);
}

// int f(int *a, int n): the sum s and the sum of squares x of a[0..n-1];
// q = x / s, r = x % s; 1000 more when r < q fails (compared as floats);
// the result q + r.  g(int *a, int n) doubles each element in place with a
// post-incremented pointer.
const char *kReference =
    "int ref_f(int *a, int n) {\n"
    "  int s = 0, x = 0;\n"
    "  do { s += *a; x += *a * *a; ++a; } while (--n != 0);\n"
    "  int q = x / s, r = x % s;\n"
    "  if (!((float)r < (float)q)) q += 1000;\n"
    "  return q + r;\n"
    "}\n"
    "void ref_g(int *a, int n) { do { *a = *a + *a; ++a; } while (--n != 0); }\n";

void build_procedures(int32_t f, int32_t g) {
  const int32_t L1 = enterlabel(-1), L2 = enterlabel(-2), L3 = enterlabel(-3);
  fill_pseudo(24, 1, 0, 0, nullptr, nullptr);  // f:
  emitalu3(maddu, 2, 0, 0);
  emitalu3(maddu, 3, 0, 0);
  label(-1);
  emitloadstore(mlw, 8, 0, 4);
  emitalui(maddiu, 4, 4, 4);
  emitalu3(maddu, 2, 2, 8);
  emitalu3(mmult, 0, 8, 8);
  emitreg2(mmflo, 9, 64);
  emitalu3(maddu, 3, 3, 9);
  emitalui(maddiu, 5, 5, -1);
  emitbene(mbne, 5, 0, L1, 0);
  slot_and_end();
  emitalu3(mdiv, 0, 3, 2);
  emitreg2(mmflo, 10, 64);
  emitreg2(mmfhi, 11, 64);
  emitmvcoproc(mmtc1, 10, 32);
  emitmvcoproc(mmtc1, 11, 34);
  emitfpop(mcvt_s_w, 32, 32, 64);
  emitfpop(mcvt_s_w, 34, 34, 64);
  emitfpop(mc_lt_s, 64, 34, 32);
  emitbcond(mbc1t, 64, L2, 0);
  slot_and_end();
  emitalui(maddiu, 10, 10, 1000);
  label(-2);
  emitalu3(maddu, 2, 10, 11);
  emitreg2(mjr, 31, 64);
  slot_and_end();

  fill_pseudo(24, 2, 0, 0, nullptr, nullptr);  // g:
  label(-3);
  emitloadstore(mlw, 8, 0, 4);
  emitalui(maddiu, 4, 4, 4);
  emitalu3(maddu, 8, 8, 8);
  emitloadstore(msw, 8, -4, 4);
  emitalu3(maddu, 9, 5, 0);        // move $9, $5
  emitalui(maddiu, 5, 9, -1);
  emitbene(mbne, 5, 0, L3, 0);
  slot_and_end();
  emitreg2(mjr, 31, 64);
  slot_and_end();
  (void)f, (void)g;
}

void run_case(int level, bool branch_opt) {
  const std::string name = "p" + std::to_string(level) + (branch_opt ? "b" : "");
  reset_assembler();
  optflag = level;
  newreorg = false;
  reorderflag = true;
  st_cuinit();
  st_asinit("unit.s", 0);
  ASSERT_TRUE(prepare_gp_table());
  std::snprintf(outname, sizeof outname, "%s.o", name.c_str());
  std::remove(outname);
  init_inst_heap();
  const int32_t f = entersym(1, "f"), g = entersym(2, "g");
  for (int32_t s : {f, g}) {
    sym(s).kind = 'U';
    sym(s).external = true;
    sym(s).has_frame = true, sym(s).frame_size = 0, sym(s).frame_reg = 29, sym(s).return_reg = 31;
  }
  build_procedures(f, g);
  traverse_bb();
  flush_line_no();
  if (branch_opt) branchreorder();
  wrcoffobj();
  ASSERT_EQ(severity, kNoSeverity);

  const auto l = hazards::listing(outname, "-b ecoff-bigmips -m mips:3000");
  ASSERT_GT(l.size(), 20u);
  const auto h = hazards::check(l);
  std::string text;
  for (const auto &x : l) text += x.text + "\n";
  EXPECT_TRUE(h.empty()) << name << "\n" << hazards::describe(h) << text;

  {
    std::ofstream d(name + ".c");
    d << "#include <stdio.h>\n" << kReference
      << "extern int f(int *, int);\nextern void g(int *, int);\n"
         "int main(void) {\n"
         "  int a[6] = {3, 1, 4, 1, 5, 9}, b[6] = {3, 1, 4, 1, 5, 9};\n"
         "  int c[3] = {7, 2, 40}, e[3] = {7, 2, 40};\n"
         "  printf(\"%d %d %d %d\\n\", f(a, 6), ref_f(b, 6), f(c, 3), ref_f(e, 3));\n"
         "  g(a, 6); ref_g(b, 6);\n"
         "  for (int i = 0; i < 6; ++i) printf(\"%d %d\\n\", a[i], b[i]);\n"
         "  return 0;\n"
         "}\n";
  }
  // The driver prints each result beside the host's reference: the
  // expected file is the host's own run of the reference alone.
  {
    std::ofstream h(name + "_host.c");
    h << "#include <stdio.h>\n" << kReference
      << "int main(void) {\n"
         "  int b[6] = {3, 1, 4, 1, 5, 9}, e[3] = {7, 2, 40};\n"
         "  int r1 = ref_f(b, 6);\n"
         "  int b2[6] = {3, 1, 4, 1, 5, 9};\n"
         "  int r2 = ref_f(e, 3);\n"
         "  printf(\"%d %d %d %d\\n\", ref_f(b2, 6), r1, r2, r2);\n"
         "  int a[6] = {3, 1, 4, 1, 5, 9}; ref_g(a, 6);\n"
         "  for (int i = 0; i < 6; ++i) printf(\"%d %d\\n\", a[i], a[i]);\n"
         "  return 0;\n"
         "}\n";
  }
  int st = -1;
  oracle::run("gcc -o " + name + "_host " + name + "_host.c && ./" + name + "_host > " + name + ".txt", &st);
  ASSERT_EQ(st, 0);
  const char *src = std::getenv("MIPS_SRC_DIR");
  ASSERT_NE(src, nullptr);
  const std::string out = oracle::run("bash " + std::string(src) + "/testsupport/binasm/binasm_run.sh -k " +
                                          name + "_work " + outname + " " + name + ".c " + name + ".txt 2>&1",
                                      &st);
  EXPECT_EQ(st, 0) << name << "\n" << out << text;
}

TEST(ReorganizedProcedures, NoHazardAndSameResults) {
  for (int level : {0, 2})
    for (bool branch_opt : {false, true}) run_case(level, branch_opt);
}

TEST(ReorganizedProcedures, OptimisationChangesTheText) {
  // The levels differ in what they write: the rewrites and the slot fills
  // make the optimised text shorter.
  int32_t size[2];
  for (int i = 0; i < 2; ++i) {
    reset_assembler();
    optflag = i == 0 ? 0 : 2;
    newreorg = false;
    reorderflag = true;
    init_inst_heap();
    const int32_t f = entersym(1, "f"), g = entersym(2, "g");
    build_procedures(f, g);
    traverse_bb();
    if (i == 1) branchreorder();
    size[i] = seg_ic[0];
  }
  EXPECT_LT(size[1], size[0]);
}

}  // namespace
