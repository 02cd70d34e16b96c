// The dynamic object list: what an object carries when it joins, the output
// addresses its sections receive, the conversion hooks' growth bookkeeping
// and the -reorginfo summary.
#include "dynlist.h"

#include <array>
#include <cstdlib>
#include <vector>

#include "lists.h"
#include "objfile.h"
#include "conv_records.h"
#include "pic.h"
#include "telmar.h"
#include "tt.h"

namespace {

struct FakeObject {
  obj_file o{};
  std::array<scnhdr, S_NSCN> hdr{};
  std::array<unsigned char, 64> text{}, init{}, rdata{};
  FakeObject(int32_t text_size, int32_t init_size) {
    for (int i = 0; i < S_NSCN; ++i) o.scn[i] = &hdr[i];
    hdr[S_TEXT].s_size = text_size;
    hdr[S_INIT].s_size = init_size;
    if (text_size) o.contents[C_TEXT] = text.data();
    if (init_size) o.contents[C_INIT] = init.data();
  }
  // The conversion's words replace the contents and belong to the object.
  ~FakeObject() {
    for (int k = 0; k < C_N; ++k)
      if (o.contents_own[k]) std::free(o.contents[k]);
  }
};

struct DynList : ::testing::Test {
  void SetUp() override {
    fresh();
    reset_dynlist();
    for (auto &s : scn_rel) s = 0;
  }
  void TearDown() override {
    reset_dynlist();  // with each listed object's section lists and records
    for (FakeObject *f : made) delete f;
    reset_globals();
  }
  std::vector<FakeObject *> made;
  FakeObject *join(int32_t text_size, int32_t init_size, uint32_t *tbl = nullptr, int count = 0) {
    made.push_back(new FakeObject(text_size, init_size));
    cur_obj = &made.back()->o;
    build_dyn_objlist(tbl, nullptr, count);
    return made.back();
  }
};

conv_section *only(list_node *l) {
  EXPECT_NE(l, nullptr);
  if (!l) return nullptr;
  EXPECT_EQ(l->next, nullptr);
  return static_cast<conv_section *>(l->element);
}

TEST_F(DynList, AnObjectJoinsWithItsSectionLists) {
  uint32_t tbl[6] = {};
  igotMax = 1 + 4 + 3;  // entry 0, four page entries, this object's three slots
  got_page_entries = 4;
  auto *f = new FakeObject(0x40, 0x10);
  made.push_back(f);
  obj_file &o = f->o;
  // Relocation counts: text 5, init 2, fini 1, rdata 7, data 3, sdata 4.
  const int counts[R_NREL] = {5, 2, 1, 7, 3, 4};
  for (int i = 0; i < R_NREL; ++i) o.nreloc[i] = counts[i];
  reloc rels[R_NREL][1];
  for (int i = 0; i < R_NREL; ++i) o.relocs[i] = rels[i];
  o.contents[C_RDATA] = f->rdata.data();
  const int classes[] = {scRData, scText, scInit, scFini, scData, scSData, scSBss, scBss};
  for (int k = 0; k < 8; ++k) scn_rel[classes[k]] = 100 + k;
  cur_obj = &o;
  build_dyn_objlist(tbl, nullptr, 3);

  ASSERT_NE(p_objlist_head, nullptr);
  EXPECT_EQ(p_objlist_head->element, &o);
  EXPECT_EQ(o.local_got_table, tbl);
  EXPECT_EQ(o.local_got_count, 3);
  EXPECT_EQ(o.first_local_got, 1);  // 8 - 4 - 3
  struct Want {
    int list, type;
    ScnIndex scn;
    int reloc;  // -1: none
    unsigned char *raw;
    int first_rel, scn_rel;
  } wants[] = {
      {0, 2, S_RDATA, R_RDATA_I, f->rdata.data(), 5 + 2 + 1, 100},
      {1, 1, S_TEXT, R_TEXT_I, f->text.data(), 0, 101},
      {2, 7, S_INIT, R_INIT_I, f->init.data(), 5, 102},
      {12, 12, S_FINI, R_FINI_I, nullptr, 5 + 2, 103},
      {3, 3, S_DATA, R_DATA_I, nullptr, 5 + 2 + 1 + 7, 104},
      {6, 4, S_SDATA, R_SDATA_I, nullptr, 5 + 2 + 1 + 7 + 3, 105},
      {7, 5, S_SBSS, -1, nullptr, 0, 106},
      {8, 6, S_BSS, -1, nullptr, 0, 107},
  };
  bool listed[15] = {};
  for (auto &w : wants) {
    SCOPED_TRACE(w.list);
    listed[w.list] = true;
    conv_section *r = only(o.conv_lists[w.list]);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->type, w.type);
    EXPECT_EQ(r->p_scnhdr, &f->hdr[w.scn]);
    EXPECT_EQ(r->nrel, w.reloc < 0 ? 0 : counts[w.reloc]);
    EXPECT_EQ(r->rel, w.reloc < 0 ? nullptr : rels[w.reloc]);
    EXPECT_EQ(r->raw, w.raw);
    EXPECT_EQ(r->first_rel, w.first_rel);
    EXPECT_EQ(r->scn_rel, w.scn_rel);
    EXPECT_EQ(r->extra, 0);
    EXPECT_EQ(r->change, nullptr);
    EXPECT_EQ(r->map, nullptr);
  }
  for (int l = 0; l < 15; ++l)
    if (!listed[l]) {
      EXPECT_EQ(o.conv_lists[l], nullptr) << l;
    }
}

TEST_F(DynList, ObjectsStayInPassOneOrder) {
  FakeObject *a = join(4, 0), *b = join(0, 4), *c = join(8, 0);
  EXPECT_EQ(list_entry(p_objlist_head, 0), &a->o);
  EXPECT_EQ(list_entry(p_objlist_head, 1), &b->o);
  EXPECT_EQ(list_entry(p_objlist_head, 2), &c->o);
  EXPECT_EQ(list_entry(p_objlist_head, 3), reinterpret_cast<void *>(-1L));
}

TEST_F(DynList, SectionsGetTheirOutputAddresses) {
  t_base = 0x400000;
  i_base = 0x480000;
  f_base = 0x490000;
  rd_base = 0x10000000;
  d_base = 0x10010000;
  sd_base = 0x10020000;
  sb_base = 0x10030000;
  b_base = 0x10040000;
  FakeObject *a = join(0x40, 0x10);
  obj_file &o = a->o;
  for (ScnIndex s : {S_FINI, S_RDATA, S_DATA, S_SDATA, S_SBSS, S_BSS}) a->hdr[s].s_size = 0x20;
  a->hdr[S_LIT8].s_size = 0x20;
  o.text_start = 0x100;
  o.init_start = 0x10;
  o.fini_start = 0x20;
  o.rdata_start = 0x30;
  o.data_start = 0x40;
  o.sdata_start = 0x50;
  o.sbss_start = 0x60;
  o.bss_start = 0x70;
  FakeObject *empty = join(0, 0);
  empty->o.text_start = 0x999;
  foreach(p_objlist_head, mark_addr, nullptr);
  EXPECT_EQ(uint32_t(a->hdr[S_TEXT].s_paddr), 0x400100u);
  EXPECT_EQ(uint32_t(a->hdr[S_INIT].s_paddr), 0x480010u);
  EXPECT_EQ(uint32_t(a->hdr[S_FINI].s_paddr), 0x490020u);
  EXPECT_EQ(uint32_t(a->hdr[S_RDATA].s_paddr), 0x10000030u);
  EXPECT_EQ(uint32_t(a->hdr[S_DATA].s_paddr), 0x10010040u);
  EXPECT_EQ(uint32_t(a->hdr[S_SDATA].s_paddr), 0x10020050u);
  EXPECT_EQ(uint32_t(a->hdr[S_SBSS].s_paddr), 0x10030060u);
  EXPECT_EQ(uint32_t(a->hdr[S_BSS].s_paddr), 0x10040070u);
  EXPECT_EQ(a->hdr[S_LIT8].s_paddr, 0);  // no conversion record
  EXPECT_EQ(empty->hdr[S_TEXT].s_paddr, 0);  // nothing of it in the output
}

TEST_F(DynList, ConversionTotalsFollowTextOrInit) {
  num_undefined_text = 0;  // no call-stub room in front of the first text
  FakeObject *a = join(0x40, 0);
  total_extra = 40;
  total_init_extra = 8;
  picie();
  EXPECT_EQ(cur_obj, &a->o);
  EXPECT_EQ(cum_total_extra, 40);
  EXPECT_EQ(cum_init_extra, 0);
  // The walk over a text object and an init-only one; each object's words
  // are converted once, as in a link (converted words are no input).
  reset_dynlist();
  join(0x40, 0);
  join(0, 0x10);
  total_extra = 40;
  total_init_extra = 8;
  cum_total_extra = 0;
  picie();
  EXPECT_EQ(cum_total_extra, 40);  // the text object
  EXPECT_EQ(cum_init_extra, 8);    // the init-only object
}

TEST_F(DynList, ReorgInfo) {
  struct Case {
    uint32_t orig, out, in;
    const char *text;
  } cases[] = {
      {100, 100, 100, "100 original instructions increased to 100 (0.00 %)\n"},
      {0, 0, 0, "0 original instructions increased to 0 (0.00 %)\n"},
      {100, 120, 130,
       "100 original instructions increased to 120 (20.00 %)\nsaved 10 inst out of 130 due to reorg (7.69 %)\n"},
      {100, 90, 120,
       "100 original instructions increased to 90 (-10.00 %)\nsaved 30 inst out of 120 due to reorg (25.00 %)\n"},
  };
  for (auto &c : cases) {
    reorginfo = 1;
    origtotal = c.orig;
    totalout = c.out;
    totalin = c.in;
    ::testing::internal::CaptureStdout();
    picie();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.text);
  }
  reorginfo = 0;
  ::testing::internal::CaptureStdout();
  picie();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(DynList, TextMovesByTheGrowthBeforeIt) {
  num_undef_text_size = 32;
  FakeObject *a = join(0x40, 0), *b = join(0, 0x10), *c = join(0x20, 0x10);
  a->o.text_start = 0;
  b->o.text_start = 0x40;
  c->o.text_start = 0x40;
  unsigned char newa[0x50], newb[0x18], newc[0x24];
  a->o.conv_scns[1].raw = newa;  // the text record
  a->o.conv_scns[1].extra = 16;
  b->o.conv_scns[2].raw = newb;  // the init record
  b->o.conv_scns[2].extra = 8;
  c->o.conv_scns[1].raw = newc;
  c->o.conv_scns[1].extra = 4;
  c->o.conv_scns[2].extra = 12;  // text wins: its init stays as it was
  post_picie();
  EXPECT_EQ(a->o.contents[C_TEXT], newa);
  EXPECT_EQ(a->o.text_start, 0 + 0 + 32);
  EXPECT_EQ(a->hdr[S_TEXT].s_size, 0x50);
  EXPECT_EQ(b->o.contents[C_INIT], newb);
  EXPECT_EQ(b->o.text_start, 0x40);  // no text: it keeps its place
  EXPECT_EQ(b->hdr[S_INIT].s_size, 0x18);
  EXPECT_EQ(cum_init_extra, 8);
  EXPECT_EQ(c->o.contents[C_TEXT], newc);
  EXPECT_EQ(c->o.text_start, 0x40 + 16 + 32);  // only a's growth, not b's
  EXPECT_EQ(c->hdr[S_TEXT].s_size, 0x24);
  EXPECT_EQ(c->hdr[S_INIT].s_size, 0x10);
}

}  // namespace

// The conversion walks an object's section records list by list: rdata,
// text, init, data, sdata, sbss, bss, fini; a walker's result other than -1
// ends the walk.  Pass 1's walk gives code sections their change records and
// maps, a non-empty rdata its relocation marks, and nothing to the others.
TEST_F(DynList, SectionWalkAndPassOneSetUp) {
  FakeObject *a = join(0x40, 0x10);
  a->hdr[S_RDATA].s_size = 8;
  a->hdr[S_DATA].s_size = 8;
  std::vector<int> seen;
  auto record = [](conv_section *s, void *arg) -> long {
    static_cast<std::vector<int> *>(arg)->push_back(s->type);
    return -1;
  };
  EXPECT_EQ(telmar_foreach_section(record, &a->o, &seen), -1);
  EXPECT_EQ(seen, (std::vector<int>{2, 1, 7, 3, 4, 5, 6, 12}));
  auto stop = [](conv_section *s, void *) -> long { return s->type == 7 ? 0 : -1; };
  EXPECT_EQ(telmar_foreach_section(stop, &a->o, nullptr), 0);

  EXPECT_EQ(telmar_foreach_section(initialize_change, &a->o, nullptr), -1);
  const conv_section *c = a->o.conv_scns;
  EXPECT_NE(c[0].has_rel, nullptr);  // rdata
  EXPECT_EQ(c[0].change, nullptr);
  for (int k : {1, 2, 3}) {  // text, init, fini (empty: one record, a one-word map)
    EXPECT_NE(c[k].change, nullptr) << k;
    EXPECT_NE(c[k].map, nullptr) << k;
  }
  for (int k : {4, 5, 6, 7}) EXPECT_EQ(c[k].change, nullptr) << k;
  EXPECT_EQ(c[4].has_rel, nullptr);
  // The record before the first instruction reads as zero.
  EXPECT_EQ(c[1].change[-1].bits, 0u);
}
