// The code conversion's instruction classes and decoders over words that GNU as
// assembles, the template builder checked against GNU as and objdump, and the
// scratch-register search over small hand-made procedures.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "conv_decode.h"
#include "conv_live.h"
#include "conv_map.h"
#include "objfile.h"
#include "platform/mipsinsn.h"
#include "conv_asm.h"
#include "testsupport/oracle.h"
#include "tt.h"

namespace {

std::string tmpbase(const std::string &tag) {
  return ::testing::TempDir() + "conv_decode_" + tag;
}

std::vector<uint32_t> assemble(const std::vector<std::string> &lines, int isa, const std::string &) {
  return conv_assemble(lines, isa);
}

struct Row {
  int isa;
  const char *src;
  uint32_t cls;
  int rs, rt, rd;
};

constexpr uint32_t kBr2 = 0x40 | 0x80 | 0x800 | 0x4000 | 0x80000;
constexpr uint32_t kBr1 = 0x40 | 0x800 | 0x4000 | 0x80000;
constexpr uint32_t kAluI = 0x40 | 0x80 | 0x800 | 0x10000;
constexpr uint32_t kAluIU = 0x1 | 0x40 | 0x80 | 0x10000;
constexpr uint32_t kLd = 0x40 | 0x80 | 0x800 | 0x1000;
constexpr uint32_t kSt = 0x40 | 0x80 | 0x800 | 0x2000;
constexpr uint32_t kCLd = 0x40 | 0x800 | 0x1000 | 0x200000;
constexpr uint32_t kCSt = 0x40 | 0x800 | 0x2000;
constexpr uint32_t kShift = 0x20 | 0x80 | 0x100 | 0x20000;
constexpr uint32_t kAlu3 = 0x20 | 0x40 | 0x80 | 0x100 | 0x20000;
constexpr uint32_t kRsRt = 0x20 | 0x40 | 0x80;

// Expected classes as the instruction vocabulary gives them.
const Row kRows[] = {
    // Primary opcodes.
    {1, "j L0", 0x2 | 0x4000, -1, -1, -1},
    {1, "jal L0", 0x2 | 0x4000 | 0x100000, -1, -1, -1},
    {1, "beq $4,$5,L0", kBr2, 4, 5, -1},
    {1, "bne $6,$7,L0", kBr2, 6, 7, -1},
    {1, "blez $4,L0", kBr1, 4, -1, -1},
    {1, "bgtz $5,L0", kBr1, 5, -1, -1},
    {2, "beql $4,$5,L0", kBr2, 4, 5, -1},
    {2, "bnel $4,$5,L0", kBr2, 4, 5, -1},
    {2, "blezl $4,L0", kBr1, 4, -1, -1},
    {2, "bgtzl $4,L0", kBr1, 4, -1, -1},
    {1, "addi $2,$3,5", kAluI, 3, 2, -1},
    {1, "addiu $29,$29,-32", kAluIU, 29, 29, -1},
    {1, "slti $2,$3,-1", kAluI, 3, 2, -1},
    {1, "sltiu $2,$3,7", kAluIU, 3, 2, -1},
    {1, "andi $2,$3,0xff", kAluI, 3, 2, -1},
    {1, "ori $1,$1,0x5678", kAluI, 1, 1, -1},
    {1, "xori $2,$3,1", kAluI, 3, 2, -1},
    {1, "lui $28,0x1234", 0x1 | 0x80 | 0x10000, -1, 28, -1},
    {1, "lb $2,4($3)", kLd, 3, 2, -1},
    {1, "lh $2,4($3)", kLd, 3, 2, -1},
    {1, "lwl $2,4($3)", kLd, 3, 2, -1},
    {1, "lw $8,20($29)", kLd, 29, 8, -1},
    {1, "lbu $2,4($3)", kLd, 3, 2, -1},
    {1, "lhu $2,4($3)", kLd, 3, 2, -1},
    {1, "lwr $2,4($3)", kLd, 3, 2, -1},
    {3, "lwu $2,4($3)", kLd, 3, 2, -1},
    {2, "ll $2,4($3)", kLd, 3, 2, -1},
    {1, "sb $2,4($3)", kSt, 3, 2, -1},
    {1, "sh $2,4($3)", kSt, 3, 2, -1},
    {1, "swl $2,4($3)", kSt, 3, 2, -1},
    {1, "sw $31,28($29)", kSt, 29, 31, -1},
    {1, "swr $2,4($3)", kSt, 3, 2, -1},
    {3, "cache 1,4($3)", kSt, 3, 1, -1},
    {2, "sc $2,4($3)", kSt | 0x10000, 3, 2, -1},  // and writes whether it stored into rt
    {1, "lwc1 $f2,4($3)", kCLd, 3, -1, -1},
    {1, "lwc2 $2,4($3)", kCLd, 3, -1, -1},
    {1, "lwc3 $2,4($3)", kCLd, 3, -1, -1},
    {2, "ldc1 $f2,8($3)", kCLd, 3, -1, -1},
    {2, "ldc2 $2,8($3)", kCLd, 3, -1, -1},
    {1, ".word 0xdc620008", kCLd, 3, -1, -1},  // op 55
    {1, "swc1 $f2,4($3)", kCSt, 3, -1, -1},
    {1, "swc2 $2,4($3)", kCSt, 3, -1, -1},
    {1, "swc3 $2,4($3)", kCSt, 3, -1, -1},
    {2, "sdc1 $f2,8($3)", kCSt, 3, -1, -1},
    {2, "sdc2 $2,8($3)", kCSt, 3, -1, -1},
    {1, ".word 0xfc620008", kCSt, 3, -1, -1},  // op 63
    // Primary opcodes left unclassified.
    {3, "daddi $2,$3,4", 0, -1, -1, -1},
    {3, "daddiu $2,$3,4", 0, -1, -1, -1},
    {3, "ldl $2,4($3)", 0, -1, -1, -1},
    {3, "ldr $2,4($3)", 0, -1, -1, -1},
    {1, ".word 0x70621000", 0, -1, -1, -1},  // op 28
    {1, ".word 0x7c621000", 0, -1, -1, -1},  // op 31
    {3, "sdl $2,4($3)", 0, -1, -1, -1},
    {3, "sdr $2,4($3)", 0, -1, -1, -1},
    {3, "lld $2,4($3)", 0, -1, -1, -1},
    {3, "scd $2,4($3)", 0, -1, -1, -1},
    // SPECIAL.
    {1, "sll $2,$3,4", kShift, -1, 3, 2},
    {1, "srl $2,$3,4", kShift, -1, 3, 2},
    {1, "sra $2,$3,4", kShift, -1, 3, 2},
    {1, "sllv $2,$3,$4", kAlu3, 4, 3, 2},
    {1, "srlv $2,$3,$4", kAlu3, 4, 3, 2},
    {1, "srav $2,$3,$4", kAlu3, 4, 3, 2},
    {1, "jr $31", 0x20 | 0x40 | 0x4000, 31, -1, -1},
    {1, "jalr $8", 0x20 | 0x40 | 0x100 | 0x4000 | 0x20000 | 0x100000, 8, -1, 31},
    {1, "jalr $7,$25", 0x20 | 0x40 | 0x100 | 0x4000 | 0x20000 | 0x100000, 25, -1, 7},
    {1, "syscall", 0x8000, -1, -1, -1},
    {1, "break 7", 0x8000, -1, -1, -1},
    {1, ".word 0x0000000e", 0x8000, -1, -1, -1},  // funct 14
    {2, "sync", 0x20, -1, -1, -1},  // known, naming no register
    {1, "mfhi $9", 0x20 | 0x100 | 0x20000, -1, -1, 9},
    {1, "mflo $10", 0x20 | 0x100 | 0x20000, -1, -1, 10},
    {1, "mthi $11", 0x20 | 0x40, 11, -1, -1},
    {1, "mtlo $12", 0x20 | 0x40, 12, -1, -1},
    {1, "mult $4,$5", kRsRt, 4, 5, -1},
    {1, "multu $4,$5", kRsRt, 4, 5, -1},
    {1, "div $0,$4,$5", kRsRt, 4, 5, -1},
    {1, "divu $0,$4,$5", kRsRt, 4, 5, -1},
    {1, "add $2,$3,$4", kAlu3, 3, 4, 2},
    {1, "addu $15,$31,$0", kAlu3, 31, 0, 15},
    {1, "sub $2,$3,$4", kAlu3, 3, 4, 2},
    {1, "subu $29,$29,$1", kAlu3, 29, 1, 29},
    {1, "and $2,$3,$4", kAlu3, 3, 4, 2},
    {1, "or $2,$3,$4", kAlu3, 3, 4, 2},
    {1, "xor $2,$3,$4", kAlu3, 3, 4, 2},
    {1, "nor $2,$3,$4", kAlu3, 3, 4, 2},
    {1, "slt $2,$3,$4", kAlu3, 3, 4, 2},
    {1, "sltu $2,$3,$4", kAlu3, 3, 4, 2},
    {2, "tge $4,$5", kRsRt, 4, 5, -1},
    {2, "tgeu $4,$5", kRsRt, 4, 5, -1},
    {2, "tlt $4,$5", kRsRt, 4, 5, -1},
    {2, "tltu $4,$5", kRsRt, 4, 5, -1},
    {2, "teq $4,$5", kRsRt, 4, 5, -1},
    {2, "tne $4,$5", kRsRt, 4, 5, -1},
    // SPECIAL rows left at zero, and functs past the table.
    {4, "movf $2,$3,$fcc0", 0, -1, -1, -1},  // funct 1
    {1, ".word 0x00641005", 0, -1, -1, -1},  // funct 5
    {4, "movz $2,$3,$4", 0, -1, -1, -1},
    {4, "movn $2,$3,$4", 0, -1, -1, -1},
    {3, "dsllv $2,$3,$4", 0, -1, -1, -1},
    {3, "dmult $4,$5", 0, -1, -1, -1},
    {3, "dadd $2,$3,$4", 0, -1, -1, -1},
    {3, "dsubu $2,$3,$4", 0, -1, -1, -1},
    {1, ".word 0x00641035", 0, -1, -1, -1},  // funct 53
    {3, "dsll $2,$3,4", 0, -1, -1, -1},      // funct 56
    {3, "dsra32 $2,$3,4", 0, -1, -1, -1},    // funct 63
    // REGIMM.
    {1, "bltz $4,L0", kBr1, 4, -1, -1},
    {1, "bgez $4,L0", kBr1, 4, -1, -1},
    {2, "bltzl $4,L0", kBr1, 4, -1, -1},
    {2, "bgezl $4,L0", kBr1, 4, -1, -1},
    {1, "bltzal $4,L0", kBr1, 4, -1, -1},
    {1, "bgezal $4,L0", kBr1, 4, -1, -1},
    {2, "bltzall $4,L0", kBr1, 4, -1, -1},
    {2, "bgezall $4,L0", kBr1, 4, -1, -1},
    {2, "tgei $4,5", 0x40 | 0x800, 4, -1, -1},
    {2, "tgeiu $4,5", 0x40 | 0x800, 4, -1, -1},
    {2, "tlti $4,5", 0x40 | 0x800, 4, -1, -1},
    {2, "tltiu $4,5", 0x40 | 0x800, 4, -1, -1},
    {2, "teqi $4,5", 0x40 | 0x800, 4, -1, -1},
    {2, "tnei $4,5", 0x40 | 0x800, 4, -1, -1},
    {1, ".word 0x04840000", 0, -1, -1, -1},  // rt 4
    {1, ".word 0x048d0000", 0, -1, -1, -1},  // rt 13
    {1, ".word 0x04950000", 0, -1, -1, -1},  // rt 21: past the table
    // Coprocessors, by bits 24-21.
    {1, "mfc0 $2,$12", 0x80 | 0x10000, -1, 2, -1},
    {1, "mfc1 $3,$f4", 0x80 | 0x10000, -1, 3, -1},
    {1, "cfc1 $4,$31", 0x80 | 0x10000, -1, 4, -1},
    {1, "mtc0 $2,$12", 0x80, -1, 2, -1},
    {1, "mtc1 $5,$f4", 0x80, -1, 5, -1},
    {1, "ctc1 $6,$31", 0x80, -1, 6, -1},
    {1, "bc1f L0", 0x4000 | 0x80000, -1, -1, -1},
    {1, "bc1t L0", 0x4000 | 0x80000, -1, -1, -1},
    {1, "bc0f L0", 0x4000 | 0x80000, -1, -1, -1},
    {1, ".word 0x45800010", 0x4000 | 0x80000, -1, -1, -1},  // row 12
    {1, "add.s $f0,$f2,$f6", 0x80 | 0x10000, -1, 6, -1},    // fmt 16: the move-from row
    {1, "c.eq.s $f2,$f8", 0x80 | 0x10000, -1, 8, -1},
    {1, "add.d $f0,$f2,$f4", 0, -1, -1, -1},                // fmt 17: row 1
    {1, "cvt.s.w $f0,$f2", 0x80, -1, 0, -1},                // fmt 20: the move-to row
    {1, "tlbwi", 0x80 | 0x10000, -1, 0, -1},                // cop0 operation: row 0
    {3, "dmfc1 $2,$f4", 0, -1, -1, -1},
    {1, ".word 0x45a00000", 0, -1, -1, -1},  // bits 24-21 = 13: past the table
};

TEST(ConvDecode, ClassesAndFieldsOfAssembledWords) {
  std::map<int, std::vector<const Row *>> by_isa;
  for (const Row &r : kRows) by_isa[r.isa].push_back(&r);
  for (auto &[isa, rows] : by_isa) {
    std::vector<std::string> lines;
    for (const Row *r : rows) lines.push_back(r->src);
    std::vector<uint32_t> words = assemble(lines, isa, "classes" + std::to_string(isa));
    ASSERT_EQ(words.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      const Row &r = *rows[i];
      uint32_t w = words[i];
      SCOPED_TRACE(std::string(r.src) + " word " + std::to_string(w));
      EXPECT_EQ(inst_class(w), r.cls);
      int rs, rt, rd;
      which_regs(w, &rs, &rt, &rd);
      EXPECT_EQ(rs, r.rs);
      EXPECT_EQ(rt, r.rt);
      EXPECT_EQ(rd, r.rd);
      EXPECT_EQ(is_inst(w, 0xffffffffu), r.cls != 0);
      // The change record takes the same fields and the register mask.
      change_rec c{};
      c.cls = 0x55;
      c.regs = 0x77;
      setup_change_regs(w, &c);
      if (!r.cls) {
        EXPECT_EQ(c.cls, 0x55u);  // unclassified: left alone
        EXPECT_EQ(c.regs, 0x77u);
        continue;
      }
      EXPECT_EQ(c.cls, r.cls);
      uint32_t regs = 0;
      for (int f : {r.rs, r.rt, r.rd})
        if (f >= 0) regs |= 1u << f;
      EXPECT_EQ(c.regs, regs);
      if (r.rs >= 0) {
        EXPECT_EQ(int(chg_rs(&c)), r.rs);
      }
      if (r.rt >= 0) {
        EXPECT_EQ(int(chg_rt(&c)), r.rt);
      }
      if (r.rd >= 0) {
        EXPECT_EQ(int(chg_rd(&c)), r.rd);
      }
    }
  }
}

TEST(ConvDecode, EscapeTablesAndRowCounts) {
  EXPECT_EQ(escape(0x00000023).table, special_opcodes);
  EXPECT_EQ(escape(0x00000023).rows, 55);
  EXPECT_EQ(escape(0x04110000).table, bcond_opcodes);
  EXPECT_EQ(escape(0x04110000).index, 17);
  EXPECT_EQ(escape(0x46000000).table, cop_opcodes);  // cop1, fmt 16: row 0
  EXPECT_EQ(escape(0x46000000).index, 0);
  EXPECT_EQ(escape(0x4e000000).table, cop_opcodes);  // cop3
  EXPECT_EQ(escape(0x8c000000).table, opcodes);
  EXPECT_EQ(escape(0x8c000000).index, 35);
}

// The templates filled by make_inst give the words GNU as makes.
TEST(ConvDecode, MakeInstAgainstTheAssembler) {
  struct Case {
    const char *src;
    uint32_t tmpl, a, b, c;
  } cases[] = {
      {"addiu $29,$29,-48", _addiu, 29, 29, uint32_t(-48)},
      {"addiu $25,$8,0", _addiu, 8, 25, 0},
      {"lw $28,24($29)", _lw, 29, 28, 24},
      {"sw $28,44($29)", _sw, 29, 28, 44},
      {"lui $28,0x1234", _lui, 0, 28, 0x1234},
      {"ori $1,$1,0x8765", _ori, 1, 1, 0x8765},
      {"addu $15,$31,$0", _addu, 31, 0, 15},
      {"subu $29,$29,$1", _subu, 29, 1, 29},
      {"jr $31", _jr, 31, 0, 0},
      {"jalr $31,$25", _jalr, 25, 0, 31},
      {"j 0x400", _j, 0x100, 0, 0},
      {"jal 0x800", _jal, 0x200, 0, 0},
      {"beq $0,$0,.+12", _b, 0, 0, 2},
  };
  std::vector<std::string> lines;
  for (auto &c : cases) lines.push_back(c.src);
  std::vector<uint32_t> words = assemble(lines, 1, "make");
  ASSERT_EQ(words.size(), std::size(cases));
  for (size_t i = 0; i < words.size(); ++i)
    EXPECT_EQ(make_inst(cases[i].tmpl, cases[i].a, cases[i].b, cases[i].c), words[i]) << cases[i].src;
  EXPECT_EQ(make_inst(_nop, 0, 0, 0), 0u);
  uint32_t dest = 0xdeadbeef;
  make_inst(&dest, 0x0000000f, 3, 4, 5);  // sync: no field to fill, written as it stands
  EXPECT_EQ(dest, 0x0000000fu);
}

// _bal with c = 1 is bgezal $0 over its delay slot: objdump shows bal to the
// word after the slot.
TEST(ConvDecode, BalTemplateBranchesPastItsDelaySlot) {
  uint32_t w = make_inst(_bal, 0, 0, 1);
  bool ok = false;
  auto out = oracle::objdump_of(tmpbase("bal"), oracle::words_body({0x27bdfff0, w, 0x27bd0010}), 1,
                                true, false, ok);
  ASSERT_TRUE(ok);
  ASSERT_GE(out.size(), 3u);
  EXPECT_EQ(out[1].text, "bal\t0xc");
  EXPECT_EQ(mips::rs(w), 0u);
  EXPECT_EQ(mips::rt(w), 17u);  // bgezal
}

TEST(ConvDecode, SetsOnlySetsAndUses) {
  std::vector<uint32_t> w = assemble(
      {"lw $2,4($3)", "addu $2,$2,$3", "jalr $8", "lwc1 $f2,4($3)", "sw $2,4($3)", "mfc1 $5,$f6",
       "sll $4,$4,2", "lui $6,1"},
      1, "sets");
  ASSERT_EQ(w.size(), 8u);
  struct Q {
    int i, reg, sets, only, uses;
  } qs[] = {
      {0, 2, 1, 1, 1}, {0, 3, 0, 0, 1},  // lw: writes rt, reads rs
      {1, 2, 1, 0, 1}, {1, 3, 0, 0, 1},  // addu $2,$2,$3: reads $2 too
      {2, 31, 1, 1, 1}, {2, 8, 0, 0, 1},  // jalr writes $31 by rd
      {3, 2, 0, 0, 0},  // lwc1: $f2 is no general register
      {4, 2, 0, 0, 1},  // sw writes nothing
      {5, 5, 1, 1, 1},  // mfc1 writes rt
      {6, 4, 1, 0, 1},  // sll $4,$4: reads and writes
      {7, 6, 1, 1, 1}, {7, 0, 0, 0, 0},
  };
  for (auto &q : qs) {
    SCOPED_TRACE("word " + std::to_string(q.i) + " reg " + std::to_string(q.reg));
    change_rec c{};
    setup_change_regs(w[q.i], &c);
    EXPECT_EQ(sets_reg(w[q.i], nullptr, q.reg, false), q.sets);
    EXPECT_EQ(sets_reg(0, &c, q.reg, true), q.sets);
    EXPECT_EQ(only_sets_reg(w[q.i], nullptr, q.reg, false), q.only);
    EXPECT_EQ(only_sets_reg(0, &c, q.reg, true), q.only);
    EXPECT_EQ(uses_reg(w[q.i], nullptr, q.reg, false), q.uses);
    EXPECT_EQ(uses_reg(0, &c, q.reg, true), q.uses);
  }
  EXPECT_EQ(op_is_load(w[0]), 1);
  EXPECT_EQ(op_is_load(w[3]), 0);  // coprocessor load
  EXPECT_EQ(op_is_load(w[4]), 0);
}

// A small procedure in a text section at input address 0, with its change
// records filled as instruction processing fills them.
struct Proc : ::testing::Test {
  obj_file o{};
  scnhdr hdr{};
  conv_section s{};
  std::vector<unsigned char> bytes;

  void SetUp() override {
    fresh();
    reset_conversion();
    reset_find_reg();
    cur_obj = &o;
    o.name = const_cast<char *>("t.o");
  }
  void TearDown() override {
    release_conv_section(&s);
    std::free(o.proc_table);
    reset_conversion();
    cur_obj = nullptr;
  }
  proc_entry *load(const std::vector<std::string> &lines, const std::string &tag) {
    std::vector<uint32_t> w = assemble(lines, 1, tag);
    bytes.assign(4 * w.size(), 0);
    for (size_t i = 0; i < w.size(); ++i) plat::pb32(&bytes[4 * i], w[i]);
    hdr.s_size = int32_t(bytes.size());
    s.p_scnhdr = &hdr;
    s.raw = bytes.data();
    s.type = R_SN_TEXT;
    setup_conv_section(&s);
    start_proc_table(&o);
    proc_entry *p = new_proc(&o);
    p->scn = &s;
    p->first = 0;
    p->frame_reg = 29;
    p->ra_inst = -1;
    for (int i = 0; i < int(w.size()); ++i) {
      if (!w[i]) continue;
      setup_change_regs(w[i], &s.change[i]);
      p->regs_used |= s.change[i].regs;
    }
    return p;
  }
};

// After a call ends a block, t6, t7 and t8 are free in the next block only
// when that block does not name them (or writes them before reading).
TEST_F(Proc, TemporariesFreeAfterACallOnlyWhenUnnamed) {
  proc_entry *p = load({"addu $2,$4,$5", "jal L0", "addu $4,$5,$6", "addu $14,$4,$5",
                        "addu $2,$4,$5", "addu $24,$4,$5", "sw $24,0($4)", "jr $31",
                        "addu $2,$4,$14"},
                       "tmpafter");
  uint32_t dead, used;
  register_usage(&s, 4, p, &dead, &used);
  EXPECT_FALSE(dead & (1u << T6)) << "named earlier in the block";
  EXPECT_TRUE(dead & (1u << T7)) << "not named in the block";
  EXPECT_TRUE(dead & (1u << T8)) << "written before it is read";
  EXPECT_TRUE(dead & (1u << AT));
  EXPECT_TRUE(dead & (1u << 2));  // written before read from here on
  EXPECT_FALSE(dead & 1u);
  // The delay slot of jr ends the block: its read of t6 counts as used.
  EXPECT_EQ(used, (1u << 2) | (1u << 4) | (1u << 5) | (1u << T6) | (1u << T8) | (1u << 31));
  // The delay slot of jr belongs to the block of jr.
  register_usage(&s, 8, p, &dead, &used);
  EXPECT_EQ(used, (1u << 2) | (1u << 4) | (1u << T6));
  EXPECT_FALSE(dead & (1u << T6));
  EXPECT_TRUE(dead & (1u << 2));

  // The first block ends in the jal: the temporaries it lacks are free.
  register_usage(&s, 0, p, &dead, &used);
  EXPECT_TRUE(dead & (1u << T6));
  EXPECT_TRUE(dead & (1u << T7));
}

TEST_F(Proc, NoCallNoFreeTemporaries) {
  proc_entry *p = load({"addu $2,$4,$5", "addu $3,$4,$5", "jr $31", "addu $2,$4,$5"}, "nocall");
  uint32_t dead, used;
  register_usage(&s, 1, p, &dead, &used);
  EXPECT_EQ(dead & ((1u << T6) | (1u << T7) | (1u << T8)), 0u);
  EXPECT_EQ(dead, (1u << AT) | (1u << 2) | (1u << 3));  // $2: written in the delay slot
}

// An instruction at the procedure's start that names sp counts as after a
// call (the caller's temporaries are spent).
TEST_F(Proc, ProcedureStartNamingSpCountsAsAfterCall) {
  proc_entry *p = load({"addiu $29,$29,-32", "addu $2,$4,$5", "jr $31", "nop"}, "spstart");
  uint32_t dead, used;
  register_usage(&s, 1, p, &dead, &used);
  EXPECT_EQ(dead & ((1u << T6) | (1u << T7) | (1u << T8)), (1u << T6) | (1u << T7) | (1u << T8));
}

TEST_F(Proc, ReadingATemporarySpentByACallStops) {
  proc_entry *p = load({"jal L0", "nop", "addu $2,$4,$5", "addu $3,$15,$4", "jr $31", "nop"}, "spent");
  uint32_t dead, used;
  std::string err;
  ::testing::internal::CaptureStderr();
  int st = exit_status([&] { register_usage(&s, 2, p, &dead, &used); });
  err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(st, 1);
  EXPECT_NE(err.find("assertion failed: dead & (1<<T7) at conv_decode.cpp line "), std::string::npos)
      << err;
}

// A section ending without a branch ends the block at its last word; that
// end does not count as a call.
TEST_F(Proc, BlockEndsAtTheSectionEnd) {
  proc_entry *p = load({"addu $2,$4,$5", "addu $3,$4,$5"}, "secend");
  uint32_t dead, used;
  register_usage(&s, 0, p, &dead, &used);
  EXPECT_EQ(used, (1u << 2) | (1u << 3) | (1u << 4) | (1u << 5));
  EXPECT_EQ(dead, (1u << AT) | (1u << 2) | (1u << 3));
}

TEST_F(Proc, FindRegTurnsRoundTheCandidates) {
  proc_entry *p = load({"addiu $29,$29,-32", "sw $31,28($29)", "addu $2,$4,$5", "addu $3,$4,$5",
                        "lw $31,28($29)", "jr $31", "addiu $29,$29,32"},
                       "findreg");
  p->ra_state = RA_SAVED;
  p->ra_inst = 1;
  p->ra_offset = 28;
  // At word 2 the code no longer needs at (no value of gcc's lives there),
  // $2 and $3 (written before they are read) nor $31 (reloaded before the
  // return).  t6-t9 are not free although the procedure never names them:
  // it leaves them alone, so a caller that saw its code keeps values there
  // across its calls (gcc's -fipa-ra).
  std::vector<int> got;
  for (int k = 0; k < 9; ++k) got.push_back(find_reg(&s, 2, 0));
  std::vector<int> want = {1, 2, 3, 31, 1, 2, 3, 31, 1};
  EXPECT_EQ(got, want);
  uint32_t some = (1u << 1) | (1u << 2) | (1u << 3);
  EXPECT_EQ(find_reg(&s, 2, some), 31);
  EXPECT_EQ(find_reg(&s, 2, some | (1u << 31)), -1);
  // Word 3 still needs $4 and $5; $2 is a return value from there on.
  EXPECT_EQ(find_reg(&s, 3, (1u << 1) | (1u << 3)), 31);
}

// What a call leaves: the temporaries a call may change are free before it
// unless the code reads them first; ra is free until the call's own delay
// slot, where the callee needs it to return.
TEST_F(Proc, FindRegOffersWhatTheCodeNoLongerNeeds) {
  load({"addiu $29,$29,-32", "sw $31,28($29)", "addu $2,$4,$5", "jal L0", "addu $8,$4,$5",
        "addu $9,$8,$1", "lw $31,28($29)", "jr $31", "addiu $29,$29,32"},
       "findra");
  // At word 2: $8 is written in the delay slot before it is read; $1 is read
  // after the call; ra is written by the call itself.
  const uint32_t all_but = ~((1u << 8) | (1u << 31));
  EXPECT_EQ(find_reg(&s, 2, all_but | (1u << 8)), 31);
  EXPECT_EQ(find_reg(&s, 2, all_but | (1u << 31)), 8);
  EXPECT_EQ(find_reg(&s, 2, ~(1u << 1)), -1) << "at is read after the call";
  // In the call's delay slot ra belongs to the callee.
  EXPECT_EQ(find_reg(&s, 4, ~(1u << 31)), -1);
  // After the call (word 5) t1 ($9) is written before it is read.
  EXPECT_EQ(find_reg(&s, 5, ~(1u << 9)), 9);
}

// At a return, the registers the procedure never writes stay needed: a
// caller compiled with -fipa-ra may keep its values there (t9 and the
// temporaries included) across the call; what the procedure writes is
// needed only where its own code reads it.
TEST_F(Proc, ARegisterTheProcedureLeavesAloneIsNeededAtItsReturn) {
  load({"addu $2,$4,$5", "addu $8,$4,$5", "jr $31", "addu $3,$8,$2"}, "exitlive");
  reset_liveness();
  const uint32_t at0 = live_before(&s, 0), at2 = live_before(&s, 2);
  for (int r : {4, 5, 9, 25, 31, 16}) EXPECT_TRUE(at0 & (1u << r)) << "register " << r;
  for (int r : {2, 3, 8, 1}) EXPECT_FALSE(at0 & (1u << r)) << "register " << r;
  EXPECT_TRUE(at2 & (1u << 8)) << "read in the return's delay slot";
  EXPECT_TRUE(at2 & (1u << 25));
  // find_reg offers none of the needed ones before the first word.
  EXPECT_EQ(find_reg(&s, 0, ~(1u << 25)), -1) << "t9 is needed at the return";
  EXPECT_EQ(find_reg(&s, 0, ~(1u << 8)), 8);
}

// The general registers each instruction reads and writes as the machine
// runs it.  A coprocessor's operations have their own register fields
// where a general instruction's rt would be: div.s $f4,$f4,$f2 names $f2
// there, not v0.
TEST(ConvDecode, GeneralRegistersReadAndWritten) {
  const std::vector<std::string> lines = {
      "div.s $f4,$f4,$f2", "c.lt.s $f0,$f4", "mul.d $f0,$f2,$f8", "cvt.s.w $f2,$f6", "mfc1 $5,$f6",
      "cfc1 $6,$31", "mtc1 $7,$f2", "ctc1 $8,$31", "bc1t L0", "lwc1 $f2,8($9)", "swc1 $f2,8($10)",
      "lwl $11,0($12)", "sw $13,4($14)", "jal L0", "bgezal $15,L0", "jalr $16", "syscall",
      "mfhi $17", "addu $18,$19,$20", "lui $21,1", "jr $31"};
  std::vector<uint32_t> w = assemble(lines, 1, "gpr");
  ASSERT_EQ(w.size(), lines.size());
  auto b = [](std::initializer_list<int> rs) {
    uint32_t m = 0;
    for (int r : rs) m |= 1u << r;
    return m;
  };
  struct Q {
    uint32_t use, def;
  } want[] = {
      {0, 0}, {0, 0}, {0, 0}, {0, 0},      // float operations and conversions
      {0, b({5})}, {0, b({6})},            // mfc1, cfc1 write rt
      {b({7}), 0}, {b({8}), 0},            // mtc1, ctc1 read it
      {0, 0},                              // bc1t
      {b({9}), 0}, {b({10}), 0},           // a coprocessor's load and store: the base only
      {b({11, 12}), b({11})},              // lwl merges into rt
      {b({13, 14}), 0},                    // sw
      {0, b({31})}, {b({15}), b({31})},    // jal, bgezal
      {b({16}), b({31})},                  // jalr: rd 31
      {b({2, 4, 5, 6, 7}), 0},             // syscall: its number and arguments
      {0, b({17})}, {b({19, 20}), b({18})}, {0, b({21})}, {b({31}), 0},
  };
  for (size_t k = 0; k < lines.size(); ++k) {
    uint32_t use = 99, def = 99;
    gpr_effects(w[k], &use, &def);
    EXPECT_EQ(use, want[k].use) << lines[k];
    EXPECT_EQ(def, want[k].def) << lines[k];
  }
}

// A float operation between the copy of the struct-return address into v0
// and the stores through it leaves v0 needed: v0 is no scratch register
// there, though the operation's field reads 2.
TEST_F(Proc, AFloatOperationLeavesTheRegisterOfItsFieldNeeded) {
  load({"move $2,$4", "div.s $f4,$f4,$f2", "c.lt.s $f0,$f2", "addiu $8,$0,1", "sw $8,0($2)", "jr $31",
        "swc1 $f4,4($2)"},
       "sretfp");
  reset_liveness();
  for (int i = 1; i <= 4; ++i) EXPECT_TRUE(live_before(&s, i) & (1u << 2)) << "word " << i;
  EXPECT_EQ(find_reg(&s, 1, ~((1u << 2) | (1u << 8))), 8);
  EXPECT_EQ(find_reg(&s, 1, ~(1u << 2)), -1);
}

// A call of a procedure that does not return, the last words of the
// section (its zero words to the end): nothing after it is needed, so the
// way to it leaves registers free.  Its callee still reads the arguments.
TEST_F(Proc, ACallIntoTheSectionsLastZeroWordsDoesNotReturn) {
  load({"sltiu $2,$4,6", "beqz $2,1f", "lui $2,0", "lw $2,0($2)", "jr $31", "sw $2,0($5)",
        "1: addiu $29,$29,-24", "sw $31,20($29)", "jal L0", "nop", "nop", "nop"},
       "noreturn");
  reset_liveness();
  // At the high half in the delay slot: t0 is free (the call, of a
  // procedure found through no relocation, may change it, so no caller
  // keeps a value there); v0 is written before it is read; v1 may be a
  // result at the return.
  const uint32_t at = live_before(&s, 2) | live_before(&s, 1);
  EXPECT_FALSE(at & (1u << 8));
  EXPECT_FALSE(live_before(&s, 2) & (1u << 2));
  EXPECT_TRUE(at & (1u << 3));
  EXPECT_TRUE(at & (1u << 4)) << "the callee's argument";
  EXPECT_TRUE(at & (1u << 5)) << "read on the other way";
  EXPECT_TRUE(at & (1u << 31));
  EXPECT_EQ(find_reg(&s, 2, ~(1u << 8)), 8);
}

// A word that a branch reaches in another branch's delay slot runs on into
// the word after it when entered that way.  (The flow keeps one set per
// word, so the way through the other branch needs that word's registers
// too.)
TEST_F(Proc, ADelaySlotEnteredByABranchRunsOn) {
  load({"beq $4,$0,2f", "nop", "b 3f", "2: addu $2,$4,$5", "addu $2,$2,$8", "3: jr $31", "addu $8,$0,$0"},
       "slotentry");
  reset_liveness();
  EXPECT_TRUE(live_before(&s, 0) & (1u << 8)) << "read after the slot on the way through it";
  EXPECT_TRUE(live_before(&s, 3) & (1u << 8));
  EXPECT_FALSE(live_before(&s, 5) & (1u << 8)) << "written in the return's delay slot";
}

// The flow takes words whose successors changed, not sweeps: a chain of
// backward branches, each needing the next word's registers, costs a few
// looks per word, where sweeps until nothing changes took one sweep per
// hop.  The registers the chain's head reads are needed all along it.
TEST_F(Proc, LivenessCostsAFewLooksPerWordOnAChainOfBackwardBranches) {
  const int m = 3000;
  std::vector<std::string> lines = {"addiu $29,$29,-32", "sw $31,28($29)", "jal L0", "nop", "c0: addu $2,$4,$5"};
  for (int k = 1; k <= m; ++k) {
    char line[48];
    std::snprintf(line, sizeof line, "c%d: beq $6,$0,c%d", k, k - 1);
    lines.push_back(line);
    lines.push_back("nop");
  }
  for (const char *l : {"lw $31,28($29)", "addiu $29,$29,32", "jr $31", "nop"}) lines.push_back(l);
  load(lines, "chain");
  reset_liveness();
  const int n = int(lines.size());
  const uint32_t last = live_before(&s, n - 6);
  EXPECT_EQ(last & ((1u << 4) | (1u << 5) | (1u << 6)), (1u << 4) | (1u << 5) | (1u << 6));
  EXPECT_FALSE(last & (1u << 8)) << "named nowhere, and a call may change it";
  EXPECT_LT(liveness_steps(), 8L * n);
}


// Words that come to read other registers (the frame's values taken through
// a free register) leave the sets a computation from scratch gives: at the
// words before them, on the loop's way back, where a read goes away, and
// nowhere the change does not reach.  A word that writes another register
// is worked out from scratch.
TEST_F(Proc, ChangedReadsGiveTheSetsOfAComputationFromScratch) {
  const std::vector<std::string> lines = {
      "addiu $29,$29,-32", "sw $31,28($29)", "1: addu $2,$29,$4", "lw $3,0($2)",      "bne $5,$29,1b",
      "addiu $4,$4,1",     "2: addu $6,$3,$8", "beq $6,$0,2b",    "addiu $6,$6,-1",   "addu $8,$0,$0",
      "lw $31,28($29)",    "addiu $29,$29,32", "jr $31",          "nop"};
  struct Case {
    const char *what;
    std::vector<std::pair<int, std::string>> words;
    int set_at = -1;  // a word put before this one sets a2 from sp
  };
  const Case cases[] = {
      {"a read of sp through a2", {{2, "1: addu $2,$6,$4"}}},
      {"a branch comparing a2", {{4, "bne $5,$6,1b"}, {2, "1: addu $2,$29,$6"}}},
      {"a read that goes away", {{6, "2: addu $6,$3,$0"}}},
      {"a word that writes another register", {{6, "2: addu $7,$3,$8"}}},
      {"a2 set from sp right before its read", {{2, "1: addu $2,$6,$4"}}, 2},
  };
  for (const Case &c : cases) {
    load(lines, "changed");
    reset_liveness();
    const int n = int(lines.size());
    std::vector<uint32_t> before(size_t(n) + 1), kept(size_t(n) + 1);
    for (int i = 0; i <= n; ++i) before[size_t(i)] = live_before(&s, i);
    std::vector<std::string> changed = lines;
    for (const auto &[i, text] : c.words) changed[size_t(i)] = text;
    const std::vector<uint32_t> w = assemble(changed, 1, "changed2");
    for (const auto &[i, text] : c.words) put_inst(&s, i, w[size_t(i)]);
    if (c.set_at >= 0) liveness_set_before(&s, c.set_at, 29, 6);
    liveness_words_changed(&s);
    for (int i = 0; i <= n; ++i) kept[size_t(i)] = live_before(&s, i);
    if (c.set_at < 0) {
      EXPECT_NE(kept, before) << c.what << ": the change shows in the sets";
    } else {
      // Set from sp right before its read, a2 is needed nowhere it was
      // not: the sets are those of the word reading sp.
      EXPECT_EQ(kept, before) << c.what;
    }
    // A computation from scratch, told the same of the word put before,
    // gives the same sets.
    reset_liveness();
    if (c.set_at >= 0) liveness_set_before(&s, c.set_at, 29, 6);
    for (int i = 0; i <= n; ++i) EXPECT_EQ(kept[size_t(i)], live_before(&s, i)) << c.what << ", word " << i;
    TearDown();
    s = conv_section{};
    o = obj_file{};
    SetUp();
  }
}

}  // namespace

// What the conversion makes of words past MIPS I (GNU as's words): the
// atomics' ll, sc and sync and the branch-likely forms that do not link are
// taken, every other word of a later level is not, MIPS I's own are.
TEST(ConvDecode, WordKindsPastMipsOne) {
  const std::pair<const char *, int> cases[] = {
      {"ll $2,4($3)", WORD_LL},          {"sc $2,4($3)", WORD_SC},
      {"sync", WORD_SYNC},               {"beql $4,$5,L0", WORD_LIKELY},
      {"bnel $4,$5,L0", WORD_LIKELY},    {"blezl $4,L0", WORD_LIKELY},
      {"bgtzl $4,L0", WORD_LIKELY},      {"bltzl $4,L0", WORD_LIKELY},
      {"bgezl $4,L0", WORD_LIKELY},      {"bc1fl L0", WORD_LIKELY},
      {"bc1tl L0", WORD_LIKELY},         {"bltzall $4,L0", WORD_UNKNOWN},
      {"bgezall $4,L0", WORD_UNKNOWN},   {"bc1tl $fcc2,L0", WORD_UNKNOWN},
      {"movn $2,$3,$4", WORD_UNKNOWN},   {"movz $2,$3,$4", WORD_UNKNOWN},
      {"teq $4,$5", WORD_UNKNOWN},       {"tnei $4,3", WORD_UNKNOWN},
      {"lwu $2,0($4)", WORD_UNKNOWN},    {"ldc1 $f2,8($3)", WORD_UNKNOWN},
      {"sdc1 $f2,8($3)", WORD_UNKNOWN},  {"sqrt.s $f0,$f2", WORD_UNKNOWN},
      {"round.w.d $f0,$f2", WORD_UNKNOWN}, {"movz.s $f0,$f2,$4", WORD_UNKNOWN},
      {"madd.s $f0,$f2,$f4,$f6", WORD_UNKNOWN}, {"pref 0,0($4)", WORD_UNKNOWN},
      {"dsll $2,$3,4", WORD_UNKNOWN},    {"lw $2,4($3)", WORD_MIPS1},
      {"lwc1 $f2,4($3)", WORD_MIPS1},    {"add.d $f0,$f2,$f4", WORD_MIPS1},
      {"c.lt.d $f2,$f4", WORD_MIPS1},    {"bc1t L0", WORD_MIPS1},
      {"syscall", WORD_MIPS1},           {"mfc1 $3,$f4", WORD_MIPS1},
  };
  std::vector<std::string> lines;
  for (const auto &c : cases) lines.push_back(c.first);
  const std::vector<uint32_t> w = assemble(lines, 4, "kinds");
  ASSERT_EQ(w.size(), std::size(cases));
  for (size_t i = 0; i < w.size(); ++i) EXPECT_EQ(word_kind(w[i]), cases[i].second) << cases[i].first;
}

// The branch a branch-likely's way that does not branch takes: GNU as's
// word of the opposite condition, the registers kept, the offset 0.
TEST(ConvDecode, OppositeOfEachBranchLikely) {
  const std::pair<const char *, const char *> cases[] = {
      {"beql $4,$5,L0", "bne $4,$5,L0"}, {"bnel $6,$7,L0", "beq $6,$7,L0"}, {"blezl $8,L0", "bgtz $8,L0"},
      {"bgtzl $9,L0", "blez $9,L0"},     {"bltzl $10,L0", "bgez $10,L0"},   {"bgezl $11,L0", "bltz $11,L0"},
      {"bc1fl L0", "bc1t L0"},           {"bc1tl L0", "bc1f L0"},
  };
  std::vector<std::string> lines;
  for (const auto &c : cases) lines.push_back(c.first), lines.push_back(c.second);
  const std::vector<uint32_t> w = assemble(lines, 2, "opposite");
  ASSERT_EQ(w.size(), 2 * std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(opposite_of_likely(w[2 * i]), w[2 * i + 1] & ~0xffffu) << cases[i].first;
}
