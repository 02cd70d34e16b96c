// gp tables: merges worked out by hand, the table checks, the objects' own
// tables through merge_gpts, the tables written into a relocatable output,
// and the best -G report.
#include <string>
#include <vector>

#include "gptables.h"
#include "objload.h"
#include "output.h"
#include "platform/endian.h"

namespace {

using Table = std::vector<gp_entry>;

// Copies the first count entries, header included; the array may have unused room after them.
Table entries(const gpt_desc &t) { return Table(t.entries, t.entries + t.count); }

std::string show(const Table &t) {
  std::string s;
  for (auto &e : t) s += "{" + std::to_string(e.g_value) + "," + std::to_string(e.bytes) + "}";
  return s;
}

// Writes into the table's existing array without growing it, so there must be room for all of v.
void set(gpt_desc &t, const Table &v) {
  for (size_t k = 0; k < v.size(); ++k) t.entries[k] = v[k];
  t.count = int32_t(v.size());
}

// Gives each test new merged tables and a current object whose name, x.o, shows up in format
// errors. A test that starts over midway repeats the calls to fresh and init_merge_gpt and sets
// progname again.
struct GpTest : ::testing::Test {
  obj_file dummy{};
  void SetUp() override {
    fresh();
    progname = "telmar";
    init_merge_gpt();
    dummy.name = const_cast<char *>("x.o");
    cur_obj = &dummy;
  }
  void TearDown() override {
    cur_obj = nullptr;
    reset_globals();
  }
  // Merges a table given with its header into `m`; returns the exit status
  // (-1 when the merge returned) and leaves standard error in err.
  int merge(gpt_desc *m, Table o, int32_t size, const char *name = ".sdata") {
    gpt_desc d{o.data(), int32_t(o.size()), int32_t(o.size())};
    ::testing::internal::CaptureStderr();
    int st = exit_status([&] { merge_gpt(m, &d, &wgpt, size, name); });
    err = ::testing::internal::GetCapturedStderr();
    return st;
  }
  std::string err;
};

// The first entry is a header holding the object's own -G value; the rest give the bytes needed
// from each g_value up. In the second merge 4 rounds to 16 and 40 to 48, so 0 has 16+16=32, the
// new step 4 has 16+48=64, and 8 has 112+48=160.
TEST_F(GpTest, MergesAddStepFunctionsWithObjectSizesRoundedTo16) {
  EXPECT_EQ(show(entries(sd_mgpt)), "{8,0}{0,0}");
  ASSERT_EQ(merge(&sd_mgpt, {{8, 0}, {0, 16}, {8, 100}}, 16), -1) << err;
  EXPECT_EQ(show(entries(sd_mgpt)), "{8,0}{0,16}{8,112}");
  ASSERT_EQ(merge(&sd_mgpt, {{4, 0}, {0, 4}, {4, 40}}, 4), -1) << err;
  EXPECT_EQ(show(entries(sd_mgpt)), "{8,0}{0,32}{4,64}{8,160}");
  // The working table holds the old array for the next merge.
  EXPECT_NE(wgpt.entries, sd_mgpt.entries);
  EXPECT_EQ(show(entries(sb_mgpt)), "{8,0}{0,0}");
  // An empty object table changes nothing.
  ASSERT_EQ(merge(&sd_mgpt, {}, 100), -1);
  EXPECT_EQ(show(entries(sd_mgpt)), "{8,0}{0,32}{4,64}{8,160}");
}

TEST_F(GpTest, MergeRunsPastEitherTable) {
  // The object's steps beyond the merged table's last one, and the reverse.
  ASSERT_EQ(merge(&sd_mgpt, {{8, 0}, {0, 0}, {2, 10}, {16, 50}}, 50), -1) << err;
  EXPECT_EQ(show(entries(sd_mgpt)), "{8,0}{0,0}{2,16}{16,64}");
  // A lone step at 0 holds for every larger g_value too, so its rounded 16 bytes turn 0, 16 and 64
  // into 16, 32 and 80.
  ASSERT_EQ(merge(&sd_mgpt, {{8, 0}, {0, 1}}, 1), -1) << err;
  EXPECT_EQ(show(entries(sd_mgpt)), "{8,0}{0,16}{2,32}{16,80}");
  // Growing past the 128 entries the tables start with.
  Table big{{8, 0}};
  // The g_values run 0, 3, 5 and so on to 599, so none but 0 coincides with a merged one.
  for (int g = 0; g < 300; ++g) big.push_back({g * 2 + 1 - (g == 0), g * 16});
  ASSERT_EQ(merge(&sd_mgpt, big, 0), -1) << err;
  ASSERT_EQ(sd_mgpt.count, 1 + 300 + 2);  // 2 and 16 are new g_values, 0 shared
  EXPECT_EQ(sd_mgpt.entries[sd_mgpt.count - 1].g_value, 599);
  EXPECT_EQ(sd_mgpt.entries[sd_mgpt.count - 1].bytes, 299 * 16 + 80);
}

// With countflag 0 the section size replaces the table: 20 rounds to 32, so 16 and 112 become 48
// and 144. The table passed has no entry for 0, which would otherwise be a format error.
TEST_F(GpTest, NocountAddsTheRoundedSizeEverywhere) {
  ASSERT_EQ(merge(&sd_mgpt, {{8, 0}, {0, 16}, {8, 100}}, 16), -1);
  countflag = 0;
  // Not even checked: the table only stands for the section's size.
  ASSERT_EQ(merge(&sd_mgpt, {{8, 0}, {4, 99}}, 20), -1) << err;
  EXPECT_EQ(show(entries(sd_mgpt)), "{8,0}{0,48}{8,144}");
}

// A table needs a header, a first entry for g_value 0, strictly rising g_values after it, and
// bytes that neither start below zero nor fall. Breaking a rule exits with status 1.
TEST_F(GpTest, BadObjectTablesAreFormatErrors) {
  struct Case {
    Table t;
    const char *name;
    const char *text;
  };
  const Case cases[] = {
      {{{8, 0}}, ".sdata", "gp table too small (missing header and first entry)\n"},
      {{{8, 0}, {4, 8}}, ".sdata", "missing entry in .sdata's gp table for a g_value of 0\n"},
      {{{8, 0}, {4, 8}}, ".sbss", "missing entry in .sbss's gp table for a g_value of 0\n"},
      {{{8, 0}, {0, 0}, {4, 8}, {4, 9}}, ".sdata", ".sdata's gp table's `g_value's not ordered\n"},
      {{{8, 0}, {0, 0}, {8, 8}, {4, 9}}, ".sbss", ".sbss's gp table's `g_value's not ordered\n"},
      {{{8, 0}, {0, 8}, {4, 4}}, ".sdata", ".sdata's gp table's `bytes' not non-decreasing\n"},
      {{{8, 0}, {0, -1}}, ".sdata", ".sdata's gp table's `bytes' not non-decreasing\n"},
  };
  for (auto &c : cases) {
    EXPECT_EQ(merge(&sd_mgpt, c.t, 8, c.name), 1) << c.text;
    EXPECT_EQ(err, std::string("telmar:\nObject file format error in: x.o: ") + c.text);
    fresh();
    progname = "telmar";
    init_merge_gpt();
    cur_obj = &dummy;
  }
}

// The report reads what is left in the two merged tables.
struct ReportTest : GpTest {
  std::string out;
  // Messages land in err and the table in out. Nothing here catches an exit, so bestGnum is
  // expected to return.
  void report() {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    bestGnum();
    err = ::testing::internal::GetCapturedStderr();
    out = ::testing::internal::GetCapturedStdout();
  }
};

// The .sbss figures are rounded to 16 and added to the .sdata ones: 40000+1008=41008 fits,
// 70000+1008=71008 does not, so the answer is 8. The 100 at 0 shows that the .sdata side is not
// rounded again.
TEST_F(ReportTest, AnswerIsTheLastGValueBeforeTheAreaOverflows) {
  set(sd_mgpt, {{8, 0}, {0, 100}, {8, 40000}, {16, 70000}});
  set(sb_mgpt, {{8, 0}, {0, 0}, {8, 1000}});
  bestGnumtableflag = 1;
  report();
  EXPECT_EQ(err, "telmar:\nBest -G num value to compile all -count'ed objects creating l.out with is 8\n");
  EXPECT_EQ(out, "    Merged -G num table\n\t-G\tsize\n\t0\t100\n\t8\t41008\n\t16\t71008\n");
  // The merged tables themselves are left as they were.
  EXPECT_EQ(show(entries(sd_mgpt)), "{8,0}{0,100}{8,40000}{16,70000}");
}

// The last total, 300 plus 8 rounded to 16, is far below the limit, so the largest g_value in the
// tables is reported. Setting outputfile replaces l.out in the message.
TEST_F(ReportTest, EverythingFits) {
  set(sd_mgpt, {{8, 0}, {0, 100}, {8, 200}, {32, 300}});
  set(sb_mgpt, {{8, 0}, {0, 0}, {8, 8}});
  outputfile = "prog";
  report();
  EXPECT_EQ(err,
            "telmar:\nAll data will fit into the global pointer area\n"
            "Best -G num value to compile all -count'ed objects\ncreating prog with is 32 (or greater)\n");
  EXPECT_EQ(out, "");
}

// At g_value 0 the total is 60000+5520=65520, already too much, while the next test accepts 65504.
// The table is not printed then, even with its flag set.
TEST_F(ReportTest, BaseOverflowsTheArea) {
  set(sd_mgpt, {{8, 0}, {0, 60000}, {8, 60001}});
  set(sb_mgpt, {{8, 0}, {0, 5520}});
  bestGnumtableflag = 1;
  report();
  EXPECT_EQ(err,
            "telmar:\nData not subject to the -G num value overflows the global pointer area.\n"
            "No -G num value will work including 0.\n");
  EXPECT_EQ(out, "");
}

// The 65504 at 4 fits and the 65536 at 8 does not. Each flag adds its own text: missing_gpts
// before the answer, then inconsistent_commons and missing_lits after it.
TEST_F(ReportTest, UnreliableAndConservativeLines) {
  set(sd_mgpt, {{8, 0}, {0, 16}, {4, 65504}, {8, 65536}});
  missing_gpts = 1;
  missing_lits = 1;
  inconsistent_commons = 1;
  report();
  EXPECT_EQ(err,
            "telmar:\nSome objects lack gp tables, best -G num value calculation not reliable\n\n"
            "Best -G num value to compile all -count'ed objects creating l.out with is 4\n"
            "Above best -G num value conservative because of inconsistent\ncommon symbol sizes. "
            "Use the -y flag to trace inconsistant common\ndefinitions and then change source to "
            "make them consistent\n"
            "Best -G num value calculation reliable only if all\n-count'ed objects were compiled "
            "with -G num greater or\nequal to maximum size of a literal pool item (8).\n");
}

// Sflag drops what goes to standard error, the missing-table warning included, but not the table
// on standard output.
TEST_F(ReportTest, SilencedButTheTableStillPrints) {
  set(sd_mgpt, {{8, 0}, {0, 100}, {8, 200}});
  Sflag = 1;
  missing_gpts = 1;
  bestGnumtableflag = 1;
  report();
  EXPECT_EQ(err, "");
  EXPECT_EQ(out, "    Merged -G num table\n\t-G\tsize\n\t0\t100\n\t8\t200\n");
}

TEST_F(ReportTest, TablesWrittenInEitherOrderAndTheReportStillInHostOrder) {
  set(sd_mgpt, {{8, 0}, {0, 100}, {8, 40000}, {16, 70000}});
  set(sb_mgpt, {{8, 0}, {0, 0}, {8, 1000}});
  for (int swapped : {0, 1}) {
    reset_output();
    sd_size = 100;
    d_size = b_size = sb_size = 0;
    mk_outbuf(&sd_gpt_outbuf, 0);
    mk_outbuf(&sb_gpt_outbuf, 1000);
    write_gpts(swapped, 1);
    // Each word in the output's order: little-endian when swapped.
    const int32_t want[] = {8, 0, 0, 100, 8, 40000, 16, 70000};
    ASSERT_EQ(sd_gpt_outbuf->nbytes, 32);
    for (int k = 0; k < 8; ++k) {
      const unsigned char *p = sd_gpt_outbuf->data + 4 * k;
      EXPECT_EQ(int32_t(swapped ? plat::ul32(p) : plat::ub32(p)), want[k]) << swapped << k;
    }
    EXPECT_EQ(sb_gpt_outbuf->nbytes, 0);  // no bss in the output
    b_size = 4;
    write_gpts(swapped, 1);
    EXPECT_EQ(sb_gpt_outbuf->nbytes, 24);
    // The second write appends, so the same 32 bytes are there twice.
    EXPECT_EQ(sd_gpt_outbuf->nbytes, 64);
  }
  // Had write_gpts swapped the merged tables in place, this answer would come out wrong.
  report();
  EXPECT_EQ(err, "telmar:\nBest -G num value to compile all -count'ed objects creating l.out with is 8\n");
}

// ---- the tables of objects, through merge_gpts ----

CoffImage object(std::vector<gptab> sdata_gp, std::vector<gptab> sbss_gp, int32_t sdata = 16,
                 int32_t sbss = 8) {
  // A size of 0 leaves the section out altogether, while an empty table gives a section that lacks
  // one.
  CoffImage c;
  c.ah.magic = 0x107;
  c.ah.vstamp = 0x30b;
  c.sections.push_back(sec(".text", STYP_TEXT, std::vector<unsigned char>(8, 0)));
  if (sdata) c.sections.push_back(sec(".sdata", STYP_SDATA, std::vector<unsigned char>(size_t(sdata), 1), 0, sdata_gp));
  if (sbss) c.sections.push_back(sec(".sbss", STYP_SBSS, {}, 0, sbss_gp, sbss));
  c.files = {{"a.c"}};
  return c;
}

// Runs merge_gpts on a whole object. It takes no argument, so run loads the object first and keeps
// it in obj, which TearDown releases before the globals are reset.
struct ObjGpTest : GpTest {
  std::unique_ptr<LoadedObj> obj;
  int run(const CoffImage &c) {
    obj = load_obj(const_cast<CoffImage &>(c).build());
    EXPECT_EQ(obj->status, -1) << obj->err;
    ::testing::internal::CaptureStderr();
    int st = exit_status([] { merge_gpts(); });
    err = ::testing::internal::GetCapturedStderr();
    return st;
  }
  void TearDown() override {
    obj.reset();
    GpTest::TearDown();
  }
};

// The .sdata figures repeat the merge worked out by hand. For .sbss each 8 rounds to 16, giving
// 0+16=16 at 0 and 16+16=32 at 8.
TEST_F(ObjGpTest, ObjectsTablesMerge) {
  ASSERT_EQ(run(object({{8, 0}, {0, 16}, {8, 100}}, {{8, 0}, {0, 0}, {8, 8}})), -1) << err;
  EXPECT_EQ(err, "");
  ASSERT_EQ(run(object({{8, 0}, {0, 4}, {4, 40}}, {{8, 0}, {0, 8}})), -1) << err;
  EXPECT_EQ(err, "");
  EXPECT_EQ(show(entries(sd_mgpt)), "{8,0}{0,32}{4,64}{8,160}");
  EXPECT_EQ(show(entries(sb_mgpt)), "{8,0}{0,16}{8,32}");
  EXPECT_EQ(missing_gpts, 0);
  EXPECT_EQ(missing_lits, 0);
}

// The .data table covers .sdata too: 16 bytes at 0 and 16+40=56 at 8, which rounds to 64.
TEST_F(ObjGpTest, DataAndBssTablesStandInForSmallOnes) {
  CoffImage c = object({}, {}, 16, 0);
  c.sections.push_back(sec(".data", STYP_DATA, std::vector<unsigned char>(40, 2), 0,
                           {{8, 0}, {0, 16}, {8, 56}}));
  c.sections.push_back(sec(".bss", STYP_BSS, {}, 0, {{8, 0}, {0, 0}, {4, 20}}, 64));
  ASSERT_EQ(run(c), -1) << err;
  EXPECT_EQ(err, "");
  EXPECT_EQ(show(entries(sd_mgpt)), "{8,0}{0,16}{8,64}");
  EXPECT_EQ(show(entries(sb_mgpt)), "{8,0}{0,0}{4,32}");
}

// The 20 bytes without a table count as 32 from g_value 0 up, so they weigh on every -G value.
TEST_F(ObjGpTest, MissingTablesWarnAndMarkTheReport) {
  ASSERT_EQ(run(object({}, {{8, 0}, {0, 8}}, 20)), -1) << err;
  EXPECT_EQ(err, "telmar:\nx.o: does not have gp tables for all it's sectons\n");
  EXPECT_EQ(missing_gpts, 1);
  EXPECT_EQ(show(entries(sd_mgpt)), "{8,0}{0,32}");
  // Neither table and no .lit8: the literal sizes cannot be trusted either.
  fresh();
  progname = "telmar";
  init_merge_gpt();
  ASSERT_EQ(run(object({}, {}, 20, 0)), -1) << err;
  EXPECT_EQ(missing_lits, 1);
  EXPECT_EQ(missing_gpts, 1);
}

// The lower vstamp makes merge_gpts ignore the tables: the 999 never appears, and the section
// sizes 20 and 8 count as 32 and 16.
TEST_F(ObjGpTest, OldObjectsHaveNoTables) {
  CoffImage c = object({{8, 0}, {0, 999}}, {}, 20, 8);
  c.ah.vstamp = 0x100;
  ASSERT_EQ(run(c), -1) << err;
  EXPECT_EQ(err, "telmar:\nx.o: has old or missing gp tables, should be recompiled\n");
  EXPECT_EQ(missing_gpts, 1);
  EXPECT_EQ(show(entries(sd_mgpt)), "{8,0}{0,32}");
  EXPECT_EQ(show(entries(sb_mgpt)), "{8,0}{0,16}");
  // Under -nocount no warning, and the sizes count at every -G value.
  fresh();
  progname = "telmar";
  init_merge_gpt();
  countflag = 0;
  ASSERT_EQ(run(c), -1) << err;
  EXPECT_EQ(err, "");
  EXPECT_EQ(missing_gpts, 0);
  EXPECT_EQ(show(entries(sd_mgpt)), "{8,0}{0,32}");
}

TEST_F(ObjGpTest, CurrentGValuesAndTheirWarnings) {
  // The two headers disagree, 8 against 0, which is fatal.
  EXPECT_EQ(run(object({{8, 0}, {0, 16}}, {{0, 0}, {0, 8}})), 1);
  EXPECT_EQ(err, "telmar:\nObject file format error in: x.o: inconsistant current_g_value's in gp tables\n");

  fresh();
  progname = "telmar";
  init_merge_gpt();
  ASSERT_EQ(run(object({{4, 0}, {0, 16}}, {{4, 0}, {0, 8}})), -1) << err;
  EXPECT_EQ(missing_lits, 1);  // compiled with -G below the largest literal

  struct Case {
    // These go into Aflag, outmagic and the object's base_flag. A set base_flag silences the -A
    // warning but not the shared library one.
    int a, magic, base;
    const char *text;
  };
  const Case cases[] = {
      {1, 0, 0, "telmar:\nx.o: object not compiled with -G 0 will not work linking with -A\n"},
      {0, 0x123, 0, "telmar:\nx.o: object not compiled with -G 0 will not work linking -c (shared library)\n"},
      {1, 0x123, 1, "telmar:\nx.o: object not compiled with -G 0 will not work linking -c (shared library)\n"},
      {1, 0, 1, ""},
  };
  for (auto &k : cases) {
    fresh();
    progname = "telmar";
    init_merge_gpt();
    Aflag = k.a;
    outmagic = k.magic;
    CoffImage c = object({{8, 0}, {0, 16}}, {{8, 0}, {0, 8}});
    obj = load_obj(c.build());
    // Must be set between loading and merging, so this loop cannot use run().
    obj->rec.base_flag = uint8_t(k.base);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(exit_status([] { merge_gpts(); }), -1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), k.text);
  }
  // Compiled with -G 0: nothing to warn about.
  fresh();
  progname = "telmar";
  init_merge_gpt();
  Aflag = 1;
  ASSERT_EQ(run(object({{0, 0}, {0, 0}}, {{0, 0}, {0, 0}})), -1);
  EXPECT_EQ(err, "");
}

}  // namespace
