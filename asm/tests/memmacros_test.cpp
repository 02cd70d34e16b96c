// The address forms and memory macros of ostrel, expanded in process: the
// cases GNU as expands the same way are compared with its words and
// relocations in both byte orders, the others with sequences worked out by
// hand, and the multi-word accesses near 32K are checked by executing the
// address arithmetic of their words.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bbinst.h"
#include "binasm.h"
#include "driver.h"
#include "reader.h"
#include "testsupport/binasm_io.h"
#include "blocks.h"
#include "emit.h"
#include "globals.h"
#include "memmacros.h"
#include "opcodes.h"
#include "reloc.h"
#include "state.h"
#include "stglue.h"
#include "platform/symtab.h"
#include "symbols.h"
#include "testsupport/oracle.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

struct Result {
  std::vector<uint32_t> words;
  std::vector<std::pair<uint32_t, int>> relocs;  // text offset, kind
  std::string err;
};

struct Opt {
  int isa = 1;
  bool little = false;
  int32_t g = 0;       // -G
  int align = 3;       // the alignment default (-align8 gives 0)
  bool at = true;
  int32_t opt = 1;
};

// Symbols every case may use: 1 x (undefined, large), 2 c (common, size 4),
// 3 b (bss of 8 bytes, not small), 4 sd (small data of 16 bytes at 0),
// -1 local label L in .rdata.
int32_t X, C, B, SD, L;

int32_t make(int32_t n, const char *name, char kind, uint8_t seg, int32_t size, int32_t value = 0) {
  const int32_t rec = enterstp(n);
  Symbol &s = sym(rec);
  s.name = name;
  s.kind = kind;
  s.seg = seg;
  s.size = size;
  s.value = value;
  return rec;
}

Result expand(const Opt &st, const std::function<void()> &body) {
  reset_assembler();
  st_cuinit();
  st_asinit("m.s", 0);
  isa = uint8_t(st.isa - 1);
  bigendian = !st.little;
  gprelsize = st.g;
  opts.align = uint8_t(st.align);
  optflag = st.opt;
  build_tables();
  set_target_order();
  reorderflag = false;
  newreorg = false;
  fp_hack_flag = 0;
  atflag = st.at;
  init_inst_heap();
  bbindex = 0;
  reset_pre_reorder_peepholes();
  X = make(1, "x", 'U', 10, 0);
  C = make(2, "c", 'C', 10, 4);
  B = make(3, "b", 'B', 4, 8, 0);
  SD = make(4, "sd", 'd', 1, 16, 0);
  L = make(-1, "L", 'd', 9, 0, 0);
  CaptureStderr();
  body();
  traverse_bb();
  Result r;
  r.err = GetCapturedStderr();
  for (int32_t at = 0; at + 4 <= seg_ic[0]; at += 4) r.words.push_back(target_codec().r32(memory[0].bytes + at));
  for (int32_t k = 1; k < nextrld; ++k)
    if (rld_list[k].kind != kRldNone && rld_list[k].seg == 0)
      r.relocs.push_back({rld_list[k].address, rld_list[k].kind});
  return r;
}

void A(unsigned op, unsigned rt, int32_t s, int32_t off, unsigned base = 64) {
  expand_address_form(op, rt, s, off, base);
}

std::string hex(const std::vector<uint32_t> &v) {
  std::string s;
  char b[16];
  for (uint32_t w : v) {
    std::snprintf(b, sizeof b, "%08x ", w);
    s += b;
  }
  return s;
}

// ---- Against GNU as ----

// The classic reorganizer asks for a nop between the two halves of an
// lwl/lwr pair into one register in no-reorder mode; everything else said
// is a fault.
std::string without_pair_notes(const std::string &err) {
  std::string out;
  size_t at = 0;
  while (at < err.size()) {
    size_t end = err.find('\n', at);
    end = end == std::string::npos ? err.size() : end + 1;
    const std::string line = err.substr(at, end - at);
    if (line.find("nop required") == std::string::npos &&
        !(line.size() > 2 && line[0] == '\t' && line[1] == '\t' &&
          (line.find("\tlwl\t") != std::string::npos || line.find("\tlwr\t") != std::string::npos)))
      out += line;
    at = end;
  }
  return out;
}

struct GnuCase {
  const char *gnu;
  std::function<void()> ours;
  int isa = 1;
};

void expect_gnu(const GnuCase &c, bool little) {
  static int n = 0;
  Opt st;
  st.isa = c.isa;
  st.little = little;
  const Result r = expand(st, c.ours);
  std::vector<uint32_t> words;
  std::vector<oracle::Reloc> relocs;
  std::string err;
  ASSERT_TRUE(oracle::macro_object("mem" + std::to_string(n++), std::string("\t") + c.gnu + "\n", c.isa, little,
                                   words, relocs, err))
      << "the GNU cross tools must be installed (scripts/setup.sh): " << err;
  while (!words.empty() && words.back() == 0 && words.size() > r.words.size()) words.pop_back();
  const std::string what = std::string(c.gnu) + (little ? " (EL)" : " (EB)");
  EXPECT_EQ(r.words, words) << what << "\nours " << hex(r.words) << "\nGNU  " << hex(words) << "\n" << r.err;
  std::vector<std::pair<uint32_t, int>> theirs;
  for (const auto &g : relocs)
    theirs.push_back({g.offset, g.type == "R_MIPS_HI16" ? kHiRld : g.type == "R_MIPS_LO16" ? kLoRld : -1});
  EXPECT_EQ(r.relocs, theirs) << what;
  EXPECT_EQ(without_pair_notes(r.err), "") << what;
}

TEST(MemMacrosGnu, AddressFormsAndMacrosMatchGnuAs) {
  const std::vector<GnuCase> cases = {
      {"ulw $4, 0($5)", [] { A(zulw, 4, 0, 0, 5); }},
      {"ulw $4, 100($5)", [] { A(zulw, 4, 0, 100, 5); }},
      {"usw $4, 4($5)", [] { A(zusw, 4, 0, 4, 5); }},
      {"ulh $4, 1($5)", [] { A(zulh, 4, 0, 1, 5); }},
      {"ulhu $4, 2($5)", [] { A(zulhu, 4, 0, 2, 5); }},
      {"ush $4, 3($5)", [] { A(zush, 4, 0, 3, 5); }},
      {"ulw $4, x+2", [] { A(zulw, 4, X, 2); }},
      {"usw $4, x", [] { A(zusw, 4, X, 0); }},
      {"lw $4, x", [] { A(zlw, 4, X, 0); }},
      {"sw $4, x+4", [] { A(zsw, 4, X, 4); }},
      {"lw $4, x+4($5)", [] { A(zlw, 4, X, 4, 5); }},
      {"sw $4, x+8($5)", [] { A(zsw, 4, X, 8, 5); }},
      {"lb $4, x+1", [] { A(zlb, 4, X, 1); }},
      {"lhu $4, x+70000", [] { A(zlhu, 4, X, 70000); }},
      {"la $4, x+8", [] { A(zla, 4, X, 8); }},
      {"l.s $f4, x+4", [] { A(zl_s, 36, X, 4); }},
      {"l.d $f4, x", [] { A(zl_d, 36, X, 0); }},
      {"s.d $f4, x+8", [] { A(zs_d, 36, X, 8); }},
      {"l.d $f4, x", [] { A(zl_d, 36, X, 0); }, 2},
      {"s.s $f6, 12($5)", [] { A(zs_s, 38, 0, 12, 5); }},
      {"lw $4, 70000($5)", [] { A(zlw, 4, 0, 70000, 5); }},
      {"sw $4, -70000($5)", [] { A(zsw, 4, 0, -70000, 5); }},
      {"ld $4, 8($4)", [] { A(zld, 4, 0, 8, 4); }},
      {"sd $6, 16($5)", [] { A(zsd, 6, 0, 16, 5); }},
  };
  for (const GnuCase &c : cases) {
    expect_gnu(c, false);
    expect_gnu(c, true);
  }
}

// ---- Worked out by hand ----

// lui/addiu/… words built from fields.
uint32_t I(unsigned op, unsigned rs, unsigned rt, int32_t imm) {
  return op << 26 | rs << 21 | rt << 16 | (uint32_t(imm) & 0xffff);
}
uint32_t lui(unsigned rt, int32_t imm) { return I(15, 0, rt, imm); }
uint32_t addiu(unsigned rt, unsigned rs, int32_t imm) { return I(9, rs, rt, imm); }
uint32_t addu(unsigned rd, unsigned rs, unsigned rt) { return rs << 21 | rt << 16 | rd << 11 | 0x21; }
uint32_t lw(unsigned rt, int32_t off, unsigned b) { return I(0x23, b, rt, off); }
uint32_t sw(unsigned rt, int32_t off, unsigned b) { return I(0x2b, b, rt, off); }
uint32_t lwl(unsigned rt, int32_t off, unsigned b) { return I(0x22, b, rt, off); }
uint32_t lwr(unsigned rt, int32_t off, unsigned b) { return I(0x26, b, rt, off); }
uint32_t lwc1(unsigned ft, int32_t off, unsigned b) { return I(0x31, b, ft, off); }
uint32_t ldc1(unsigned ft, int32_t off, unsigned b) { return I(0x35, b, ft, off); }
uint32_t sb(unsigned rt, int32_t off, unsigned b) { return I(0x28, b, rt, off); }
uint32_t lbu(unsigned rt, int32_t off, unsigned b) { return I(0x24, b, rt, off); }
uint32_t ldl(unsigned rt, int32_t off, unsigned b) { return I(0x1a, b, rt, off); }
uint32_t srl(unsigned rd, unsigned rt, int s) { return rt << 16 | rd << 11 | unsigned(s) << 6 | 2; }
uint32_t sll(unsigned rd, unsigned rt, int s) { return rt << 16 | rd << 11 | unsigned(s) << 6; }
uint32_t or_(unsigned rd, unsigned rs, unsigned rt) { return rs << 21 | rt << 16 | rd << 11 | 0x25; }
uint32_t mtc1(unsigned rt, unsigned fs) { return 0x44800000u | rt << 16 | fs << 11; }

using Relocs = std::vector<std::pair<uint32_t, int>>;

TEST(MemMacrosByHand, GpRelativeAndLuiForms) {
  Opt g8;
  g8.g = 8;
  Result r = expand(g8, [] { A(zlw, 4, C, 0); });
  EXPECT_EQ(r.words, (std::vector<uint32_t>{lw(4, 0, 28)}));
  EXPECT_EQ(r.relocs, (Relocs{{0, kGpRld}}));
  EXPECT_TRUE(sym(C).small);
  r = expand(Opt{}, [] { A(zlw, 4, C, 0); });
  EXPECT_EQ(r.words, (std::vector<uint32_t>{lui(4, 0), lw(4, 0, 4)}));
  EXPECT_EQ(r.relocs, (Relocs{{0, kHiRld}, {4, kLoRld}}));

  // The high half of b stays in $at for b+4 (same 8-byte block).
  r = expand(Opt{}, [] {
    A(zsw, 4, B, 0);
    A(zsw, 5, B, 4);
  });
  EXPECT_EQ(r.words, (std::vector<uint32_t>{lui(1, 0), sw(4, 0, 1), sw(5, 4, 1)}));
  EXPECT_EQ(r.relocs, (Relocs{{0, kHiRld}, {4, kLoRld}, {8, kLoRld}}));
  // Not without optimisation.
  Opt o0;
  o0.opt = 0;
  r = expand(o0, [] {
    A(zsw, 4, B, 0);
    A(zsw, 5, B, 4);
  });
  EXPECT_EQ(r.words.size(), 4u);

  r = expand(Opt{}, [] { A(zlw, 4, 0, 40000, 5); });
  EXPECT_EQ(r.words, (std::vector<uint32_t>{addiu(4, 5, 32767), lw(4, 7233, 4)}));
  r = expand(Opt{}, [] { A(zlw, 4, 0, 70000, 5); });
  EXPECT_EQ(r.words, (std::vector<uint32_t>{lui(4, 1), addu(4, 4, 5), lw(4, 4464, 4)}));
  // A symbol with base $4 loading $4: the temporary is $at.
  r = expand(Opt{}, [] { A(zlw, 4, X, 0, 4); });
  EXPECT_EQ(r.words, (std::vector<uint32_t>{lui(1, 0), addu(1, 1, 4), lw(4, 0, 1)}));
  // la of a local label: lui/addiu with the label's relocations.
  r = expand(Opt{}, [] { A(zla, 4, L, 0); });
  EXPECT_EQ(r.words, (std::vector<uint32_t>{lui(4, 0), addiu(4, 4, 0)}));
  EXPECT_EQ(r.relocs, (Relocs{{0, kHiRld}, {4, kLoRld}}));
}

TEST(MemMacrosByHand, PaddingThresholdAndErrors) {
  Opt g8;
  g8.g = 8;
  opts.gp_warn = true;
  Result r = expand(g8, [] {
    opts.gp_warn = true;
    A(zlw, 4, SD, 100);
  });
  EXPECT_EQ(r.words, (std::vector<uint32_t>{lui(4, 0), lw(4, 100, 4)}));
  EXPECT_NE(r.err.find("sData offset exceeded $gp padding threshold"), std::string::npos) << r.err;
  r = expand(g8, [] { A(zlw, 4, SD, 16); });  // within 16 of its end: gp-relative, no warning
  EXPECT_EQ(r.words, (std::vector<uint32_t>{lw(4, 16, 28)}));
  EXPECT_EQ(r.err, "");
  r = expand(Opt{}, [] { A(zldc1, 36, 0, 0, 5); });
  EXPECT_TRUE(r.words.empty());
  EXPECT_NE(r.err.find("coproc doubles not implemented"), std::string::npos);
  r = expand(Opt{}, [] { A(zulwu, 4, 0, 0, 5); });
  EXPECT_NE(r.err.find("ulwu instruction not implemented yet."), std::string::npos);
  Opt m2;
  m2.isa = 2;
  r = expand(m2, [] { A(zl_d, 37, 0, 0, 4); });
  EXPECT_NE(r.err.find("Improperly aligned register"), std::string::npos);
}

TEST(MemMacrosByHand, UnalignedForms) {
  Opt a8;
  a8.align = 0;
  // After -align8 a word load from an unknown base becomes ulw.
  Result r = expand(a8, [] { A(zlw, 4, 0, 0, 8); });
  EXPECT_EQ(r.words, (std::vector<uint32_t>{lwl(4, 0, 8), lwr(4, 3, 8)}));
  Opt el = a8;
  el.little = true;
  r = expand(el, [] { A(zlw, 4, 0, 0, 8); });
  EXPECT_EQ(r.words, (std::vector<uint32_t>{lwl(4, 3, 8), lwr(4, 0, 8)}));
  // ulw $4, 0($4): the base is copied to $at first.
  r = expand(Opt{}, [] { A(zulw, 4, 0, 0, 4); });
  EXPECT_EQ(r.words, (std::vector<uint32_t>{addu(1, 4, 0), lwl(4, 0, 1), lwr(4, 3, 1)}));
  // Beyond 32764 the address is built in $at.
  r = expand(Opt{}, [] { A(zulw, 14, 0, 32767, 5); });
  EXPECT_EQ(r.words, (std::vector<uint32_t>{lui(1, 0), addu(1, 1, 5), addiu(1, 1, 32767), lwl(14, 0, 1),
                                            lwr(14, 3, 1)}));
  // ush of a symbol: the full address in $at, $4 carries the high byte and
  // is rebuilt.
  r = expand(Opt{}, [] { A(zush, 4, X, 0); });
  EXPECT_EQ(r.words, (std::vector<uint32_t>{lui(1, 0), addiu(1, 1, 0), sb(4, 1, 1), srl(4, 4, 8), sb(4, 0, 1),
                                            lbu(1, 1, 1), sll(4, 4, 8), or_(4, 4, 1)}));
  EXPECT_EQ(r.relocs, (Relocs{{0, kHiRld}, {4, kLoRld}}));
}

TEST(MemMacrosByHand, DoubleAndFloatingForms) {
  Opt a8;
  a8.align = 0;
  // $gp carries both words and is reloaded from _gp.
  Result r = expand(a8, [] { A(zl_d, 34, 0, 40000, 5); });
  EXPECT_EQ(r.words, (std::vector<uint32_t>{lui(1, 1), addu(1, 1, 5), addiu(1, 1, 40000 - 65536), lwl(28, 0, 1),
                                            lwr(28, 3, 1), mtc1(28, 3), lwl(28, 4, 1), lwr(28, 7, 1), mtc1(28, 2),
                                            lui(28, 0), addiu(28, 28, 0)}));
  EXPECT_EQ(r.relocs, (Relocs{{36, kHiRld}, {40, kLoRld}}));
  EXPECT_NE(r.err.find("Cannot do floating-point load on unaligned data"), std::string::npos);
  // l.d $f4, 32764($0): the second word from $at raised by 4.
  r = expand(Opt{}, [] { A(zl_d, 36, 0, 32764, 0); });
  EXPECT_EQ(r.words, (std::vector<uint32_t>{lui(1, 0), lwc1(5, 32764, 1), addiu(1, 1, 4), lwc1(4, 32764, 1)}));
  Opt m2;
  m2.isa = 2;
  r = expand(m2, [] { A(zl_d, 36, X, 0); });
  EXPECT_EQ(r.words, (std::vector<uint32_t>{lui(1, 0), ldc1(4, 0, 1)}));
  // ld in a noat region: $5 is the temporary and is loaded last; no
  // message.
  Opt noat;
  noat.at = false;
  r = expand(noat, [] { A(zld, 4, X, 0); });
  EXPECT_EQ(r.words, (std::vector<uint32_t>{lui(5, 0), lw(4, 0, 5), lw(5, 4, 5)}));
  EXPECT_EQ(r.err, "");
}

// The faults mended and the points decided.
TEST(MemMacrosByHand, UnalignedFloatingPointKeepsItsAddress) {
  Opt a8;
  a8.align = 0;
  a8.g = 8;
  // A gp-relative symbol with a real base: $at holds the address, so $gp
  // carries the data (and the symbol is addressed absolutely).
  Result r = expand(a8, [] { A(zl_s, 36, SD, 4, 5); });
  for (uint32_t w : r.words) {
    const unsigned op = w >> 26;
    if (op == 0x22 || op == 0x26) {
      EXPECT_NE((w >> 16) & 31, 1u) << hex(r.words);  // no lwl/lwr into $at
    }
  }
  EXPECT_EQ(r.words.back(), addiu(28, 28, 0));
  // The same near the top of the displacement range.
  r = expand(a8, [] { A(zs_s, 36, 0, 32766, 5); });
  for (uint32_t w : r.words) {
    const unsigned op = w >> 26;
    if (op == 0x2a || op == 0x2e) {
      EXPECT_NE((w >> 16) & 31, 1u) << hex(r.words);  // no swl/swr of $at
    }
  }
}

TEST(MemMacrosByHand, LeftRightLoadsNeverUseTheirDestinationAsTemporary) {
  Opt m3;
  m3.isa = 3;
  Result r = expand(m3, [] { A(zldl, 4, X, 0); });
  EXPECT_EQ(r.words, (std::vector<uint32_t>{lui(1, 0), ldl(4, 0, 1)}));
  r = expand(Opt{}, [] { A(zlwl, 4, X, 0); });
  EXPECT_EQ(r.words, (std::vector<uint32_t>{lui(1, 0), lwl(4, 0, 1)}));
}

TEST(MemMacrosByHand, RememberedAtKeepsItsForm) {
  // ulw leaves the whole address of b in $at; the store after it needs a
  // high half and must make its own.
  Result r = expand(Opt{}, [] {
    A(zulw, 4, B, 0);
    A(zsw, 5, B, 0);
  });
  EXPECT_EQ(r.words, (std::vector<uint32_t>{lui(1, 0), addiu(1, 1, 0), lwl(4, 0, 1), lwr(4, 3, 1), lui(1, 0),
                                            sw(5, 0, 1)}));
  // A high half is not taken for a whole address either: s.d of b+4 needs
  // the whole address (its words may cross), after a plain store of b.
  r = expand(Opt{}, [] {
    A(zsw, 5, B, 0);
    A(zs_d, 36, B, 4);
  });
  EXPECT_EQ(r.words.size(), 6u) << hex(r.words);
  // A whole address is reused for the same whole form: the second access
  // addresses from $at without relocations.
  r = expand(Opt{}, [] {
    A(zs_d, 36, B, 4);
    A(zl_d, 38, B, 4);
  });
  EXPECT_EQ(r.words, (std::vector<uint32_t>{lui(1, 0), addiu(1, 1, 4), I(0x39, 1, 5, 0), I(0x39, 1, 4, 4),
                                            lwc1(7, 0, 1), lwc1(6, 4, 1)}));
  EXPECT_EQ(r.relocs, (Relocs{{0, kHiRld}, {4, kLoRld}}));
}

TEST(MemMacrosByHand, LaBeyond16Bits) {
  // Not GNU's sequence: the temporary is rt and the low half is added.
  Result r = expand(Opt{}, [] { A(zla, 4, 0, 70000, 5); });
  EXPECT_EQ(r.words, (std::vector<uint32_t>{lui(4, 1), addu(4, 4, 5), addiu(4, 4, 4464)}));
  r = expand(Opt{}, [] { A(zla, 4, 0, 40000, 5); });
  EXPECT_EQ(r.words, (std::vector<uint32_t>{addiu(4, 5, 32767), addiu(4, 4, 7233)}));
}

// Executes the address arithmetic of the words: the address of each memory
// access in order, with the base register holding `base_value`.
std::vector<uint32_t> access_addresses(const std::vector<uint32_t> &words, unsigned base, uint32_t base_value) {
  uint32_t reg[32] = {};
  reg[base] = base_value;
  std::vector<uint32_t> out;
  for (uint32_t w : words) {
    const unsigned op = w >> 26, rs = (w >> 21) & 31, rt = (w >> 16) & 31;
    const int32_t imm = int16_t(w & 0xffff);
    if (op == 15) reg[rt] = uint32_t(imm) << 16;
    else if (op == 9) reg[rt] = reg[rs] + uint32_t(imm);
    else if (op == 0 && (w & 63) == 0x21) reg[(w >> 11) & 31] = reg[rs] + reg[rt];
    else if (op >= 0x20) {
      out.push_back(reg[rs] + uint32_t(imm));
      if (op == 0x23 && rt != 0) reg[rt] = 0xdead0000u;  // a loaded word is no address
    }
    reg[0] = 0;
  }
  return out;
}

TEST(MemMacrosByHand, MultiWordAccessesNear32KReachEveryWord) {
  struct Kind {
    unsigned op;
    unsigned reg;
    int words;
    int isa;
  };
  const Kind kinds[] = {{zl_d, 36, 2, 1}, {zs_d, 36, 2, 1}, {zld, 4, 2, 1}, {zsd, 6, 2, 1}, {zl_e, 36, 4, 1},
                        {zs_e, 36, 4, 1}, {zld, 4, 2, 2}};
  std::vector<int32_t> offsets;
  for (int32_t o = 32752; o <= 32767; ++o) offsets.push_back(o);
  for (int32_t o : {65536 + 32760, 65536 + 32764, -32768 - 4, -32768 - 8, 32768 * 3 - 4}) offsets.push_back(o);
  for (const Kind &k : kinds)
    for (unsigned base : {0u, 5u})
      for (int32_t o : offsets) {
        Opt st;
        st.isa = k.isa;
        const Result r = expand(st, [&] { A(k.op, k.reg, 0, o, base); });
        const uint32_t bv = base ? 0x10000000u : 0;
        auto got = access_addresses(r.words, base, bv);
        std::sort(got.begin(), got.end());
        std::vector<uint32_t> want;
        for (int i = 0; i < k.words; ++i) want.push_back(bv + uint32_t(o) + 4u * unsigned(i));
        EXPECT_EQ(got, want) << "op " << k.op << " offset " << o << " base " << base << ": " << hex(r.words);
      }
}

}  // namespace

// ---- li.s and li.d ----

namespace {

struct Li {
  unsigned op;
  unsigned reg;
  const char *text;
};

// Each record through parseafri_fp, read from a binasm file as the reader
// gives it (the text in continuation records).
Result load_immediates(const Opt &st, const std::vector<Li> &lis, bool pools = true) {
  binasm_io::Writer w;
  for (const Li &l : lis) {
    w.code(l.op, fri, l.reg).set_immediate(int32_t(std::string_view(l.text).size()));
    w.text(l.text);
  }
  static int n = 0;
  const std::string path = "li" + std::to_string(n++) + ".G";
  EXPECT_TRUE(w.write(path));
  return expand(st, [&] {
    fp_pool_flag = pools;
    init_pool_symbol(s_pool_symbol, 5);
    init_pool_symbol(d_pool_symbol, 6);
    EXPECT_TRUE(binasm_open(path.c_str()));
    while (!binasm_eof()) {
      const binasm_rec &r = binasm_current();
      if (r.itype() == icode) parseafri_fp(r.opcode());
      binasm_get();
    }
  });
}

std::vector<uint8_t> segment_bytes(int seg) {
  return std::vector<uint8_t>(memory[seg].bytes, memory[seg].bytes + seg_ic[seg]);
}

}  // namespace

TEST(MemMacrosLi, MovesForZerosAndShortValues) {
  Opt g8;
  g8.g = 8;
  Result r = load_immediates(g8, {{zli_s, 32, "0.0"}});
  EXPECT_EQ(r.words, (std::vector<uint32_t>{mtc1(0, 0)}));
  r = load_immediates(g8, {{zli_d, 32, "0.0"}});  // MIPS I: two moves
  EXPECT_EQ(r.words, (std::vector<uint32_t>{mtc1(0, 0), mtc1(0, 1)}));
  EXPECT_EQ(seg_ic[6], 0);
  r = load_immediates(g8, {{zli_s, 34, "1.0"}}, false);
  EXPECT_EQ(r.words, (std::vector<uint32_t>{lui(1, 0x3f80), mtc1(1, 2)}));
  r = load_immediates(g8, {{zli_d, 34, "1.0"}}, false);
  EXPECT_EQ(r.words, (std::vector<uint32_t>{mtc1(0, 2), lui(1, 0x3ff0), mtc1(1, 3)}));
  // -G 0 keeps the pools out even with them on.
  r = load_immediates(Opt{}, {{zli_s, 32, "1.0"}});
  EXPECT_EQ(r.words, (std::vector<uint32_t>{lui(1, 0x3f80), mtc1(1, 0)}));
  EXPECT_EQ(seg_ic[5], 0);
  r = load_immediates(Opt{}, {{zli_s, 4, "-2.5"}});
  EXPECT_EQ(r.words, (std::vector<uint32_t>{lui(4, 0xc020)}));
  EXPECT_EQ(r.err, "");
  r = load_immediates(Opt{}, {{zli_s, 32, "1e39"}});
  EXPECT_NE(r.err.find("Floating exception in conversion to binary"), std::string::npos);
  EXPECT_EQ(r.words, (std::vector<uint32_t>{lui(1, 0x7f80), mtc1(1, 0)}));  // infinity
}

TEST(MemMacrosLi, PoolsAndLiterals) {
  for (bool little : {false, true}) {
    Opt g8;
    g8.g = 8;
    g8.little = little;
    Result r = load_immediates(g8, {{zli_s, 36, "1.5"}, {zli_d, 36, "2.5"}});
    const unsigned hi_reg = little ? 4 : 5, lo_reg = little ? 5 : 4;
    EXPECT_EQ(r.words, (std::vector<uint32_t>{lwc1(4, 0, 28), lwc1(hi_reg, 0, 28), lwc1(lo_reg, 4, 28)}));
    EXPECT_EQ(r.relocs, (Relocs{{0, kLitRld}, {4, kLitRld}, {8, kLitRld}}));
    const std::vector<uint8_t> f = little ? std::vector<uint8_t>{0, 0, 0xc0, 0x3f}
                                          : std::vector<uint8_t>{0x3f, 0xc0, 0, 0};
    EXPECT_EQ(segment_bytes(5), f);
    EXPECT_EQ(seg_ic[6], 8);
  }
  // MIPS II: one ldc1 from the 8-byte pool, the zero included.
  Opt m2;
  m2.g = 8;
  m2.isa = 2;
  Result r = load_immediates(m2, {{zli_d, 32, "0.0"}, {zli_d, 34, "3.0"}});
  EXPECT_EQ(r.words, (std::vector<uint32_t>{ldc1(0, 0, 28), ldc1(2, 8, 28)}));
  EXPECT_EQ(seg_ic[6], 16);
  // Without pools a value with low bits goes through a literal in .rdata.
  r = load_immediates(Opt{}, {{zli_d, 34, "0.1"}}, false);
  EXPECT_EQ(r.words, (std::vector<uint32_t>{lui(1, 0), lwc1(3, 0, 1), lwc1(2, 4, 1)}));
  EXPECT_EQ(r.relocs, (Relocs{{0, kHiRld}, {4, kLoRld}, {8, kLoRld}}));
  EXPECT_EQ(segment_bytes(9), (std::vector<uint8_t>{0x3f, 0xb9, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9a}));
  // Into integer registers: the literal loaded by the ld expansion.
  r = load_immediates(Opt{}, {{zli_d, 4, "0.1"}}, false);
  EXPECT_EQ(r.words, (std::vector<uint32_t>{lui(1, 0), lw(4, 0, 1), lw(5, 4, 1)}));
}

// GNU expands li.s of 1.0 the same way (at -G 0).
TEST(MemMacrosLi, SingleOneMatchesGnuAs) {
  for (bool little : {false, true}) {
    Opt st;
    st.little = little;
    const Result r = load_immediates(st, {{zli_s, 34, "1.0"}});
    std::vector<uint32_t> words;
    std::vector<oracle::Reloc> relocs;
    std::string err;
    ASSERT_TRUE(oracle::macro_object(little ? "lis_el" : "lis_eb", "\tli.s $f2, 1.0\n", 1, little, words, relocs, err))
        << err;
    while (!words.empty() && words.back() == 0 && words.size() > r.words.size()) words.pop_back();
    EXPECT_EQ(r.words, words);
  }
}

// dla with a zero high word takes its address from the next record; cache
// carries its operation above the 16-bit offset.
TEST(MemMacrosByHand, DlaAndCacheRecords) {
  binasm_io::Writer w;
  w.code(zdla, fri, 4).set_immediate(0);
  w.code(zdla, fri, 4).set_immediate(100);
  w.code(zcache, frob, xnoreg, 4).set_immediate(5 << 16 | 8);
  ASSERT_TRUE(w.write("dla.G"));
  Opt m3;
  m3.isa = 3;
  const Result r = expand(m3, [] {
    ASSERT_TRUE(binasm_open("dla.G"));
    while (!binasm_eof()) {
      const binasm_rec &rec = binasm_current();
      if (rec.itype() == icode) parseafra(rec.opcode());
      binasm_get();
    }
  });
  EXPECT_EQ(r.words, (std::vector<uint32_t>{addiu(4, 0, 100), I(0x2f, 4, 5, 8)})) << r.err;
}

// dla of a symbol builds its high part with three lui words, the later two
// naming the temporary as source, carrying the two 64-bit halves and the
// ordinary high half; the low half follows as for la. Worked out by hand:
// lui rt,hi is 0x3c000000 | rs<<21 | rt<<16 | hi.
TEST(MemMacrosByHand, DlaOfASymbolUsesThe64BitHighParts) {
  Opt m3;
  m3.isa = 3;
  Result r = expand(m3, [] { A(zdla, 4, X, 0); });
  EXPECT_EQ(r.words, (std::vector<uint32_t>{0x3c040000u, 0x3c840000u, 0x3c840000u, 0x24840000u})) << r.err;
  EXPECT_EQ(r.relocs, (Relocs{{0, kHi64Rld}, {4, kLo64Rld}, {8, kHiRld}, {12, kLoRld}}));
  EXPECT_EQ(r.err, "");

  // An offset whose low half is negative raises the high half; a base is
  // added after the three high parts.
  r = expand(m3, [] { A(zdla, 4, X, 0x12348000, 5); });
  EXPECT_EQ(r.words, (std::vector<uint32_t>{0x3c041235u, 0x3c841235u, 0x3c841235u, 0x00852021u, 0x24848000u}))
      << r.err;
  EXPECT_EQ(r.relocs, (Relocs{{0, kHi64Rld}, {4, kLo64Rld}, {8, kHiRld}, {16, kLoRld}}));

  // dla into its own base register goes through $at.
  r = expand(m3, [] { A(zdla, 4, X, 8, 4); });
  EXPECT_EQ(r.words, (std::vector<uint32_t>{0x3c010000u, 0x3c210000u, 0x3c210000u, 0x00240821u, 0x24240008u}))
      << r.err;
  EXPECT_EQ(r.relocs, (Relocs{{0, kHi64Rld}, {4, kLo64Rld}, {8, kHiRld}, {16, kLoRld}}));

  // A gp-relative symbol needs no high part at all.
  m3.g = 8;
  r = expand(m3, [] { A(zdla, 4, C, 0); });
  EXPECT_EQ(r.words, (std::vector<uint32_t>{addiu(4, 28, 0)}));
  EXPECT_EQ(r.relocs, (Relocs{{0, kGpRld}}));
}
