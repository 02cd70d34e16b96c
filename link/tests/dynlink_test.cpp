// The dynamic part's tables on hand-worked inputs: the GOT records, slots,
// page entries and rewritten low halves of one object; the .rel.dyn entries
// kept for an executable and a shared object; the .dynamic count; the
// interface checksum; the dynamic-symbol order; the -init call stub; the
// GOT model and the placement of a dynamic executable; the restart's
// argument vector.
#include <array>
#include <cstring>
#include <string>
#include <cstdio>
#include <unistd.h>

#include "conv_records.h"
#include "dso_layout.h"
#include "dynlist.h"
#include "dynrel.h"
#include "dynscn.h"
#include "got.h"
#include "layout.h"
#include "merge.h"
#include "objfile.h"
#include "platform/endian.h"
#include "pools.h"
#include "relocate.h"
#include "tables.h"
#include "tt.h"

namespace {

reloc rel(int32_t vaddr, uint32_t symndx, uint32_t type, uint32_t ext = 0) {
  reloc r{};
  r.r_vaddr = vaddr;
  r.r_symndx = symndx;
  r.r_type = type;
  r.r_extern = ext;
  return r;
}

// One big-endian object: text at 0 (18 words, the jumps' target 0x40 among
// them), rdata at 0, data at 0x100, its gp value 0x8100.
struct Object {
  obj_file o{};
  std::array<scnhdr, S_NSCN> hdr{};
  aouthdr ah{};
  std::array<unsigned char, 72> text{};
  std::array<unsigned char, 16> data{}, rdata{};
  reloc trel[9], drel[2];
  Object() {
    for (int i = 0; i < S_NSCN; ++i) o.scn[i] = &hdr[i];
    hdr[S_TEXT].s_size = 72;
    hdr[S_RDATA].s_size = 16;
    hdr[S_DATA].s_vaddr = 0x100;
    hdr[S_DATA].s_size = 16;
    ah.gp_value = 0x8100;
    o.ah = &ah;
    o.target_order = 0;
    const uint32_t words[10] = {
        0x3c040000,  // lui   a0, 0          REFHI .data
        0x24840108,  // addiu a0, a0, 0x108  REFLO .data
        0x0c000010,  // jal   0x40           JMPADDR .text
        0x8f858008,  // lw    a1, -32760(gp) GPREL .sdata
        0x0c000010,  // jal   0x40           JMPADDR .text, the same place
        0x3c060001,  // lui   a2, 1          REFHI .data
        0x24c680f0,  // addiu a2, a2, -32528 REFLO .data: 0x80f0
        0x3c070000,  // lui   a3, 0          REFHI .rdata
        0x24e70010,  // addiu a3, a3, 0x10   REFLO .rdata
        0};
    for (int k = 0; k < 10; ++k) plat::pb32(&text[size_t(4 * k)], words[k]);
    plat::pb32(&data[0], 4);  // .word a text address
    plat::pb32(&data[4], 0);  // .word a data address
    trel[0] = rel(0x00, R_SN_DATA, R_REFHI);
    trel[1] = rel(0x04, R_SN_DATA, R_REFLO);
    trel[2] = rel(0x08, R_SN_TEXT, R_JMPADDR);
    trel[3] = rel(0x0c, R_SN_SDATA, R_GPREL);
    trel[4] = rel(0x10, R_SN_TEXT, R_JMPADDR);
    trel[5] = rel(0x14, R_SN_DATA, R_REFHI);
    trel[6] = rel(0x18, R_SN_DATA, R_REFLO);
    trel[7] = rel(0x1c, R_SN_RDATA, R_REFHI);
    trel[8] = rel(0x20, R_SN_RDATA, R_REFLO);
    drel[0] = rel(0x100, R_SN_TEXT, R_REFWORD);
    drel[1] = rel(0x104, R_SN_DATA, R_REFWORD);
    o.nreloc[R_TEXT_I] = 9;
    o.relocs[R_TEXT_I] = trel;
    o.nreloc[R_DATA_I] = 2;
    o.relocs[R_DATA_I] = drel;
    o.contents[C_TEXT] = text.data();
    o.contents[C_RDATA] = rdata.data();
    o.contents[C_DATA] = data.data();
    o.data_start = 0x20;
  }
};

struct Dyn : ::testing::Test {
  void SetUp() override { fresh(); }
  void TearDown() override { reset_globals(); }  // with the GOT's records and tables
  uint32_t *alloc(Object &x, got_reloc **r, int *n) { return alloc_got(&x.o, r, n); }
};

TEST_F(Dyn, RecordsSlotsAndWordCountsOfOneObject) {
  for (int main_program : {1, 0}) {
    fresh();
    linking_main = main_program;
    Object x;
    got_reloc *r = nullptr;
    int n = -1;
    uint32_t *t = alloc(x, &r, &n);
    ASSERT_NE(r, nullptr);
    struct Want {
      uint32_t value;
      int flags;
      int section;
    } want[11] = {{0, 8, 3},      {4, 2, 3},     {0x40, 0, 1},  {0x108, 0, 4},
                  {0x40, 0, 1},   {0, 8, 3},     {0x18, 2, 3},  {0, 8, 2},
                  {0x20, 2, 2},   {4, 4, 1},     {0, 4, 3}};
    for (int k = 0; k < 11; ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(r[k].value, want[k].value);
      EXPECT_EQ(r[k].flags, want[k].flags);
      EXPECT_EQ(r[k].section, want[k].section);
    }
    // Two jumps to one place share a slot; the gp-relative load takes the next.
    ASSERT_EQ(n, 2);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t[0], 0x40u);
    EXPECT_EQ(t[1], 0x108u);
    EXPECT_EQ(t[2], 1u);
    EXPECT_EQ(t[3], 4u);
    EXPECT_EQ(r[2].got_offset, 4);
    EXPECT_EQ(r[4].got_offset, 4);
    EXPECT_EQ(r[3].got_offset, 8);
    EXPECT_EQ(igotMax, 3);
    // An executable keeps only external words; a shared object every word.
    EXPECT_EQ(nrefword, main_program ? 1 : 3);
    EXPECT_EQ(ncompactrefword, 2);
  }
}

TEST_F(Dyn, ObjectsWithoutRelocationsTakeNoSlot) {
  Object x;
  x.o.nreloc[R_TEXT_I] = x.o.nreloc[R_DATA_I] = 0;
  got_reloc *r = reinterpret_cast<got_reloc *>(1);
  int n = -1;
  EXPECT_EQ(alloc_got(&x.o, &r, &n), nullptr);
  EXPECT_EQ(r, nullptr);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(igotMax, 1);
}

TEST_F(Dyn, PageEntriesAndRewrittenLowHalves) {
  Object x;
  got_reloc *r = nullptr;
  int n = 0;
  uint32_t *t = alloc(x, &r, &n);
  cur_obj = &x.o;
  build_dyn_objlist(t, r, n);
  // .rdata 0x20000 bytes, data areas summing past two 64 KB pages.
  nlit8Max = 3;  // 24 bytes, 32 rounded
  nlit4Max = 1;  // 16 rounded
  d_size = 0x10000;
  sd_size = 0x10;
  b_size = 0x20;
  rd_size = 0x20000;
  neworder = 1;
  num_used_extern = 2;
  // data: 0x2205f / 64K + 1 = 3; GOT 32 bytes: 0; rdata (0x31fff / 64K) + 1 = 4.
  EXPECT_EQ(make_local_data_got(), 7);
  EXPECT_EQ(got_page_entries, 7);
  EXPECT_EQ(got_rdpage_entries, 4);
  EXPECT_EQ(igotMax, 10);

  rd_base = 0x5fc00200;
  t_base = 0x5fc00300;
  d_base = 0x5fe00000;
  sd_base = 0x5fe01000;
  prepic_fix_got();
  // .data 0x108 lies at d_base + 0x20 + 8: page 0 of the data area, after
  // the four read-only pages.
  EXPECT_EQ(r[0].flags, 0);
  EXPECT_EQ(r[0].got_offset, 4 * (4 + 0) + 4);
  EXPECT_EQ(r[1].got_offset, 0x0028);
  EXPECT_EQ(r[1].value, 0x108u);
  EXPECT_EQ(plat::ub32(&x.text[4]), 0x24840028u);
  // 0x80f0 moves to 0x5fe08010: a low half of 0x8000 or more takes the next page.
  EXPECT_EQ(r[5].got_offset, 4 * (4 + 1) + 4);
  EXPECT_EQ(r[6].got_offset, 0x8010);
  EXPECT_EQ(plat::ub32(&x.text[24]), 0x24c68010u);
  // A read-only address indexes the read-only pages.
  EXPECT_EQ(r[7].got_offset, 4 * 0 + 4);
  EXPECT_EQ(plat::ub32(&x.text[32]), 0x24e70210u);
  // Local address entries follow the page entries.
  EXPECT_EQ(r[2].got_offset, 4 + 4 * 7);
  EXPECT_EQ(r[3].got_offset, 8 + 4 * 7);

  fix_got(&x.o, nullptr, nullptr);
  EXPECT_EQ(t[0], 0x5fc00340u);
  EXPECT_EQ(t[1], 0x5fe01108u);
  reset_dynlist();
}

// Two high halves of .data sharing the low half after them (gcc -O2 writes
// them where two paths reach one address): each takes that low half's page.
TEST_F(Dyn, HighHalvesSharingOneLowHalf) {
  Object x;
  plat::pb32(&x.text[16], 0x3c060001);  // lui a2, 1 in place of the second jal
  x.trel[4] = rel(0x10, R_SN_DATA, R_REFHI);
  got_reloc *r = nullptr;
  int n = 0;
  uint32_t *t = alloc(x, &r, &n);
  cur_obj = &x.o;
  build_dyn_objlist(t, r, n);
  d_size = 0x10000;
  rd_size = 0x20000;
  neworder = 1;
  num_used_extern = 2;
  make_local_data_got();
  rd_base = 0x5fc00200;
  t_base = 0x5fc00300;
  d_base = 0x5fe00000;
  sd_base = 0x5fe01000;
  prepic_fix_got();
  // 0x80f0 moves to 0x5fe08010, on the second data page (after four
  // read-only ones), for both high halves.
  EXPECT_EQ(r[4].flags, 0);
  EXPECT_EQ(r[5].flags, 0);
  EXPECT_EQ(r[4].got_offset, 4 * (4 + 1) + 4);
  EXPECT_EQ(r[5].got_offset, 4 * (4 + 1) + 4);
  EXPECT_EQ(r[6].got_offset, 0x8010);
  EXPECT_EQ(plat::ub32(&x.text[24]), 0x24c68010u);
  reset_dynlist();
}

TEST_F(Dyn, FixedImmedPerSection) {
  Object x;
  t_base = 0x400100;
  d_base = 0x10000000;
  b_base = 0x10002000;
  x.o.text_start = 0x40;
  x.o.bss_start = 0x10;
  x.hdr[S_BSS].s_vaddr = 0x300;
  EXPECT_EQ(fixed_immed(R_SN_TEXT, 0x8, &x.o), 0x400148u);
  EXPECT_EQ(fixed_immed(R_SN_DATA, 0x104, &x.o), 0x10000024u);
  EXPECT_EQ(fixed_immed(R_SN_BSS, 0x304, &x.o), 0x10002014u);
  EXPECT_EQ(fixed_immed(R_SN_XDATA, 0x1234, &x.o), 0x1234u);  // unknown: unchanged
}

TEST_F(Dyn, RelDynEntriesKeptPerKindOfOutput) {
  Object x;
  cur_obj = &x.o;
  MEXTR text{}, data{};
  text.outnum = 0;
  data.outnum = 4;
  pextscn[R_SN_TEXT] = &text;
  pextscn[R_SN_DATA] = &data;
  MEXTR *ext = senter_mext("f");
  ext->outnum = 9;
  x.o.extmap_base = allo_extmap(1);
  x.o.hdr.iextMax = 1;
  set_extmap(x.o.extmap_base, ext);
  sflag = 1;
  // A shared object: every word, a code address in .rdata (a table of
  // procedures) as well, since the object may be loaded anywhere.
  linking_main = 0;
  add_relscn(&x.drel[1], 0x1000, 0);
  reloc in_rdata = rel(0x0, R_SN_TEXT, R_REFWORD);
  add_relscn(&in_rdata, 0x1000, 0);
  add_relscn(&x.drel[0], 0x1000, 0);
  reloc e = rel(0x108, 0, R_REFWORD, 1);
  add_relscn(&e, 0x1000, 0);
  ASSERT_EQ(relscn_entries(), 5);
  EXPECT_EQ(relscn_entry(0).r_info, 0u);
  EXPECT_EQ(relscn_entry(1).r_offset, 0x1104u);
  EXPECT_EQ(relscn_entry(1).r_info, (5u << 8) | 2);
  EXPECT_EQ(relscn_entry(2).r_offset, 0x1000u);
  EXPECT_EQ(relscn_entry(2).r_info, (1u << 8) | 2);
  EXPECT_EQ(relscn_entry(3).r_info, (1u << 8) | 2);
  EXPECT_EQ(relscn_entry(4).r_info, (10u << 8) | 2);
  // An executable: the external word alone.
  reset_dynrel();
  linking_main = 1;
  add_relscn(&x.drel[0], 0, 0);
  add_relscn(&e, 0, 0);
  ASSERT_EQ(relscn_entries(), 2);
  EXPECT_EQ(relscn_entry(1).r_info, (10u << 8) | 2);
  pextscn[R_SN_TEXT] = pextscn[R_SN_DATA] = nullptr;
}

// A stored address of an undefined procedure that no linked shared object
// defines cannot be bound before run time: quickstart goes.
TEST_F(Dyn, StoredAddressOfAnUnboundProcedureCostsQuickstart) {
  Object x;
  cur_obj = &x.o;
  linking_main = 1;
  sflag = 1;
  struct Case {
    const char *name;
    uint32_t st;
    bool taken;
    int state;
    int quick;
  } cases[] = {{"bound", stProc, true, MS_SHARED, 1},
               {"data", stGlobal, true, MS_UNDEF, 1},
               {"called", stProc, false, MS_UNDEF, 1},
               {"unbound", stProc, true, MS_UNDEF, 0}};
  x.o.extmap_base = allo_extmap(4);
  x.o.hdr.iextMax = 4;
  for (int k = 0; k < 4; ++k) {
    MEXTR *m = senter_mext(cases[k].name);
    m->ext.asym.st = cases[k].st;
    m->addr_taken = cases[k].taken;
    set_mext_state(m, cases[k].state);
    m->outnum = k;
    set_extmap(x.o.extmap_base + k, m);
  }
  for (int k = 0; k < 4; ++k) {
    dt_flags = RHF_QUICKSTART;
    reloc e = rel(0x108, uint32_t(k), R_REFWORD, 1);
    add_relscn(&e, 0, 0);
    EXPECT_EQ(dt_flags & RHF_QUICKSTART, cases[k].quick) << cases[k].name;
  }
}

TEST_F(Dyn, DynamicEntriesOfAnExecutable) {
  sharable = 1;
  neworder = 1;
  imextMax = 10;
  num_used_extern = 4;
  igotMax = 5;
  // No library, conflict, word relocation, search path, -init or -fini:
  // rows 7 to 17, 18 (neworder), 19, 24, 29 to 31.
  make_dsoscn();
  EXPECT_EQ(dynentries, 17);
  EXPECT_EQ(gotsymno, 11 - 4);
  EXPECT_EQ(got_size, 48);  // 4 * (5 + 4) = 36, rounded to 16
  EXPECT_EQ(dsoscn[2].s_size, 8 * 17 + 8);
  EXPECT_EQ(dsoscn[8].s_size, 16 * 11);
  EXPECT_EQ(dsoscn[4].s_size, 0);  // no .rel.dyn
  EXPECT_EQ(dso_nscns, 5);
  // A shared object adds the time stamp and checksum, its name, and with
  // two word relocations the three .rel.dyn entries.
  fresh();
  sharable = 2;
  neworder = 1;
  soname = "libx.so";
  nrefword = 3;
  init_size = fini_size = 64;
  make_dsoscn();
  EXPECT_EQ(dynentries, 17 + 3 + 3 + 2);
  EXPECT_EQ(dsoscn[4].s_size, 32);
  EXPECT_EQ(dsoname_index, 1u);
}

TEST_F(Dyn, InterfaceChecksumAndAlignments) {
  // c = 33 * c + byte over "ab\0" from the common sizes 5.
  const char names[] = {'a', 'b', 0};
  const uint32_t c = ((5u * 33 + 'a') * 33 + 'b') * 33 + 0;
  EXPECT_EQ(interface_checksum(5, names, 3), c);
  EXPECT_EQ(alignment_size(1), 1u);
  EXPECT_EQ(alignment_size(3), 2u);
  EXPECT_EQ(alignment_size(7), 4u);
  EXPECT_EQ(alignment_size(64), 8u);
}

TEST_F(Dyn, HiddenNamesAndConflicts) {
  list_add(&hide_sym, const_cast<char *>("secret"), "hidden", 1);
  EXPECT_EQ(non_hidden("secret"), 0);
  EXPECT_EQ(non_hidden("public"), 1);
  MEXTR a{}, b{};
  add_conflictlist(&a);
  EXPECT_EQ(is_conflict(&a), 1);
  EXPECT_EQ(is_conflict(&b), 0);
  EXPECT_EQ(nconflictlist, 1);
}

TEST_F(Dyn, InitStubWords) {
  targetsex = 0;
  gp_value = 0x10008000 + 0x400000;
  igotMax = 6;
  gotsymno = 8;
  got_gpoffset = -0x7ff0;
  MEXTR proc{};
  proc.outnum = 10;  // dynamic symbol 11: global entry 3
  unsigned char out[64];
  const uint32_t at = 0x10000000 + 0x400000;  // gp - at = 0x8000
  make_init_stub(out, at, &proc);
  // G = (6 + 10 - 8) * 4 - 0x7ff0 + 4 = -0x7fcc
  const uint32_t want[16] = {0x3c1c0001, 0x279c8000, 0x0399e021, 0x27bdffd8, 0xafbc0018, 0xafbf0014,
                             0x8f998034, 0,          0x0320f809, 0,          0x8fbf0014, 0x8fbc0018,
                             0x27bd0028, 0x03e00008, 0,          0};
  for (int k = 0; k < 16; ++k) EXPECT_EQ(plat::ub32(out + 4 * k), want[k]) << k;
}

TEST_F(Dyn, StubAreaOfUndefinedProcedures) {
  targetsex = 0;
  got_gpoffset = -0x7ff0;
  num_undefined_text = 3;  // entry 0 and two stubs
  MEXTR *data = senter_mext("undef_data");  // not a procedure: no stub
  (void)data;
  MEXTR *f = senter_mext("f");
  f->ext.asym.st = stProc;
  f->outnum = 4;
  MEXTR *g = senter_mext("g");
  g->ext.asym.st = stProc;
  g->outnum = 7;
  g->addr_taken = 1;
  std::array<unsigned char, 48> raw{};
  conv_section stubs{};
  stubs.raw = raw.data();
  fix_ext(imextMax, &stubs, 0x400100);
  const uint32_t want[12] = {0x03e00008, 0, 0, 0,                                 // jr $31
                             0x8f998010, 0x03e07821, 0x0320f809, 0x24180005,      // f
                             0x8f998010, 0x03e07821, 0x0320f809, 0x24180008};     // g
  for (int k = 0; k < 12; ++k) EXPECT_EQ(plat::ub32(&raw[size_t(4 * k)]), want[k]) << k;
  EXPECT_EQ(uint32_t(f->ext.asym.value), 0x400110u);
  EXPECT_EQ(f->dyn_value, 0x400110u);
  // An address-taken procedure keeps its value; its GOT entry names the stub.
  EXPECT_EQ(g->ext.asym.value, 0);
  EXPECT_EQ(g->dyn_value, 0x400120u);
}

TEST_F(Dyn, DynamicSymbolOrder) {
  neworder = 1;
  num_undefined_text = 3;
  struct S {
    const char *name;
    int st, sc;
    int32_t value;
    bool referenced;
  } syms[] = {{"r_hi", stProc, scText, 0x400200, true},
              {".data", stLocal, scData, 0x10000000, false},
              {"u_b", stGlobal, scData, 0x10000010, false},
              {"undef_proc", stProc, scUndefined, 0x400208, true},
              {".text", stLocal, scText, 0x400100, false},
              {"u_a", stGlobal, scData, 0x10000004, false}};
  for (const S &s : syms) {
    MEXTR *m = senter_mext(s.name);
    m->ext.asym.st = uint32_t(s.st);
    m->ext.asym.sc = uint32_t(s.sc);
    m->ext.asym.value = s.value;
    if (s.referenced) m->flags |= MF_REFERENCED;
  }
  std::vector<int> order;
  for (int i = 0; i < imextMax; ++i) order.push_back(i);
  std::stable_sort(order.begin(), order.end(), [](int a, int b) { return ext_cmp(a, b) < 0; });
  // Locals by value, unreferenced by value, then referenced with the
  // undefined procedure counted 12 bytes lower (0x4001fc < 0x400200).
  const char *want[] = {".text", ".data", "u_a", "u_b", "undef_proc", "r_hi"};
  ASSERT_EQ(order.size(), 6u);
  for (size_t k = 0; k < 6; ++k) EXPECT_STREQ(xmext(order[k])->name, want[k]) << k;
}

TEST_F(Dyn, GotModelAndPlacementOfAnExecutable) {
  struct Case {
    int32_t got, sd;
    int big;
  } cases[] = {{65535, 0, 0}, {65536, 0, 1}, {0x8000, 0x8000, 0}, {0x8000, 0x8001, 1}};
  for (const Case &c : cases) {
    fresh();
    sharable = 1;
    outmagic = 0x10b;
    abi_output = 1;
    ELFflag = 1;
    Sflag = 1;  // the ABI warning is not under test here
    got_size = c.got;
    sd_size = c.sd;
    d_size = 0x20;
    t_size = 0x100;
    dsoscn_t_size = 0x200;
    rd_size = 0x30;
    EXPECT_EQ(dso_layout(0x140), 0x140);
    EXPECT_EQ(need_big_got, c.big) << c.got << " " << c.sd;
    EXPECT_EQ(base_address, 0x400000u);
    EXPECT_EQ(dsoscn_base, 0x400140u);
    EXPECT_EQ(rd_base, 0x400340u);
    EXPECT_EQ(t_base, 0x400370u);
    EXPECT_EQ(d_base, 0x100c0000u);
    if (c.big) {
      EXPECT_EQ(got_base, 0x100c0020u);
      // Without small data gp serves .sbss, after the GOT; with some, the GOT.
      EXPECT_EQ(gp_value, (c.sd ? got_base : sb_base) + 0x7ff0);
      EXPECT_EQ(sb_base, got_base + uint32_t(c.got) + uint32_t(c.sd));
    } else {
      EXPECT_EQ(sd_base, 0x100c0020u);
      EXPECT_EQ(got_base, 0x100c0020u + uint32_t(c.sd));
    }
  }
  fresh();
  sharable = 1;
  outmagic = 0x10b;
  abi_output = 0;
  dso_layout(0x100);
  EXPECT_EQ(d_base, 0x10000000u);
}

// A shared object's sizes come from its objects: their sums for the
// registry's request wrap as the target's addresses do (the sanitizer build
// stops on a sum that overflows an int).
TEST_F(Dyn, RegistrySizesPastTwoGigabytesWrap) {
  sharable = 2;
  outmagic = 0x10b;
  Sflag = 1;
  soname = "libbig.so";
  registry_file_name = ::testing::TempDir() + "dynlink_so_locations_" + std::to_string(::getpid());
  std::remove(registry_file_name.c_str());
  d_size = 0x20;
  sb_size = 0x47000000;
  b_size = 0x6c000000;
  t_size = 0x7ff00000;
  rd_size = 0x7ff00000;
  ::testing::internal::CaptureStderr();
  const int st = exit_status([] { dso_layout(0x100); });
  const std::string err = ::testing::internal::GetCapturedStderr();
  std::remove(registry_file_name.c_str());
  EXPECT_EQ(st, -1) << err;  // returned
  EXPECT_EQ(base_address % 4096, 0u);
}

TEST_F(Dyn, RestartArgumentsAndTheSecondRun) {
  char a0[] = "telmar", a1[] = "-o", a2[] = "x", a3[] = "-extra_text_sections", a4[] = "1";
  char *argv[] = {a0, a1, a2, a3, a4, nullptr};
  char **out = nullptr;
  ASSERT_TRUE(restart_arguments(3, argv, -2, &out));
  EXPECT_STREQ(out[0], "telmar");
  EXPECT_STREQ(out[2], "x");
  EXPECT_STREQ(out[3], "-extra_text_sections");
  EXPECT_STREQ(out[4], "-2");
  EXPECT_EQ(out[5], nullptr);
  // The vector the restart made marks the run it starts.
  EXPECT_FALSE(restart_arguments(5, argv, 0, &out));
}

}  // namespace
