// The instruction rows (source | word | text) against GNU as and objdump,
// the disassembler's calling forms, the mnemonic tables and need_nop.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "testsupport/oracle.h"
#include "platform/disasm.h"
#include "platform/mipsinsn.h"

namespace {

using namespace mips;

std::string trim(const std::string &s) {
  size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

struct Row {
  std::string source, text;
  uint32_t word;
};

std::vector<Row> read_rows() {
  std::vector<Row> rows;
  std::ifstream in(DISASM_TEST_DIR "/insn_rows.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    size_t a = line.find('|'), b = line.find('|', a + 1);
    if (a == std::string::npos || b == std::string::npos) continue;
    Row r;
    r.source = trim(line.substr(0, a));
    r.word = uint32_t(std::stoul(trim(line.substr(a + 1, b - a - 1)), nullptr, 16));
    r.text = trim(line.substr(b + 1));
    size_t sp = r.text.find(' ');
    if (sp != std::string::npos) r.text[sp] = '\t';
    rows.push_back(r);
  }
  return rows;
}

// Replaces "{.+n}" / "{.-n}" with the absolute target as listings print it.
std::string at_address(std::string text, uint32_t address) {
  size_t p = text.find("{.");
  if (p == std::string::npos) return text;
  size_t e = text.find('}', p);
  long delta = std::stol(text.substr(p + 2, e - p - 2));
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%x", unsigned(address + uint32_t(delta)));
  return text.substr(0, p) + buf + text.substr(e + 1);
}

TEST(InsnRows, AssembleDecodeAndObjdumpAgree) {
  std::vector<Row> rows = read_rows();
  ASSERT_GT(rows.size(), 50u);
  std::string body = "\t.set gp=64\n";  // doubleword rows are instructions, not macros
  for (const Row &r : rows) body += "\t" + r.source + "\n";
  bool ok = false;
  auto lines = oracle::objdump_of("rows", body, 4, false, false, ok);
  ASSERT_TRUE(ok);
  ASSERT_GE(lines.size(), rows.size());
  char text[kInsnTextMax];
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row &r = rows[i];
    const std::string want = at_address(r.text, lines[i].address);
    EXPECT_EQ(lines[i].word, r.word) << r.source << ": the assembler's encoding";
    format_insn(text, r.word, lines[i].address, kMaxIsa, kGprNames, nullptr, true);
    EXPECT_EQ(std::string(text), want) << r.source;
    EXPECT_EQ(lines[i].text, want) << r.source << ": objdump";
    const Insn *in = decode(r.word);
    ASSERT_NE(in, nullptr) << r.source;
    EXPECT_EQ(r.word & in->mask, in->match) << r.source;
  }
}

TEST(Disasm, LineFormsOfBothCallers) {
  char buf[DIS_LINE_MAX];
  // The profilers' form: address and word formats, default names.
  dis_init("%06x ", "%08x\t", nullptr, 1);
  EXPECT_EQ(disasm(buf, 0x400010, 0x27bdffe8, nullptr, nullptr, nullptr), 4);
  EXPECT_STREQ(buf, "400010 27bdffe8\taddiu\tsp,sp,-24");
  // The assembler listing's form: a prefix text instead of an address, no
  // word format, a register-name table.
  dis_init("\t\t", nullptr, dis_reg_names[DIS_REG_NUMERIC], 1);
  disasm(buf, 8, 0x27bdffe8, nullptr, nullptr, nullptr);
  EXPECT_STREQ(buf, "\t\t27bdffe8\taddiu\t$29,$29,-24");
  dis_init(nullptr, nullptr, nullptr, 1);
  disasm(buf, 8, 0x1000ffff, nullptr, nullptr, nullptr);
  EXPECT_STREQ(buf, "       8:\t1000ffff\tb\t0x8");
  // Without targets a branch shows its offset field.
  dis_init("", "", nullptr, 0);
  disasm(buf, 0x100, 0x1000ffff, nullptr, nullptr, nullptr);
  EXPECT_STREQ(buf, "b\t0xffff");
  disasm(buf, 0x100, 0x0c000040, nullptr, nullptr, nullptr);
  EXPECT_STREQ(buf, "jal\t0x40");
  dis_init(nullptr, nullptr, nullptr, 1);
}

TEST(Disasm, FormatsCannotReachBeyondTheLine) {
  char buf[DIS_LINE_MAX + 16];
  std::memset(buf, 'Z', sizeof buf);
  // Conversions other than one integer print as text; widths are clamped.
  dis_init("%s%n%p %x %x", "%999999d|", nullptr, 1);
  disasm(buf, 0x400010, 0x27bdffe8, nullptr, nullptr, nullptr);
  std::string s(buf);
  EXPECT_EQ(s.substr(0, 16), "%s%n%p 400010 %x");
  EXPECT_LT(s.size(), DIS_LINE_MAX);
  EXPECT_NE(s.find(std::string(55, ' ') + "666763240|addiu\tsp,sp,-24"), std::string::npos) << s;
  // A very long prefix is cut; the instruction text keeps its room.
  std::string big(1000, 'A');
  dis_init(big.c_str(), big.c_str(), nullptr, 1);
  disasm(buf, 0, 0x27bdffe8, nullptr, nullptr, nullptr);
  s = buf;
  EXPECT_LT(s.size(), DIS_LINE_MAX);
  EXPECT_EQ(s.substr(s.size() - 15), "addiu\tsp,sp,-24");
  EXPECT_EQ(buf[DIS_LINE_MAX], 'Z');
  dis_init(nullptr, nullptr, nullptr, 1);
}

TEST(Disasm, Descriptions) {
  int mask = 0, value = 0, base = 0;
  disasm(nullptr, 0, 0x8fc2fffc, &mask, &value, &base);  // lw v0,-4(s8)
  EXPECT_EQ(mask, 1 << 30);
  EXPECT_EQ(value, -4);
  EXPECT_EQ(base, 30);
  disasm(nullptr, 0x100, 0x10850002, &mask, &value, &base);  // beq a0,a1,0x10c
  EXPECT_EQ(mask, (1 << 4) | (1 << 5));
  EXPECT_EQ(value, 0x10c);
  EXPECT_EQ(base, -1);
  disasm(nullptr, 0x100, 0x00051021, &mask, &value, &base);  // addu v0,zero,a1
  EXPECT_EQ(mask, 1 << 5);
  EXPECT_EQ(value, 0);
}

// The callbacks of disassembler(), as kestin drives it.
std::vector<uint32_t> g_words;
size_t g_next;
std::vector<std::pair<uint32_t, uint32_t>> g_headers;
uint32_t next_word() { return g_words[g_next++]; }
void header(uint32_t a, uint32_t w) {
  g_headers.push_back({a, w});
  std::fputs("H:", stdout);
}
const char *namer(uint32_t a) { return a == 0x400100 ? "callee" : nullptr; }

TEST(Disassembler, CallbacksAndStyles) {
  g_words = {0x0c100040, 0x10400003, 0x27bdffe8};  // jal 0x400100; beqz v0; addiu sp
  g_next = 0;
  g_headers.clear();
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  EXPECT_EQ(disassembler(0x400000, 0, namer, nullptr, next_word, header), 4);
  EXPECT_EQ(disassembler(0x400004, 0, namer, nullptr, next_word, header), 4);
  EXPECT_EQ(disassembler(0x400008, 1, nullptr, nullptr, next_word, header), 4);
  std::fflush(stdout);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "H:jal\t400100 <callee>\n"
            "H:beqz\tv0,0x400014\n"
            "H:addiu\t$29,$29,-24\n");
  ASSERT_EQ(g_headers.size(), 3u);
  EXPECT_EQ(g_headers[0], std::make_pair(0x400000u, 0x0c100040u));
  EXPECT_EQ(g_headers[2], std::make_pair(0x400008u, 0x27bdffe8u));
}

std::string base_name(const char *n) {
  std::string s(n);
  size_t dot = s.rfind('.');
  return dot == std::string::npos ? s : s.substr(0, dot);
}

TEST(MnemonicTables, AgreeWithTheInstructionTable) {
  for (size_t i = 0; i < kNumInsns; ++i) {
    const Insn &in = kInsns[i];
    if ((in.flags & kAlias) || !(in.isa & kI4)) continue;
    const uint32_t w = in.match;
    switch (in.format) {
      case Format::I: case Format::J: EXPECT_STREQ(op_name[op(w)], in.name); break;
      case Format::R: {
        const char *want = funct(w) == 1 ? "movc" : in.name;
        EXPECT_STREQ(spec_name[funct(w)], want);
        break;
      }
      case Format::Regimm: EXPECT_STREQ(bcond_name[rt(w)], in.name); break;
      case Format::Fp: {
        const std::string want = funct(w) == 17 ? "movcf" : base_name(in.name);
        EXPECT_EQ(cop1func_name[funct(w)], want) << in.name;
        break;
      }
      default: break;
    }
  }
  // Reserved SPECIAL and REGIMM values decode to nothing.
  // The function fields MIPS I-IV leave unassigned, from the architecture's
  // opcode map; their table entries carry the field number.
  for (uint32_t f : {5u, 14u, 21u, 40u, 41u, 53u, 55u, 57u, 61u}) {
    char number[3];
    std::snprintf(number, sizeof number, "%02u", f);
    EXPECT_NE(std::strstr(spec_name[f], number), nullptr) << f;
    for (uint32_t sa : {0u, 5u}) EXPECT_EQ(decode(RS(4) | RT(5) | RD(6) | SA(sa) | FN(f)), nullptr) << f;
  }
  for (uint32_t t = 0; t < 32; ++t) {
    if (std::strncmp(bcond_name[t], "bcond", 5) != 0) continue;
    EXPECT_EQ(decode(OP(1) | RS(4) | RT(t) | 8), nullptr) << t;
  }
  EXPECT_STREQ(op_name[19], "cop1x");
  EXPECT_STREQ(op_name[28], "op28");
}

TEST(NeedNop, LoadUse) {
  const uint32_t lw_t0 = 0x8c880000;  // lw t0,0(a0)
  EXPECT_EQ(need_nop(0, lw_t0, 0x01051021), 1);  // addu v0,t0,a1
  EXPECT_EQ(need_nop(0, lw_t0, 0x00a61021), 0);  // addu v0,a1,a2
  EXPECT_EQ(need_nop(0, lw_t0, 0xaca80004), 1);  // sw t0,4(a1)
  EXPECT_EQ(need_nop(0, lw_t0, 0x8d020000), 1);  // lw v0,0(t0): base
  EXPECT_EQ(need_nop(lw_t0, 0, 0x01051021), 0);  // one slot suffices
  EXPECT_EQ(need_nop(0, 0x8c800000, 0x00051021), 0);  // a load into $0
  EXPECT_EQ(need_nop(0, 0x88820003, 0x98820000), 0);  // lwl v0 / lwr v0 merge
  EXPECT_EQ(need_nop(0, 0x88820003, 0x98430000), 1);  // lwr v1,0(v0)
  EXPECT_EQ(need_nop(0, 0xc7a40008, 0x46041000), 1);  // lwc1 $f4 / add.s $f0,$f2,$f4
  EXPECT_EQ(need_nop(0, 0xd4820000, 0x46001806), 1);  // ldc1 $f2 / mov.s $f0,$f3
  EXPECT_EQ(need_nop(0, 0x8c880000, 0x7c000000), 0);  // reserved word
  EXPECT_EQ(need_nop(0, 0x7c000000, 0x01051021), 0);
}

TEST(NeedNop, HiLo) {
  const uint32_t mfhi = 0x00001010, mflo = 0x00001012, mult = 0x00850018, addu = 0x00a61021;
  EXPECT_EQ(need_nop(0, mfhi, mult), 2);
  EXPECT_EQ(need_nop(mfhi, addu, mult), 1);
  EXPECT_EQ(need_nop(addu, addu, mult), 0);
  EXPECT_EQ(need_nop(0, mflo, 0x00800013), 2);  // mtlo a0
  EXPECT_EQ(need_nop(0, mflo, 0x0085001b), 2);  // divu zero,a0,a1
  EXPECT_EQ(need_nop(0, mult, mflo), 0);         // interlocked
}

TEST(NeedNop, CoprocessorMovesAndCompares) {
  EXPECT_EQ(need_nop(0, 0x44841000, 0x46041000), 1);  // mtc1 a0,$f2 / add.s $f0,$f2,$f4
  EXPECT_EQ(need_nop(0, 0x44841000, 0x46083100), 0);  // add.s $f4,$f6,$f8
  EXPECT_EQ(need_nop(0, 0x44026000, 0x00401821), 1);  // mfc1 v0 / move v1,v0
  EXPECT_EQ(need_nop(0, 0x4442f800, 0x00401821), 1);  // cfc1 v0,$31
  EXPECT_EQ(need_nop(0, 0x44c2f800, 0x45010003), 1);  // ctc1 / bc1t
  EXPECT_EQ(need_nop(0, 0x46041032, 0x45010003), 1);  // c.eq.s / bc1t
  EXPECT_EQ(need_nop(0x46041032, 0, 0x45010003), 0);
}

}  // namespace
