// The conversion's relocation passes and GOT rewrites over hand-made change
// records: converted words are compared with what GNU as makes of the
// expected sequences, marks and moved relocations with hand-worked values.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "conv_asm.h"
#include "conv_decode.h"
#include "conv_got.h"
#include "conv_map.h"
#include "conv_process.h"
#include "conv_reloc.h"
#include "dynlist.h"
#include "dynscn.h"
#include "got.h"
#include "lists.h"
#include "objfile.h"
#include "tables.h"
#include "tt.h"

namespace {

constexpr uint32_t kBase = 0x400000;

reloc rel(uint32_t vaddr, uint32_t type, uint32_t symndx, bool ext = false) {
  reloc r{};
  r.r_vaddr = int32_t(vaddr);
  r.r_type = type;
  r.r_symndx = symndx;
  r.r_extern = ext;
  return r;
}

struct Conv : ::testing::Test {
  obj_file o{};
  scnhdr hdr{};
  conv_section s{};
  std::vector<unsigned char> bytes;
  std::vector<uint32_t> in;
  std::vector<got_reloc> recs;
  std::vector<reloc> rels;
  MEXTR ext[4]{};
  const char *names[4] = {"ext0", "ext1", "ext2", "ext3"};

  void SetUp() override {
    fresh();
    reset_tables();
    reset_conversion();
    reset_process();
    reset_conv_got();
    reset_conv_reloc();
    reset_find_reg();
    cur_obj = &o;
    o.name = const_cast<char *>("t.o");
    o.extmap_base = allo_extmap(4);
    for (int k = 0; k < 4; ++k) {
      ext[k].name = names[k];
      set_extmap(o.extmap_base + k, &ext[k]);
    }
    sharable = 2;
    linking_main = 0;
    got_gpoffset = -0x7ff0;
  }
  void TearDown() override {
    release_conv_section(&s);
    for (list_node *&l : o.conv_lists)
      while (l) {
        list_node *n = l->next;
        std::free(l);
        l = n;
      }
    std::free(o.proc_table);
    reset_conversion();
    reset_process();
    reset_tables();
    immed_table = nullptr;
    cur_obj = nullptr;
    reset_globals();
  }
  void words(const std::vector<uint32_t> &w) {
    release_conv_section(&s);
    in = w;
    bytes.assign(4 * in.size(), 0);
    for (size_t i = 0; i < in.size(); ++i) plat::pb32(&bytes[4 * i], in[i]);
    hdr.s_vaddr = hdr.s_paddr = int32_t(kBase);
    hdr.s_size = int32_t(bytes.size());
    s.p_scnhdr = &hdr;
    s.raw = bytes.data();
    s.type = R_SN_TEXT;
    setup_conv_section(&s);
    uint32_t used = 0;
    for (size_t i = 0; i < in.size(); ++i) {
      setup_change_regs(in[i], &s.change[i]);
      used |= s.change[i].regs;
    }
    list_add(&o.conv_lists[1], &s, "section", 1);
    start_proc_table(&o);
    proc_entry *p = new_proc(&o);
    p->old_addr = kBase;
    p->scn = &s;
    p->first = 0;
    p->frame_reg = SP;
    p->gpoffset = 16;
    p->ra_inst = -1;
    p->ori_inst = p->lui_inst = -1;
    p->regs_used = used;
    proc = nullptr;
  }
  void load(const std::vector<std::string> &lines) { words(conv_assemble(lines)); }
  proc_entry &p0() { return o.proc_table[0]; }
  void relocs(std::vector<reloc> r, std::vector<got_reloc> g) {
    rels = std::move(r);
    recs = std::move(g);
    s.rel = rels.data();
    s.nrel = int32_t(rels.size());
    immed_table = recs.data();
  }
  std::vector<uint32_t> emitted() const { return conv_emitted(s); }
  void expect_text(const std::vector<std::string> &want) { expect_conv_text(s, want); }
  // Runs body, expecting the link to end with status 1 and `text` on stderr.
  template <class F>
  void expect_stop(F body, const std::string &text) {
    ::testing::internal::CaptureStderr();
    int st = exit_status(body);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(st, 1);
    EXPECT_NE(err.find(text), std::string::npos) << err;
  }
};

constexpr const char *kFrame = "ABI incompatible stack frame instruction sequence\n";

// d = got_offset + got_gpoffset = 8 - 0x7ff0 = -32744.
TEST_F(Conv, CallsThroughT9InBothArrangements) {
  load({"jal 0", "addiu $4,$0,1", "jal 0", "lw $4,8($28)", "jr $31", "nop"});
  got_reloc g{0, 8, GOT_EXTERN, 0, 0};
  reloc r = rel(kBase, R_JMPADDR, 0, true);
  indirect_jmp(&r, &s, 0, &g);
  reloc r2 = rel(kBase + 8, R_JMPADDR, 0, true);
  indirect_jmp(&r2, &s, 2, &g);
  expect_text({"lw $25,-32744($28)", "addiu $4,$0,1", "jalr $25", "nop", "lw $28,16($29)", "nop",
               // The delay slot names gp: the nop takes the call's place.
               "nop", "lw $4,8($28)", "lw $25,-32744($28)", "nop", "jalr $25", "nop", "lw $28,16($29)",
               "nop", "jr $31", "nop"});
  EXPECT_EQ(quon_normal_GOT_count, 2);
  EXPECT_EQ(quon_long_GOT_count, 0);
}

TEST_F(Conv, LongGotDisplacementTakesSixWords) {
  load({"jal 0", "addiu $4,$0,1", "jr $31", "nop"});
  // 0x17ff0 - 0x7ff0 = 0x10000: no 16-bit displacement reaches it.
  got_reloc g{0, 0x17ff0, GOT_EXTERN, 0, 0};
  reloc r = rel(kBase, R_JMPADDR, 0, true);
  indirect_jmp(&r, &s, 0, &g);
  expect_text({"nop", "lui $25,1", "ori $25,$25,0", "addu $25,$25,$28", "lw $25,0($25)", "nop", "nop",
               "addiu $4,$0,1", "jalr $25", "nop", "lw $28,16($29)", "nop", "jr $31", "nop"});
  EXPECT_EQ(quon_long_GOT_count, 1);
  EXPECT_EQ(force_to_short, 0);
}

TEST_F(Conv, JumpsToProceduresUseT9AndToLabelsAFreeRegister) {
  load({"j 0", "nop", "j 0", "nop", "jr $31", "nop"});
  proc_entry *q = new_proc(&o);
  q->old_addr = kBase + 16;
  q->scn = &s;
  q->first = 4;
  got_reloc g{kBase + 16, 12, 0, R_SN_TEXT, 0};
  reloc r = rel(kBase, R_JMPADDR, R_SN_TEXT);
  indirect_jmp(&r, &s, 0, &g);
  // A label inside the procedure: find_reg's first free candidate, AT.
  got_reloc h{kBase + 20, 16, 0, R_SN_TEXT, 0};
  reloc r2 = rel(kBase + 8, R_JMPADDR, R_SN_TEXT);
  indirect_jmp(&r2, &s, 2, &h);
  expect_text({"lw $25,-32740($28)", "nop", "jr $25", "nop", "lw $1,-32736($28)", "nop", "jr $1", "nop",
               "jr $31", "nop"});
}

TEST_F(Conv, HighAndLowHalvesThroughGotPages) {
  // Two pairs: the first's next instruction uses the register, the second's not.
  load({"lui $4,0x1000", "lw $5,16($4)", "lui $6,0x1000", "addiu $7,$0,1", "addiu $6,$6,32", "jr $31",
        "nop"});
  // Page entry 1 (offset 8); the low halves hold the new low 16 bits.
  got_reloc hi{0x10000000, 8, 0, R_SN_DATA, 0};
  got_reloc lo{16, 0x2010, GOT_DATA_LO, R_SN_DATA, 0};
  got_reloc lo2{32, 0x2020, GOT_DATA_LO, R_SN_DATA, 0};
  reloc rh = rel(kBase, R_REFHI, R_SN_DATA), rl = rel(kBase + 4, R_REFLO, R_SN_DATA);
  reloc rh2 = rel(kBase + 8, R_REFHI, R_SN_DATA), rl2 = rel(kBase + 16, R_REFLO, R_SN_DATA);
  indirect_refhi(&rh, &s, 0, &hi);
  indirect_load_store(&rl, &s, 1, &lo);
  indirect_refhi(&rh2, &s, 2, &hi);
  indirect_load_store(&rl2, &s, 4, &lo2);
  expect_text({"lw $4,-32744($28)", "nop", "lw $5,0x2010($4)", "lw $6,-32744($28)", "addiu $7,$0,1",
               "addiu $6,$6,0x2020", "jr $31", "nop"});
}

// gcc -O2 lets two addiu %lo of a code address share one lui: the one the
// assembler leaves without a high half loads the whole address from its
// own GOT slot (code moves in the conversion: the shared register's value
// cannot be completed), with its load delay; in a call's delay slot the
// load goes before the call and a nop keeps the slot.  d = 12 - 0x7ff0.
TEST_F(Conv, LoneLowHalfOfACodeAddressLoadsItFromTheGot) {
  load({"addiu $4,$17,16", "addu $5,$4,$0", "jal 0", "addiu $4,$17,16", "jr $31", "nop"});
  got_reloc g{kBase + 16, 12, 0, R_SN_TEXT, 0};
  reloc r = rel(kBase, R_REFLO, R_SN_TEXT), r2 = rel(kBase + 12, R_REFLO, R_SN_TEXT);
  indirect_code_lo(&r, &s, 0, &g);
  indirect_code_lo(&r2, &s, 3, &g);
  expect_text({"lw $4,-32740($28)", "nop", "addu $5,$4,$0", "lw $4,-32740($28)", "jal 0", "nop", "jr $31",
               "nop"});
}

// What cannot be rewritten so is refused, naming the object, the procedure
// and the reason: a branch that reads the register, a slot that is a
// target, a low half that is no addiu, one whose lui was not found.
TEST_F(Conv, LoneLowHalfOfACodeAddressRefusals) {
  const struct {
    std::vector<std::string> code;
    int at;
    uint8_t flags;
    bool target;
    const char *why;
  } cases[] = {
      {{"bne $4,$0,L0", "addiu $4,$17,16", "jr $31", "nop"}, 1, 0, false,
       "a low half of a code address in the delay slot of a branch that uses its register"},
      {{"jal 0", "addiu $25,$17,16", "jr $31", "nop"}, 1, 0, false,
       "a low half of a code address in the delay slot of a branch that uses its register"},
      {{"bne $5,$0,L0", "addiu $4,$17,16", "jr $31", "nop"}, 1, 0, true,
       "a low half of a code address in a delay slot that is a branch target"},
      {{"lw $4,16($17)", "jr $31", "nop"}, 0, 0, false,
       "a low half of a code address used otherwise than by addiu"},
      {{"addiu $4,$17,16", "jr $31", "nop"}, 0, GOT_NOSLOT, false,
       "the lui of a low half of a code address is not found"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.why);
    load(c.code);
    if (c.target) set_chg_is_target(&s.change[c.at], 1);
    got_reloc g{kBase + 16, 12, c.flags, R_SN_TEXT, 0};
    reloc r = rel(kBase + 4 * uint32_t(c.at), R_REFLO, R_SN_TEXT);
    conv_got_at(&s, c.at);
    expect_stop([&] { indirect_code_lo(&r, &s, c.at, &g); },
                std::string("ABI incompatible stack frame instruction sequence in object t.o, procedure at 0x0: ") +
                    c.why + "\n");
  }
}

TEST_F(Conv, ExternalAddendGoesThroughASecondRegister) {
  load({"lui $4,0x1", "lw $5,8($4)", "jr $31", "nop"});
  ext[0].ext.asym.value = 0x10010000;
  got_reloc hi{0x10000, 20, GOT_EXTERN, 0, 0};
  got_reloc lo{8, 20, GOT_EXTERN | GOT_DATA_LO, 0, 0};
  reloc rh = rel(kBase, R_REFHI, 0, true), rl = rel(kBase + 4, R_REFLO, 0, true);
  indirect_refhi(&rh, &s, 0, &hi);
  indirect_load_store(&rl, &s, 1, &lo);
  expect_text({"lw $4,-32732($28)", "lui $1,1", "addu $4,$1,$4", "lw $5,8($4)", "jr $31", "nop"});
}

// A shared object's jump table holds text addresses less gp: gp is added
// after the load of the table's word, wherever the low half points.
TEST_F(Conv, JumpTableWordsGetGpBack) {
  load({"lui $2,0x1000", "addiu $2,$2,0", "addu $2,$2,$4", "lw $2,0($2)", "nop", "jr $2", "nop",
        "lui $3,0x1000", "lw $3,4($3)", "jr $3", "nop"});
  scnhdr rh{};
  rh.s_vaddr = rh.s_paddr = 0x10000000;
  rh.s_size = 16;
  unsigned char marks[4] = {1, 1, 0, 0};
  conv_section rd{};
  rd.p_scnhdr = &rh;
  rd.type = R_SN_RDATA;
  rd.nrel = 2;
  rd.has_rel = marks;
  list_add(&o.conv_lists[0], &rd, "section", 1);
  got_reloc hi{0x10000000, 8, 0, R_SN_RDATA, 0};
  got_reloc lo{0, 0x450, GOT_DATA_LO, R_SN_RDATA, 0};
  got_reloc lo2{4, 0x454, GOT_DATA_LO, R_SN_RDATA, 0};
  reloc rh1 = rel(kBase, R_REFHI, R_SN_RDATA), rl1 = rel(kBase + 4, R_REFLO, R_SN_RDATA);
  reloc rh2 = rel(kBase + 28, R_REFHI, R_SN_RDATA), rl2 = rel(kBase + 32, R_REFLO, R_SN_RDATA);
  indirect_refhi(&rh1, &s, 0, &hi);
  indirect_load_store(&rl1, &s, 1, &lo);
  indirect_refhi(&rh2, &s, 7, &hi);
  indirect_load_store(&rl2, &s, 8, &lo2);
  expect_text({"lw $2,-32744($28)", "nop", "addiu $2,$2,0x450", "addu $2,$2,$4", "lw $2,0($2)", "nop",
               "addu $2,$2,$28", "nop", "jr $2", "nop",
               // The low half is the load itself.
               "lw $3,-32744($28)", "nop", "lw $3,0x454($3)", "nop", "addu $3,$3,$28", "jr $3", "nop"});
  // In an executable the words are plain text addresses.
  sharable = 1;
  load({"lui $3,0x1000", "lw $3,4($3)", "jr $3", "nop"});
  indirect_refhi(&rh1, &s, 0, &hi);
  reloc rl3 = rel(kBase + 4, R_REFLO, R_SN_RDATA);
  indirect_load_store(&rl3, &s, 1, &lo2);
  expect_text({"lw $3,-32744($28)", "nop", "lw $3,0x454($3)", "jr $3", "nop"});
}

// A low half that shares the lui of another pair finds its table word
// through that lui (recorded before the conversion), not through the high
// half processed last, which may be another pair's: relocation entries need
// not come in address order.
TEST_F(Conv, LoneLowHalfFindsItsTableThroughItsOwnLui) {
  load({"lui $2,0x1000", "lw $3,4($2)", "jr $3", "nop", "lui $5,0x1001", "addiu $5,$5,0", "jr $31", "nop"});
  scnhdr rh{};
  rh.s_vaddr = rh.s_paddr = 0x10000000;
  rh.s_size = 16;
  unsigned char marks[4] = {1, 1, 0, 0};
  conv_section rd{};
  rd.p_scnhdr = &rh;
  rd.type = R_SN_RDATA;
  rd.nrel = 2;
  rd.has_rel = marks;
  list_add(&o.conv_lists[0], &rd, "section", 1);
  got_reloc hi{0x10000000, 8, 0, R_SN_RDATA, 0};
  got_reloc hi2{0x10010000, 12, 0, R_SN_RDATA, 0};
  got_reloc lone{4, 0x454, GOT_DATA_LO, R_SN_RDATA, 0x10000000u | 1};
  reloc rh1 = rel(kBase, R_REFHI, R_SN_RDATA), rh2 = rel(kBase + 16, R_REFHI, R_SN_RDATA);
  reloc rl = rel(kBase + 4, R_REFLO, R_SN_RDATA);
  set_chg_lone_reflo(&s.change[1], 1);
  indirect_refhi(&rh1, &s, 0, &hi);
  indirect_refhi(&rh2, &s, 4, &hi2);
  indirect_load_store(&rl, &s, 1, &lone);
  expect_text({"lw $2,-32744($28)", "nop", "lw $3,0x454($2)", "nop", "addu $3,$3,$28", "jr $3", "nop",
               "lw $5,-32740($28)", "nop", "addiu $5,$5,0", "jr $31", "nop"});
}

// Which low halves stand alone, and the lui each completes: of the same
// symbol, setting the register the low half adds to, the nearest before it
// (the assembler may put the lui's entry after the low half's).
TEST_F(Conv, SharedHighHalves) {
  load({"nop", "lui $17,1", "nop", "addiu $8,$17,4", "lui $17,2", "nop", "addiu $4,$17,16", "lui $4,0",
        "addiu $4,$4,0", "addiu $5,$17,8", "addiu $6,$18,8", "addiu $7,$17,8", "jr $31", "nop"});
  std::vector<reloc> r = {rel(kBase + 24, R_REFLO, R_SN_TEXT), rel(kBase + 28, R_REFHI, R_SN_TEXT),
                          rel(kBase + 32, R_REFLO, R_SN_TEXT), rel(kBase + 4, R_REFHI, R_SN_TEXT),
                          rel(kBase + 16, R_REFHI, R_SN_TEXT), rel(kBase + 36, R_REFLO, R_SN_TEXT),
                          rel(kBase + 40, R_REFLO, R_SN_TEXT), rel(kBase + 44, R_REFLO, R_SN_DATA)};
  const int n = int(r.size());
  EXPECT_TRUE(lone_lo(r.data(), 0));
  EXPECT_FALSE(lone_lo(r.data(), 2));
  EXPECT_FALSE(lone_lo(r.data(), 5));
  EXPECT_TRUE(lone_lo(r.data(), 6));
  uint32_t hi = 0;
  auto shared = [&](int j) { return shared_high_half(r.data(), n, j, bytes.data(), kBase, hdr.s_size, 0, &hi); };
  ASSERT_TRUE(shared(0));
  EXPECT_EQ(hi, 0x20000u);  // the lui at 16, not the one at 4
  ASSERT_TRUE(shared(5));
  EXPECT_EQ(hi, 0x20000u);
  EXPECT_FALSE(shared(6));  // no lui of $18
  EXPECT_FALSE(shared(7));  // none of that symbol
  r[6] = rel(kBase + 12, R_REFLO, R_SN_TEXT);  // between the two luis
  reset_got();
  ASSERT_TRUE(shared(6));
  EXPECT_EQ(hi, 0x10000u);
}

// Many low halves sharing a lui that reaches them only through a branch's
// delay slot: the lui written after the branch is nearer but never runs
// before them.  The first are answered by following the code back from
// each, the later ones (far from the lui, or once the section's searches
// have gone far enough) by the flow of the whole section; the answers are
// the same whichever way and in whichever order they are asked.  A low
// half after a call has no lui the flow vouches for: the nearest before it.
TEST_F(Conv, SharedHighHalfThroughDelaySlotNearAndFar) {
  const std::vector<uint32_t> w = conv_assemble({"lui $3,1", "b L0+24", "lui $3,2", "lui $3,3", "jr $31", "nop",
                                                 "lw $4,4($3)", "jal 0", "nop", "lw $5,8($3)"});
  constexpr int kLows = 1500;
  std::vector<uint32_t> text(w.begin(), w.begin() + 6);  // the lows start at word 6, the branch's target
  for (int k = 0; k < kLows; ++k) text.push_back(w[6]);
  text.insert(text.end(), {w[7], w[8], w[9], w[4], w[5]});
  words(text);
  std::vector<reloc> r = {rel(kBase, R_REFHI, R_SN_DATA), rel(kBase + 8, R_REFHI, R_SN_DATA),
                          rel(kBase + 12, R_REFHI, R_SN_DATA)};
  for (int k = 0; k <= kLows + 2; ++k)
    if (k < kLows || k == kLows + 2) r.push_back(rel(kBase + 4 * uint32_t(6 + k), R_REFLO, R_SN_DATA));
  const int n = int(r.size());
  const int after_call = n - 1;
  auto answers = [&](bool backwards) {
    reset_got();
    std::vector<uint32_t> got(size_t(n), 0);
    for (int i = 0; i < n - 3; ++i) {
      const int j = backwards ? n - 1 - i : 3 + i;
      uint32_t hi = 0;
      EXPECT_TRUE(shared_high_half(r.data(), n, j, bytes.data(), kBase, hdr.s_size, 0, &hi, &o)) << j;
      got[size_t(j)] = hi;
    }
    return got;
  };
  const std::vector<uint32_t> forwards = answers(false);
  for (int j = 3; j < n; ++j) EXPECT_EQ(forwards[size_t(j)], j == after_call ? 0x30000u : 0x20000u) << j;
  EXPECT_EQ(answers(true), forwards);
  // Without the object the flow is not asked: the nearest lui before.
  reset_got();
  uint32_t hi = 0;
  ASSERT_TRUE(shared_high_half(r.data(), n, 3 + kLows / 2, bytes.data(), kBase, hdr.s_size, 0, &hi));
  EXPECT_EQ(hi, 0x30000u);
}

TEST_F(Conv, LowHalfOfCodeAddressVanishes) {
  load({"lui $4,0", "addiu $4,$4,0", "jr $31", "nop"});
  got_reloc hi{kBase + 12, 24, 0, R_SN_TEXT, 0};
  got_reloc lo{0, 0, GOT_NOSLOT, R_SN_TEXT, 0};
  reloc rh = rel(kBase, R_REFHI, R_SN_TEXT), rl = rel(kBase + 4, R_REFLO, R_SN_TEXT);
  indirect_refhi(&rh, &s, 0, &hi);
  indirect_load_store(&rl, &s, 1, &lo);
  expect_text({"lw $4,-32728($28)", "nop", "nop", "jr $31", "nop"});
}

TEST_F(Conv, GpRelativeAccessesBecomeGotLoads) {
  load({"lw $4,8($28)", "sw $5,12($28)", "lw $4,8($6)", "addiu $7,$28,4", "jr $31", "nop"});
  got_reloc g{0x10008000, 28, 0, R_SN_SDATA, 0};
  reloc r0 = rel(kBase, R_GPREL, R_SN_SDATA), r1 = rel(kBase + 4, R_GPREL, R_SN_SDATA),
        r2 = rel(kBase + 8, R_GPREL, R_SN_SDATA), r3 = rel(kBase + 12, R_GPREL, R_SN_SDATA);
  indirect_load_store(&r0, &s, 0, &g);
  indirect_load_store(&r1, &s, 1, &g);
  indirect_load_store(&r2, &s, 2, &g);
  indirect_load_store(&r3, &s, 3, &g);
  expect_text({"lw $4,-32724($28)", "nop", "lw $4,0($4)",
               // A store's scratch register comes from find_reg.
               "lw $1,-32724($28)", "nop", "sw $5,0($1)",
               "lw $4,-32724($28)", "nop", "subu $4,$4,$28", "addu $4,$4,$6", "nop", "lw $4,0($4)",
               // addiu rt, gp with v = 0 is the GOT load itself.
               // A branch follows: a nop keeps its place.
               "lw $7,-32724($28)", "nop", "nop", "jr $31", "nop"});
}

TEST_F(Conv, GpInAPushWhenNoRegisterIsFree) {
  // Every scratch candidate is in use and the return address is never saved.
  load({"sw $5,8($28)", "addu $4,$1,$4", "jr $31", "nop"});
  p0().regs_used = 0xffffffffu;
  p0().gpoffset = 0;
  got_reloc g{0x10008000, 28, 0, R_SN_SDATA, 0};
  reloc r = rel(kBase, R_GPREL, R_SN_SDATA);
  indirect_load_store(&r, &s, 0, &g);
  // Restored from the pushed word: the frame has no gp slot yet.
  expect_text({"addiu $29,$29,-16", "sw $28,0($29)", "lw $28,-32724($28)", "nop", "sw $5,0($28)",
               "lw $28,0($29)", "addiu $29,$29,16", "addu $4,$1,$4", "jr $31", "nop"});
}

// The push, the long form, the load with its nop and the restore need 13
// words: the buffer holds 12.
TEST_F(Conv, RewritesThatDoNotFitAreRefused) {
  load({"lwc1 $f2,8($28)", "addu $4,$1,$4", "jr $31", "nop"});
  p0().regs_used = 0xffffffffu;
  p0().gpoffset = 0;
  got_reloc g{0x10008000, 0x17ff0, 0, R_SN_SDATA, 0};
  reloc r = rel(kBase, R_GPREL, R_SN_SDATA);
  expect_stop([&] { indirect_load_store(&r, &s, 0, &g); }, kFrame);
  EXPECT_EQ(s.change[0].inst ? int(chg_pre_index(&s.change[0])) : MAXINST, MAXINST);
  // Words already in the buffer count too: 10 before leave no room for a jump's 4 after.
  load({"jal 0", "addiu $4,$0,1", "jr $31", "nop"});
  for (int k = 0; k < 10; ++k) insert_before(&s.change[1], 0);
  got_reloc j{0, 8, GOT_EXTERN, 0, 0};
  reloc rj = rel(kBase, R_JMPADDR, 0, true);
  expect_stop([&] { indirect_jmp(&rj, &s, 0, &j); }, kFrame);
}

// gcc -O2 keeps an address for after a call in a saved register and puts
// its high half in the call's delay slot: the GOT load goes in front of the
// call, a nop keeps the slot, and the low half after the call stays put.
TEST_F(Conv, HighHalfInACallsDelaySlotLoadsBeforeTheCall) {
  load({"jal 0", "lui $16,0x1000", "addiu $17,$16,16", "jr $31", "nop"});
  got_reloc j{0, 12, GOT_EXTERN, 0, 0};
  got_reloc hi{0x10000000, 8, 0, R_SN_DATA, 0};
  got_reloc lo{16, 0x2010, GOT_DATA_LO, R_SN_DATA, 0};
  reloc rj = rel(kBase, R_JMPADDR, 0, true);
  reloc rh = rel(kBase + 4, R_REFHI, R_SN_DATA), rl = rel(kBase + 8, R_REFLO, R_SN_DATA);
  indirect_jmp(&rj, &s, 0, &j);
  indirect_refhi(&rh, &s, 1, &hi);
  indirect_load_store(&rl, &s, 2, &lo);
  expect_text({"lw $25,-32740($28)", "lw $16,-32744($28)", "nop", "nop", "jalr $25", "nop",
               "lw $28,16($29)", "nop", "addiu $17,$16,0x2010", "jr $31", "nop"});
  // A call that stays, a jump and a conditional branch that read no rt: the
  // load before it.
  for (const char *call : {"jal 0", "j 0", "bal L0", "beq $4,$0,L0", "bltzal $4,L0"}) {
    load({call, "lui $16,0x1000", "addiu $17,$16,16", "jr $31", "nop"});
    indirect_refhi(&rh, &s, 1, &hi);
    indirect_load_store(&rl, &s, 2, &lo);
    std::vector<uint32_t> want = conv_assemble({"lw $16,-32744($28)", "nop", "nop", "nop",
                                                "addiu $17,$16,0x2010", "jr $31", "nop"});
    want[2] = in[0];  // the call's own word, unchanged
    EXPECT_EQ(emitted(), want) << call;
  }
  // The same high half in the slot of a branch, or a jump through a
  // register, that reads rt: the slot runs on both paths, so the address is
  // loaded before the transfer into a register the code does not need there
  // (find_reg's first: at) and copied into rt by the slot.  (Loaded behind a
  // nop on the fall-through path only, the taken path went without it.)
  for (const char *branch : {"beq $16,$0,L0", "jr $16"}) {
    load({branch, "lui $16,0x1000", "addiu $17,$16,16", "jr $31", "nop"});
    reset_find_reg();
    indirect_refhi(&rh, &s, 1, &hi);
    std::vector<uint32_t> want =
        conv_assemble({"lw $1,-32744($28)", "nop", "addu $16,$1,$0", "addiu $17,$16,16", "jr $31", "nop"});
    want[1] = in[0];  // the branch's own word
    EXPECT_EQ(emitted(), want) << branch;
  }
}

// The high half of an address into t9 in a call's delay slot, t9 kept for
// the code after the call (gcc's -fipa-ra): loaded in front of the call,
// ahead of the save of t9 already there for a call that stays; a call
// through the GOT saves t9 after the slot and loads its own.
TEST_F(Conv, HighHalfIntoT9InACallsDelaySlotIsSavedAfterItsLoad) {
  got_reloc j{0, 12, GOT_EXTERN, 0, 0};
  got_reloc hi{0x10000000, 8, 0, R_SN_DATA, 0};
  reloc rj = rel(kBase, R_JMPADDR, 0, true);
  reloc rh = rel(kBase + 4, R_REFHI, R_SN_DATA);
  const std::vector<std::string> code = {"jal 0", "lui $25,0x1000", "addiu $17,$25,16", "jr $31", "nop"};
  load(code);
  insert_before(&s.change[0], make_inst(_sw, SP, T9, 20));
  indirect_refhi(&rh, &s, 1, &hi);
  std::vector<uint32_t> want = conv_assemble(
      {"lw $25,-32744($28)", "nop", "sw $25,20($29)", "nop", "nop", "addiu $17,$25,16", "jr $31", "nop"});
  want[3] = in[0];  // the call's own word
  EXPECT_EQ(emitted(), want);

  load(code);
  p0().frame_size = 32;
  indirect_jmp(&rj, &s, 0, &j);
  indirect_refhi(&rh, &s, 1, &hi);
  expect_text({"lw $25,-32744($28)", "nop", "nop", "nop", "sw $25,20($29)", "lw $25,-32740($28)", "nop",
               "jalr $25", "nop", "lw $28,16($29)", "lw $25,20($29)", "nop", "addiu $17,$25,16", "jr $31",
               "nop"});
}

TEST_F(Conv, RefusedPatterns) {
  // A high half in the delay slot of calls whose target register or gp it
  // would overwrite.
  got_reloc hi{0x10000000, 8, 0, R_SN_DATA, 0};
  reloc rh = rel(kBase + 4, R_REFHI, R_SN_DATA);
  for (auto pair : {std::pair<const char *, const char *>{"jalr $25", "lui $25,0x1000"},
                    {"jal 0", "lui $31,0x1000"},
                    {"jalr $25", "lui $28,0x1000"}}) {
    SCOPED_TRACE(pair.second);
    load({pair.first, pair.second, "jr $31", "nop"});
    expect_stop([&] { indirect_refhi(&rh, &s, 1, &hi); }, kFrame);
  }
  // A gp-relative access that is both in a delay slot and a branch target.
  load({"beq $4,$0,L0", "lw $5,8($28)", "jr $31", "nop"});
  set_chg_is_target(&s.change[1], 1);
  got_reloc g{0x10008000, 28, 0, R_SN_SDATA, 0};
  reloc r = rel(kBase + 4, R_GPREL, R_SN_SDATA);
  expect_stop([&] { indirect_load_store(&r, &s, 1, &g); }, kFrame);
  // A call whose delay slot is a branch target.
  load({"jal 0", "addiu $4,$0,1", "jr $31", "nop"});
  set_chg_is_target(&s.change[1], 1);
  got_reloc j{0, 8, GOT_EXTERN, 0, 0};
  reloc rj = rel(kBase, R_JMPADDR, 0, true);
  expect_stop([&] { indirect_jmp(&rj, &s, 0, &j); }, kFrame);
}

TEST_F(Conv, GpRelativeInADelaySlotLoadsBeforeTheBranch) {
  load({"beq $4,$0,L0", "lw $5,8($28)", "jr $31", "nop"});
  got_reloc g{0x10008000, 28, 0, R_SN_SDATA, 0};
  reloc r = rel(kBase + 4, R_GPREL, R_SN_SDATA);
  indirect_load_store(&r, &s, 1, &g);
  std::vector<uint32_t> got = emitted();
  ASSERT_EQ(got.size(), 6u);
  // The branch itself keeps its word; the slot holds the access alone.
  EXPECT_EQ(got[2], in[0]);
  std::vector<uint32_t> w = conv_assemble({"lw $5,-32724($28)", "nop", "lw $5,0($5)"});
  EXPECT_EQ(got[0], w[0]);
  EXPECT_EQ(got[1], w[1]);
  EXPECT_EQ(got[3], w[2]);
}

TEST_F(Conv, UseIndirectTable) {
  load({"jr $31", "nop"});
  gp_value = 0x10008000;
  struct Case {
    bool ext;
    uint32_t sc, st, marks;
    int main;
    uint32_t type, sn, value;
    int want;
  };
  const Case cases[] = {
      {true, scUndefined, stProc, 0, 1, R_JMPADDR, 0, 0, 1},
      {true, scSUndefined, stGlobal, 0, 1, R_GPREL, 0, 0, 1},
      {true, scSCommon, stGlobal, 0, 0, R_GPREL, 0, 0, 1},
      {true, scData, stGlobal, 0, 1, R_REFHI, 0, 0, 0},
      {true, scData, stGlobal, 0, 0, R_REFHI, 0, 0, 1},
      {true, scAbs, stGlobal, 0, 0, R_REFHI, 0, 0, 0},
      {true, scText, stProc, DM_HIDDEN, 0, R_JMPADDR, 0, 0, 0},
      {true, scText, stProc, 0, 0, R_JMPADDR, 0, 0, 1},
      {false, 0, 0, 0, 0, R_JMPADDR, R_SN_TEXT, kBase + 261627, 0},
      {false, 0, 0, 0, 0, R_JMPADDR, R_SN_TEXT, kBase + 261628, 1},
      {false, 0, 0, 0, 0, R_JMPADDR, R_SN_TEXT, kBase - 261635, 0},
      {false, 0, 0, 0, 0, R_JMPADDR, R_SN_TEXT, kBase - 261636, 1},
      {false, 0, 0, 0, 0, R_GPREL, R_SN_SDATA, 0x10008000 + 32767, 0},
      {false, 0, 0, 0, 0, R_GPREL, R_SN_SDATA, 0x10008000 + 32768, 1},
      {false, 0, 0, 0, 0, R_GPREL, R_SN_SDATA, 0x10008000 - 32768, 1},
      {false, 0, 0, 0, 1, R_REFHI, R_SN_INIT, 0, 0},
      {false, 0, 0, 0, 1, R_REFHI, R_SN_DATA, 0x10000000, 1},
  };
  int n = 0;
  for (const Case &c : cases) {
    ext[1].ext.asym.sc = c.sc;
    ext[1].ext.asym.st = c.st;
    ext[1].dyn_marks = c.marks;
    linking_main = c.main;
    // Local targets past the section are not code of the object: only the
    // range decides for them.
    reloc r = rel(kBase, c.type, c.ext ? 1 : c.sn, c.ext);
    if (!c.ext && c.sn == R_SN_TEXT) r.r_symndx = R_SN_DATA;
    EXPECT_EQ(use_indirect(&r, c.value), c.want) << "case " << n;
    ++n;
  }
  // A local code reference to an address-taken instruction goes through the GOT.
  set_chg_addr_taken(&s.change[1], 1);
  linking_main = 0;
  reloc r = rel(kBase, R_REFHI, R_SN_TEXT);
  EXPECT_EQ(use_indirect(&r, kBase + 4), 1);
  EXPECT_EQ(use_indirect(&r, kBase), 1);  // not address-taken, not a jump: still the GOT
  expect_stop([&] { use_indirect(&r, kBase + 0x100); }, kFrame);
}

TEST_F(Conv, CallsWithinReachBecomeBal) {
  EXPECT_TRUE(offsetinbrange(98300, 32768));
  EXPECT_FALSE(offsetinbrange(98304, 32768));
  EXPECT_TRUE(offsetinbrange(-98300, 32768));
  EXPECT_FALSE(offsetinbrange(-98304, 32768));
  // jal at word 0 to 98300 and 98304 bytes past the delay slot's address.
  const int n = 98304 / 4 + 8;
  std::vector<uint32_t> w(size_t(n), 0);
  w[0] = 0x0c000000u | ((kBase + 4 + 98300) >> 2 & 0x03ffffff);
  w[2] = 0x0c000000u | ((kBase + 12 + 98304) >> 2 & 0x03ffffff);
  w[4] = 0x08000000u | ((kBase + 20 + 98300) >> 2 & 0x03ffffff);
  words(w);
  relocs({rel(kBase, R_JMPADDR, R_SN_TEXT), rel(kBase + 8, R_JMPADDR, R_SN_TEXT),
          rel(kBase + 16, R_JMPADDR, R_SN_TEXT)},
         {{kBase + 4 + 98300, 0, 0, R_SN_TEXT, 0}, {kBase + 12 + 98304, 0, 0, R_SN_TEXT, 0},
          {kBase + 20 + 98300, 0, 0, R_SN_TEXT, 0}});
  o.num_procs = 0;
  preprocess_relocations(&s, 0);
  EXPECT_FALSE(chg_indirect(&s.change[0]));
  preprocess_relocations(&s, 1);
  EXPECT_EQ(get_inst(&s, 0), 0x04110000u | (98300 / 4));  // bal
  EXPECT_FALSE(chg_indirect(&s.change[0]));
  EXPECT_EQ(rels[0].r_symndx, 0u);
  EXPECT_EQ(get_inst(&s, 2), w[2]);
  EXPECT_TRUE(chg_indirect(&s.change[2]));
  EXPECT_EQ(rels[1].r_symndx, uint32_t(R_SN_TEXT));
  EXPECT_EQ(get_inst(&s, 4), 0x10000000u | (98300 / 4));  // b
  EXPECT_TRUE(chg_jmp_branch(&s.change[4]));
  // The calls' targets start procedures; the jump's is only a target.
  const int t0 = (4 + 98300) / 4, t2 = (20 + 98300) / 4;
  EXPECT_TRUE(chg_proc_start(&s.change[t0]));
  EXPECT_TRUE(chg_is_target(&s.change[t2]));
  EXPECT_FALSE(chg_proc_start(&s.change[t2]));
  EXPECT_EQ(o.num_procs, 2);
  // With no_bal every call goes through the GOT.
  no_bal = 1;
  words(w);
  relocs({rel(kBase, R_JMPADDR, R_SN_TEXT)}, {{kBase + 4 + 98300, 0, 0, R_SN_TEXT, 0}});
  preprocess_relocations(&s, 1);
  EXPECT_TRUE(chg_indirect(&s.change[0]));
  EXPECT_EQ(get_inst(&s, 0), w[0]);
}

TEST_F(Conv, MarkingPassZero) {
  load({"lui $28,0", "addiu $28,$28,0", "lui $4,0x1000", "lw $5,16($4)", "lw $6,8($28)",
        "addiu $7,$7,0", "jr $31", "nop", "addiu $4,$0,0"});
  ext[0].ext.asym.sc = scAbs;
  ext[0].name = "_gp";
  ext[1].ext.asym.sc = scUndefined;
  relocs({rel(kBase, R_REFHI, 0, true), rel(kBase + 4, R_REFLO, 0, true),
          rel(kBase + 8, R_REFHI, 1, true), rel(kBase + 12, R_REFLO, 1, true),
          rel(kBase + 16, R_GPREL, R_SN_SDATA), rel(kBase + 20, R_REFLO, R_SN_DATA)},
         {{0, 0, GOT_EXTERN, 0, 0}, {0, 0, GOT_EXTERN | GOT_DATA_LO, 0, 0},
          {0x10000000, 0, GOT_EXTERN, 0, 0}, {16, 0, GOT_EXTERN | GOT_DATA_LO, 0, 0},
          {0x10000008, 0, 0, R_SN_SDATA, 0}, {0, 0x20, GOT_DATA_LO, R_SN_DATA, 0}});
  gp_value = 0x10008008;
  preprocess_relocations(&s, 0);
  EXPECT_EQ(rels[0].r_type, uint32_t(R_ABS));
  EXPECT_EQ(rels[1].r_type, uint32_t(R_ABS));
  EXPECT_FALSE(chg_indirect(&s.change[0]));
  EXPECT_TRUE(chg_indirect(&s.change[2]));
  EXPECT_TRUE(chg_indirect(&s.change[3]));
  EXPECT_FALSE(chg_lone_reflo(&s.change[3]));
  EXPECT_TRUE(chg_indirect(&s.change[4]));  // 0x8000 from gp: through the GOT
  EXPECT_TRUE(chg_lone_reflo(&s.change[5]));
  EXPECT_TRUE(chg_indirect(&s.change[5]));
  // The word after a return and its delay slot counts a procedure, unmarked.
  o.num_procs = 0;
  set_target_info(kBase + 32, false, true, false);
  EXPECT_EQ(o.num_procs, 1);
  EXPECT_FALSE(chg_proc_start(&s.change[8]));
  EXPECT_TRUE(chg_is_target(&s.change[8]));
  // R_REFWORD against _gp stays.
  relocs({rel(kBase, R_REFWORD, 0, true)}, {{0, 0, GOT_EXTERN | GOT_NOSLOT, 0, 0}});
  preprocess_relocations(&s, 0);
  EXPECT_EQ(rels[0].r_type, uint32_t(R_REFWORD));
}

// Words of read-only data: one holding a code address (a switch's jump
// table, a table of procedures) marks its target; no word is marked for gp:
// both stay plain addresses that the run-time linker moves, since a table
// of procedures is read as data as well.
TEST_F(Conv, ReadOnlyWordsOfCodeAddressesAlone) {
  load({"jr $31", "nop", "addiu $2,$0,1", "jr $31", "nop"});
  scnhdr rh{};
  rh.s_vaddr = rh.s_paddr = 0x10000000;
  rh.s_size = 8;
  unsigned char marks[2] = {0, 0};
  conv_section rd{};
  rd.p_scnhdr = &rh;
  rd.type = R_SN_RDATA;
  rd.has_rel = marks;
  list_add(&o.conv_lists[0], &rd, "section", 1);
  std::vector<reloc> rr = {rel(0x10000000, R_REFWORD, R_SN_TEXT), rel(0x10000004, R_REFWORD, R_SN_DATA)};
  std::vector<got_reloc> gg = {{kBase + 8, 0, 0, R_SN_TEXT, 0}, {0x10001000, 0, 0, R_SN_DATA, 0}};
  rd.rel = rr.data();
  rd.nrel = 2;
  immed_table = gg.data();
  preprocess_relocations(&rd, 0);
  EXPECT_EQ(marks[0], 0);
  EXPECT_EQ(marks[1], 0);
  EXPECT_TRUE(s.change[2].table_target);
  EXPECT_TRUE(chg_addr_taken(&s.change[2]));
  EXPECT_FALSE(s.change[0].table_target);
}

// A low half of a code address without its own high half (gcc shares one
// lui between two of them): marked to load the whole address from the GOT,
// and its target is entered through the address.  A high half with no low
// half after it stops the link.
TEST_F(Conv, LoneCodeLowHalfAndUnpairedHighHalf) {
  load({"lui $4,0", "addiu $4,$4,0", "jr $31", "nop", "addiu $2,$0,1", "jr $31", "nop"});
  relocs({rel(kBase + 4, R_REFLO, R_SN_TEXT)}, {{kBase + 16, 8, 0, R_SN_TEXT, 0}});
  preprocess_relocations(&s, 0);
  EXPECT_TRUE(chg_lone_reflo(&s.change[1]));
  EXPECT_TRUE(chg_indirect(&s.change[1]));
  EXPECT_TRUE(chg_addr_taken(&s.change[4]));
  EXPECT_TRUE(chg_is_target(&s.change[4]));
  relocs({rel(kBase, R_REFHI, R_SN_DATA), rel(kBase + 8, R_GPREL, R_SN_SDATA)},
         {{0x10000000, 0, 0, R_SN_DATA, 0}, {0, 0, 0, R_SN_SDATA, 0}});
  expect_stop([&] { preprocess_relocations(&s, 0); }, "assertion failed: ");
}

TEST_F(Conv, ProcessHandsOverAndMovesRelocations) {
  load({"jal 0", "nop", "lw $4,8($28)", "jr $31", "nop"});
  igotMax = 10;
  gotsymno = 3;
  ext[0].outnum = 5;
  ext[0].ext.asym.sc = scUndefined;
  relocs({rel(kBase, R_JMPADDR, 0, true), rel(kBase + 8, R_GPREL, R_SN_SDATA)},
         {{0, 0, GOT_EXTERN, 0, 0}, {0x10008000, 28, 0, R_SN_SDATA, 0}});
  gp_value = 0x10000000;
  preprocess_relocations(&s, 0);
  preprocess_relocations(&s, 1);
  process_relocations(&s);
  // 4 * (10 + 5 - 3) + 4
  EXPECT_EQ(recs[0].got_offset, 52);
  EXPECT_EQ(rels[0].r_symndx, 0u);
  EXPECT_EQ(rels[0].r_extern, 0u);
  expect_text({"lw $25,-32700($28)", "nop", "jalr $25", "nop", "lw $28,16($29)", "nop",
               "lw $4,-32724($28)", "nop", "lw $4,0($4)", "jr $31", "nop"});
  // A relocation inside a replacement moves to its instruction's own place.
  for (int i = 0; i <= section_count(&s); ++i) s.map[i] = kBase + 4u * uint32_t(i);
  rels.push_back(rel(kBase + 12, R_REFWORD, R_SN_TEXT));
  insert_before(&s.change[3], 0);
  insert_before(&s.change[3], 0);
  insert_after(&s.change[3], 0);
  s.rel = rels.data();
  s.nrel = int32_t(rels.size());
  post_process_relocations(&s);
  EXPECT_EQ(uint32_t(rels[2].r_vaddr), kBase + 12 + 8);
  // Jumps and halves outside code are counted errors; the link goes on.
  scnhdr dh{};
  dh.s_vaddr = 0x10000000;
  dh.s_size = 16;
  conv_section d{};
  d.p_scnhdr = &dh;
  d.type = R_SN_DATA;
  std::vector<reloc> dr = {rel(0x10000000, R_REFHI, R_SN_DATA)};
  d.rel = dr.data();
  d.nrel = 1;
  ::testing::internal::CaptureStderr();
  process_relocations(&d);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("relocation not expected\n"), std::string::npos);
}

TEST_F(Conv, GrowthEstimate) {
  load({"jal 0", "nop", "lui $4,0x1000", "lw $5,16($4)", "lw $6,8($28)", "jr $31", "nop"});
  ext[0].ext.asym.sc = scUndefined;
  set_chg_proc_start(&s.change[0], 1);
  relocs({rel(kBase, R_JMPADDR, 0, true), rel(kBase + 8, R_REFHI, R_SN_TEXT),
          rel(kBase + 12, R_REFLO, R_SN_TEXT), rel(kBase + 16, R_GPREL, R_SN_TEXT)},
         {{0, 0, GOT_EXTERN, 0, 0}, {kBase + 20, 0, 0, R_SN_TEXT, 0}, {0, 0, GOT_NOSLOT, R_SN_TEXT, 0},
          {kBase + 24, 0, 0, R_SN_TEXT, 0}});
  gp_value = 0x10000000;
  o.got_relocs = recs.data();
  o.conv_scns = &s;
  relocation_count = 0;
  // Only the section records of the object are walked: here the one.
  count_obj_relocations(&s, nullptr, nullptr);
  // proc start 2 + external call 4 + pair 2 + gp-relative 2
  EXPECT_EQ(relocation_count, 10);
  o.conv_scns = nullptr;
}

}  // namespace
