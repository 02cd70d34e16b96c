// Symbol resolution, the merged externals' hash table, merged file
// descriptors and dense numbers, the -q statistics and the ucode queries,
// on gcc objects and COFF images written by the tests.
#include "fdmerge.h"
#include "merge.h"
#include "p1util.h"
#include "tables.h"
#include "ucode.h"
#include "ucquery.h"

namespace {

using ResolveTest = Pass1Dir;

// The value is the procedure's offset in its own object's text. The weak flag is set after the
// initializer, so a plain call makes a strong definition.
ImgExternal proc(const std::string &name, int32_t value = 0, int weak = 0) {
  ImgExternal e{name, value, int(scText), int(stProc), 0};
  e.weak = weak;
  return e;
}

// Both objects define f1 and always come in the same order, so the message names dup.o, the object
// whose definition arrives second. Only the options change from case to case.
TEST_F(ResolveTest, SecondDefinitionOfAFunctionIsMultiplyDefined) {
  copy(fx("f1.o"), "f1.o");
  copy(fx("dup.o"), "dup.o");
  struct Case {
    std::vector<std::string> opts;
    std::string err;
    int status;
  } cases[] = {
      {{}, "telmar:\ndup.o: f1: multiply defined\n", 0},
      {{"-w2"}, "telmar:\ndup.o: f1: multiply defined\n", 1},
      {{"-N"}, "", 0},  // procedures of an OMAGIC link
  };
  for (const auto &c : cases) {
    std::vector<std::string> args = {"telmar", "-non_shared"};
    // The options go before the objects, so they are in force when the first input is read. The
    // same duplicate gives status 0 by default, status 1 under -w2, and no message at all under
    // -N.
    args.insert(args.end(), c.opts.begin(), c.opts.end());
    args.insert(args.end(), {"f1.o", "dup.o"});
    RunResult r = run(args);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
    MEXTR *m = slookup_mext("f1");
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->defining->name, "f1.o");  // the first definition stays
  }
}

TEST_F(ResolveTest, WeakAndStrongDefinitions) {
  // f2 weak in weak.o (gcc) and strong in f2.o, either order: silent, strong wins.
  copy(fx("f2.o"), "f2.o");
  copy(fx("weak.o"), "weak.o");
  // Each order takes a different path. With weak.o first, the strong definition must replace a
  // record that already exists; with f2.o first, the weak newcomer must leave the record alone.
  for (auto order : {std::vector<std::string>{"weak.o", "f2.o"}, std::vector<std::string>{"f2.o", "weak.o"}}) {
    RunResult r = run({"telmar", "-non_shared", order[0], order[1]});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    MEXTR *m = slookup_mext("f2");
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->defining->name, "f2.o");
    // Checking the defining object is not enough: when the strong definition replaces the weak
    // one, the record's weak mark must go as well.
    EXPECT_EQ(m->ext.weakext, 0u);
  }
  // Two weak definitions in two objects: informational, silenced by -S.
  write_coff("w1.o", coff_object({proc("g", 0, 1)}));
  write_coff("w2.o", coff_object({proc("g", 0, 1)}));
  RunResult r = run({"telmar", "-non_shared", "w1.o", "w2.o"});
  // The message names the second object, as it does for two strong definitions, and the status
  // stays 0.
  EXPECT_EQ(r.err, "telmar:\nw2.o: g: multiply defined\n");
  EXPECT_EQ(r.status, 0);
}

TEST_F(ResolveTest, CommonsOfTwoSizesEndAtTheLarger) {
  copy(fx("com8.o"), "com8.o");
  copy(fx("com16.o"), "com16.o");
  RunResult r = run({"telmar", "-non_shared", "com8.o", "com16.o"});
  EXPECT_EQ(r.status, 0) << r.err;
  MEXTR *m = slookup_mext("shared_buf");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->ext.asym.sc, uint32_t(scCommon));
  // The value of a common symbol is its size. Sizes 8 and then 16 leave 16 here, while first_value
  // keeps the 8 that was seen first, and the mismatch is counted once.
  EXPECT_EQ(m->ext.asym.value, 16);
  EXPECT_EQ(m->first_value, 8);
  EXPECT_EQ(inconsistent_commons, 1);
  // The same size twice is consistent.
  r = run({"telmar", "-non_shared", "com8.o", "com8.o"});
  // The count was 1 after the link above, so this also shows that each run starts with its
  // counters cleared.
  EXPECT_EQ(inconsistent_commons, 0);
}

// Each case gives a.o and b.o one external named s and checks the surviving class and value. The
// order of the two objects matters, so several pairs appear both ways round.
TEST_F(ResolveTest, ResolutionTableOnCoffObjects) {
  struct Case {
    const char *what;
    std::vector<ImgExternal> a, b;
    std::string err;  // after "telmar:\n", empty for none
    uint32_t sc;      // the record's class at the end
    int32_t value;
  } cases[] = {
      {"undefined then defined", {{"s", 0, scUndefined, stGlobal, 0}}, {{"s", 4, scData, stGlobal, 0}}, "", scData, 16 + 4},
      {"defined then undefined", {{"s", 4, scData, stGlobal, 0}}, {{"s", 0, scUndefined, stGlobal, 0}}, "", scData, 4},
      {"two absolutes", {{"s", 4, scAbs, stGlobal, 0}}, {{"s", 5, scAbs, stGlobal, 0}},
       "b.o: absolute symbol: s has two different values\n", scAbs, 4},
      {"common and text", {proc("s", 8)}, {{"s", 32, scCommon, stGlobal, 0}},
       "b.o: s: both a common and text symbol\n", scText, 8},
      {"text after common", {{"s", 32, scCommon, stGlobal, 0}}, {proc("s", 8)},
       "b.o: s: both a common and text symbol\n", scText, 16 + 8},
      {"small undefined meets data", {{"s", 0, scData, stGlobal, 0}}, {{"s", 0, scSUndefined, stGlobal, 0}},
       "", scData, 0},
  };
  for (const auto &c : cases) {
    CoffImage a = coff_object(c.a), b = coff_object(c.b);
    // Both objects get 16 bytes of .data, so a definition taken from b.o is moved by a.o's share:
    // s at 4 in b.o ends at 16 + 4 = 20, while s at 4 in a.o stays at 4.
    a.sections.push_back(sec(".data", 0x40, Bytes(16, 0)));
    b.sections.push_back(sec(".data", 0x40, Bytes(16, 0)));
    write_coff("a.o", a);
    write_coff("b.o", b);
    RunResult r = run({"telmar", "-non_shared", "a.o", "b.o"});
    // A case without a message requires the error output to be wholly empty. Otherwise the
    // program's heading line is put before the expected text.
    EXPECT_EQ(r.err, c.err.empty() ? "" : "telmar:\n" + c.err) << c.what;
    MEXTR *m = slookup_mext("s");
    ASSERT_NE(m, nullptr) << c.what;
    EXPECT_EQ(m->ext.asym.sc, c.sc) << c.what;
    EXPECT_EQ(m->ext.asym.value, c.value) << c.what;
  }
}

TEST_F(ResolveTest, StaticProceduresOfOneNameKeepTheirOwnRecords) {
  write_coff("a.o", coff_object({{"sp", 0, scText, stStaticProc, 0}}));
  write_coff("b.o", coff_object({{"sp", 4, scText, stStaticProc, 0}}));
  RunResult r = run({"telmar", "-non_shared", "a.o", "b.o"});
  EXPECT_EQ(r.err, "");
  int n = 0;
  // The records are counted by walking the whole table by index, since a static procedure cannot
  // be reached by its name. Each match adds 1, so two separate records give 2.
  for (int i = 0; i < imextMax; ++i) n += std::strcmp(xmext(i)->name, "sp") == 0;
  EXPECT_EQ(n, 2);
  EXPECT_EQ(slookup_mext("sp"), nullptr);  // hidden from look-up by name
}

TEST_F(ResolveTest, SenterOfADefinedNameReturnsItUnchanged) {
  write_coff("a.o", coff_object({proc("foo", 12)}));
  RunResult r = run({"telmar", "-non_shared", "a.o"});
  ASSERT_EQ(r.status, 0) << r.err;
  MEXTR *m = slookup_mext("foo");
  ASSERT_NE(m, nullptr);
  // The count is taken before the second entry of foo. If senter_mext added a duplicate record, it
  // would grow; if it reset the record it found, the class and the offset 12 checked below would
  // be lost.
  const int count = imextMax;
  EXPECT_EQ(senter_mext("foo"), m);
  EXPECT_EQ(imextMax, count);
  EXPECT_EQ(m->ext.asym.sc, uint32_t(scText));
  EXPECT_EQ(m->ext.asym.value, 12);
  // -u of an undefined name enters it on the undefined list.
  r = run({"telmar", "-non_shared", "-u", "nowhere", "a.o"});
  MEXTR *u = slookup_mext("nowhere");
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->ext.asym.sc, uint32_t(scUndefined));
  // The name is the only one put on the list, so its record is in the first node after the list's
  // head.
  EXPECT_EQ(used_list.next->data, u);
}

// The slot of the first probe, from the rule: rotate left by 5 and add, then
// the top 11 bits of the product with 0x9DD68AB5.
uint32_t host_hash(const std::string &s) {
  // For "ab" the sum is 97 after the first letter, then 97 * 32 + 98 = 3202. The bits shifted out
  // at the top come back at the bottom, so the early letters of a long name still count.
  uint32_t h = 0;
  // Characters are taken as unsigned, so a byte of 0x80 or more is not added as a negative number.
  for (unsigned char c : s) h = ((h << 5) | (h >> 27)) + c;
  // The product is formed in 64 bits and cut to its low 32. The shift by 21 then leaves 11 bits, a
  // slot from 0 to 2047.
  return uint32_t((uint64_t(h) * 0x9DD68AB5ull) & 0xffffffffu) >> 21;
}

TEST_F(ResolveTest, HashProbesWrapPastTheLastSlot) {
  // Three names are collected that all start at the last slot, 2047. Only such names make the very
  // next probe run past the end of the table.
  std::vector<std::string> at_end;
  for (int k = 0; at_end.size() < 3; ++k) {
    std::string n = "sym" + std::to_string(k);
    if (host_hash(n) == 2047) at_end.push_back(n);
  }
  // This test enters names directly, without a link, so it must empty the tables itself; a name
  // left from elsewhere could hold one of the slots checked below.
  fresh();
  EXPECT_EQ(mext_hash_value(at_end[0].c_str()), 2047u);
  MEXTR *a = senter_mext(at_end[0].c_str());
  // Slot 2047 is taken by the first name, so the second moves on by 1, and 2048 wraps to slot 0.
  // The look-up must come before senter_mext, while the name is still absent, to show the free
  // slot it would get.
  mext_slot s = lookup_mext(at_end[1].c_str(), false);
  EXPECT_EQ(s.pos, 0);  // 2047 + 1
  MEXTR *b = senter_mext(at_end[1].c_str());
  // Slots 2047 and 0 are both taken now. The next step is 4 from the first slot, not 2: 2051 -
  // 2048 = 3.
  s = lookup_mext(at_end[2].c_str(), false);
  EXPECT_EQ(s.pos, 3);  // 2047 + 4
  EXPECT_EQ(slookup_mext(at_end[0].c_str()), a);
  EXPECT_EQ(slookup_mext(at_end[1].c_str()), b);
  // The record is in slot 0 of the first table, the same slot that the look-up reported before the
  // name was entered.
  EXPECT_EQ(mext_hash(0)[0], b);
}

TEST_F(ResolveTest, SecondSegmentTakesNamesOnceTheFirstIsFull) {
  fresh();
  // A table has 2048 slots, yet 1500 names already need two segments, so a segment stops taking
  // names before its slots run out.
  for (int k = 0; k < 1500; ++k) senter_mext(("n" + std::to_string(k)).c_str());
  EXPECT_EQ(imextMax, 1500);
  EXPECT_EQ(mext_segments(), 2);
  // Every seventh name, 215 in all, is looked up again, which covers names from both segments.
  // Comparing the stored name catches a look-up that stops at another name's record.
  for (int k = 0; k < 1500; k += 7) {
    MEXTR *m = slookup_mext(("n" + std::to_string(k)).c_str());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(std::string(m->name), "n" + std::to_string(k));
  }
}

TEST_F(ResolveTest, TraceOfAName) {
  copy(fx("reffoo.o"), "reffoo.o");
  // The name is joined to -y without a space. The trace is ordinary output, so it is looked for in
  // r.out and not among the errors.
  RunResult r = run({"telmar", "-non_shared", "-yfoo", "reffoo.o"});
  EXPECT_EQ(r.out, "reffoo.o: reference to external undefined foo\n");
}

// ---- file descriptors ----

CoffImage with_files(std::vector<ImgFile> files) {
  // The object has no externals, so the descriptors given here are the ones a test has to reckon
  // with.
  CoffImage img = coff_object({});
  img.files = std::move(files);
  return img;
}

TEST_F(ResolveTest, EqualHeaderDescriptorsAreShared) {
  struct Case {
    const char *what;
    std::string ha, hb;
    std::vector<std::string> opts;
    int merged;
  } cases[] = {
      {"same header", "inc/h.h", "inc/h.h", {}, 3},
      {"same header with -b", "inc/h.h", "inc/h.h", {"-b"}, 4},
      {"a.h against b.h", "a.h", "b.h", {}, 4},
      {"dir1/a.h and dir2/a.h", "dir1/a.h", "dir2/a.h", {}, 3},
  };
  for (const auto &c : cases) {
    ImgFile ha{c.ha}, hb{c.hb};
    // Both headers carry the merge mark and the same symbol count, so the cases differ only in the
    // file names and the options. The pair dir1/a.h and dir2/a.h shows that the directory part
    // does not keep headers apart.
    ha.merge = hb.merge = 1;
    ha.csym = hb.csym = 3;
    write_coff("a.o", with_files({{"a.c"}, ha}));
    write_coff("b.o", with_files({{"b.c"}, hb}));
    std::vector<std::string> args = {"telmar", "-non_shared"};
    args.insert(args.end(), c.opts.begin(), c.opts.end());
    args.insert(args.end(), {"a.o", "b.o"});
    RunResult r = run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    // The two objects bring four descriptors: a.c, its header, b.c and its header. A shared header
    // leaves three.
    EXPECT_EQ(imfdMax, c.merged) << c.what;
    // b.o's header maps to a.o's when shared.
    EXPECT_EQ(get_fdmap(3) == 1, c.merged == 3) << c.what;
  }
  // Different symbol counts keep them apart.
  ImgFile ha{"h.h"}, hb{"h.h"};
  ha.merge = hb.merge = 1;
  ha.csym = 3;
  hb.csym = 4;
  write_coff("a.o", with_files({{"a.c"}, ha}));
  write_coff("b.o", with_files({{"b.c"}, hb}));
  run({"telmar", "-non_shared", "a.o", "b.o"});
  EXPECT_EQ(imfdMax, 4);
}

TEST_F(ResolveTest, RelatedFilesOfADescriptorWithoutAList) {
  ImgFile h{"h.h"};
  // The header's list is the two entries of the object's relative-file table that start at 0.
  h.crfd = 2;
  h.rfdBase = 0;
  CoffImage a = with_files({{"x.c"}, {"y.c"}, h});
  // These are file numbers within the object: 2 is h.h itself and 0 is x.c.
  a.rfds = {2, 0};
  // This object comes first only to take merged number 0. The files of a.o then become 1, 2 and 3,
  // so a list copied without renumbering would show up as wrong.
  write_coff("pre.o", with_files({{"pre.c"}}));
  write_coff("a.o", a);
  RunResult r = run({"telmar", "-non_shared", "pre.o", "a.o"});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(imfdMax, 4);
  // pre.c: no list, one descriptor; x.c and y.c: the object's three files.
  EXPECT_EQ(xmfd(0)->fdr.crfd, 1);
  EXPECT_EQ(get_mfi(xmfd(0)->fdr.rfdBase), 0);
  for (int k : {1, 2}) {
    const FDR &f = xmfd(k)->fdr;
    ASSERT_EQ(f.crfd, 3);
    for (int j = 0; j < 3; ++j) EXPECT_EQ(get_mfi(f.rfdBase + j), 1 + j);
  }
  // h.h's own list, through the object's relative-file table.
  const FDR &f = xmfd(3)->fdr;
  ASSERT_EQ(f.crfd, 2);
  // The object's list {2, 0} becomes {3, 1}, since each number moves up by the one descriptor of
  // pre.o. The order of the list is kept.
  EXPECT_EQ(get_mfi(f.rfdBase), 3);
  EXPECT_EQ(get_mfi(f.rfdBase + 1), 1);
  EXPECT_STREQ(xmfd(3)->name, "h.h");
  EXPECT_EQ(xmfd(3)->fdr.rss, 0);
}

// ---- dense numbers in the ucode link ----

// 64 bytes of sound ucode: BGN (version 3.0), ten NOPs, STP.
Bytes ucode_section() {
  Bytes b;
  // Words are written with the most significant byte first, whatever the host's byte order. The
  // value 3 becomes the bytes 0, 0, 0, 3, and an opcode shifted by 24 lands in the first byte.
  auto word = [&b](uint32_t w) {
    for (int k = 3; k >= 0; --k) b.push_back(uint8_t(w >> (8 * k)));
  };
  // BGN takes four words, with the version in the third. With ten words of NOP and two of STP that
  // makes 16 words, or 64 bytes.
  word(uint32_t(Ubgn) << 24);
  word(0);
  word(3);
  word(0);
  for (int k = 0; k < 10; ++k) word(uint32_t(Unop) << 24);
  word(uint32_t(Ustp) << 24);
  word(0);
  return b;
}

CoffImage ucode_object(std::vector<DNR> dense, std::vector<ImgExternal> exts) {
  CoffImage img = coff_object(std::move(exts));
  img.magic = 0x180;
  // coff_object supplies a section of its own, which must go so that the ucode section is the only
  // one.
  img.sections.clear();
  img.sections.push_back(sec(".ucode", 0x800, ucode_section()));
  img.dense = std::move(dense);
  return img;
}

TEST_F(ResolveTest, DenseNumbersOfTheUcodeLink) {
  DNR ext;
  // This pseudo file number marks the index as one into the object's externals, so index 0 means
  // the first external, uf. The other kind of entry, below, is relative to a file descriptor.
  ext.rfd = kExtIfd;
  ext.index = 0;
  DNR local;
  local.rfd = 0;
  local.index = 5;
  // The first object names uf twice and the second once more, at another position, so one merged
  // number must serve repeats within an object and across objects. The two local entries look
  // alike but belong to different files and must stay apart.
  write_coff("u1.o", ucode_object({ext, local, ext}, {proc("uf")}));
  write_coff("u2.o", ucode_object({local, ext}, {proc("uf")}));
  // uf stays visible outside the ucode, so the look-up below finds it.
  write_file("keep", Bytes{'u', 'f', '\n'});
  RunResult r = run({"corvin", "-S", "-p", "keep", "u1.o", "u2.o"});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(imdnMax, 3);  // one for uf, one per file-relative number
  MEXTR *m = slookup_mext("uf");
  ASSERT_NE(m, nullptr);
  // The map runs on from one input to the next: u1.o has entries 0 to 2 and u2.o has 3 and 4. The
  // entries for uf are therefore 0, 2 and 4.
  EXPECT_EQ(get_dnmap(0), m->dn);
  EXPECT_EQ(get_dnmap(2), m->dn);
  EXPECT_EQ(get_dnmap(4), m->dn);
  EXPECT_EQ(xmdn(get_dnmap(1))->index, 5);
  EXPECT_EQ(xmdn(m->dn)->rfd, kExtIfd);
  // Each input's BGN and STP go; the layout adds back one of each for the output.
  EXPECT_EQ(u_size, 2 * (64 - uopsize(Ubgn) - uopsize(Ustp)) + uopsize(Ubgn) + uopsize(Ustp));

  DNR bad;
  bad.rfd = 1;  // the object has one descriptor
  bad.index = 0;
  // Descriptor numbers start at 0, so with a single descriptor 1 is the first number out of range.
  // The link must stop with status 1.
  write_coff("u3.o", ucode_object({bad}, {}));
  r = run({"corvin", "-S", "u3.o"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "corvin:\nObject file format error in: u3.o: bad rfd in dense number");
}

// ---- statistics ----

TEST_F(ResolveTest, StatisticsAfterALinkOfManyObjects) {
  std::vector<std::string> args = {"telmar", "-non_shared", "-q"};
  // Each object defines one name of its own and refers to the common name "shared". That makes 40
  // + 1 = 41 merged externals but 40 * 2 = 80 map entries, one for each external of each object.
  for (int k = 0; k < 40; ++k) {
    std::string n = "o" + std::to_string(k) + ".o";
    write_coff(n, coff_object({proc("p" + std::to_string(k)), {"shared", 0, scUndefined, stGlobal, 0}}));
    args.push_back(n);
  }
  RunResult r = run(args);
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char *line :
       {"telmar: internal data structure statistics:\n", "Number of mextseg segments used = 1",
        "\tnumber of MEXTR and hash entries used = 41 (each)\n", "Number of mssextseg segments used = 1",
        "Number of extmapseg segments used = 1", "\tnumber of extmap entries used = 80\n",
        "Number of extlink entries allocated = ", "Number of mfdseg segments used = 1",
        "\tnumber of MFDR entries used = 40\n", "Number of mssfdseg segments used = 1",
        "\tnumber of fdmap entries used = 40\n", "Number of mfiseg segments used = 1",
        "\tnumber of obj_file entries used = 40\n", "Number of mdnseg segments used = 0",
        "Number of dnmapseg segments used = 0"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line;
}

// ---- ucode queries ----

TEST(UcodeQueries, BlockNumbersAndSizes) {
  // This test uses no fixture and runs no link, so it has to call uini itself before it asks about
  // opcodes.
  uini();
  Bcrec lab;
  lab.Opc = Ulab;
  // For a label the answer depends on the length: 0 means no block number and 12 means there is
  // one.
  lab.Length = 0;
  EXPECT_FALSE(hasblkno(lab));
  lab.Length = 12;
  EXPECT_TRUE(hasblkno(lab));
  lab.Opc = Uldef;
  EXPECT_TRUE(hasblkno(lab));
  // Every opcode whose table row names a block number carries one.
  int with = 0;
  for (unsigned op = 0; op < kUopcodeCount; ++op) {
    utabrec r;
    getutabrec(op, r);
    bool has = false;
    for (auto f : r.format) {
      // Send ends the list of fields, so entries after it must not be looked at.
      if (f == Send) break;
      has |= f == Sblockno;
    }
    Bcrec b;
    b.Opc = Uopcode(op);
    if (has) {
      ++with;
      EXPECT_TRUE(hasblkno(b)) << op;
    }
    EXPECT_EQ(uopsize(op) % 4, 0);
  }
  // Without this, the loop would pass without testing anything if no table row named a block
  // number.
  EXPECT_GT(with, 0);
  EXPECT_GE(uopsize(Ubgn), 4);
}

}  // namespace

namespace {

TEST_F(ResolveTest, MergeRefusesAndWarnsAboutInputs) {
  struct Case {
    const char *what;
    CoffImage img;
    std::vector<std::string> opts;
    std::string err;
    int status;
  };
  // Each image starts as an ordinary object with one procedure and is changed just enough to bring
  // out one kind of complaint.
  CoffImage nosym = coff_object({proc("p")});
  nosym.symbolic = false;
  CoffImage badmagic = coff_object({proc("p")});
  badmagic.ah.magic = 0x999;
  CoffImage oldfp = coff_object({proc("p")});
  oldfp.ah.vstamp = 0x16;
  // Mask 1 belongs to coprocessor 1, the floating-point unit. A bit set there, along with the old
  // stamp, brings the warning, and the object is still linked with status 0.
  oldfp.ah.cprmask[1] = 1;
  CoffImage stamps = coff_object({proc("p")});
  // The high byte is the major number and the low byte the minor, so 0x20b prints as 2.11 and
  // 0x20a as 2.10. The two headers must differ for the first message, and the second one reports
  // the file header's 2.10.
  stamps.ah.vstamp = 0x20b;
  stamps.vstamp = 0x20a;
  Case cases[] = {
      {"no symbolic header", nosym, {}, "telmar:\nNo symbolic information for: a.o\n", 1},
      {"optional header magic", badmagic, {}, "telmar:\nObject file format error in: a.o: Bad magic number\n", 1},
      {"ucode object in a normal link", ucode_object({}, {proc("p")}), {},
       "telmar:\na.o: is not an object file (not loaded)\nError: No object file linked\n", 1},
      {"old floating point", oldfp, {}, "telmar:\na.o: has old floating-point code, must be recompiled\n", 0},
      {"version stamps", stamps, {"-v"},
       "a.o: version stamps in object inconsistent 2.11 and 2.10\n"
       "a.o: version stamp: 2.10, does not match telmar's: 3.0\n", 0},
  };
  for (auto &c : cases) {
    write_coff("a.o", c.img);
    std::vector<std::string> args = {"telmar", "-non_shared"};
    args.insert(args.end(), c.opts.begin(), c.opts.end());
    args.push_back("a.o");
    RunResult r = run(args);
    // Under -v other lines may be printed too, so the expected text only has to occur somewhere.
    // Without options the whole error output must match.
    if (c.opts.empty())
      EXPECT_EQ(r.err, c.err) << c.what;
    else
      EXPECT_NE(r.err.find(c.err), std::string::npos) << c.what << "\n" << r.err;
    EXPECT_EQ(r.status, c.status) << c.what;
  }
}

TEST_F(ResolveTest, SectionSizesAndRelocationCountsAddUp) {
  // The sizes are chosen so that none of a.o's is a multiple of 16, which makes the rounding
  // visible in the totals.
  CoffImage a = coff_object({proc("pa")}, 20);
  a.sections[0].nreloc = 3;
  a.sections.push_back(sec(".data", 0x40, Bytes(4, 0), 2));
  a.sections.push_back(sec(".bss", 0x80, {}, 0, {}, 40));
  CoffImage b = coff_object({proc("pb", 4)}, 8);
  b.sections.push_back(sec(".data", 0x40, Bytes(16, 0)));
  write_coff("a.o", a);
  write_coff("b.o", b);
  RunResult r = run({"telmar", "-non_shared", "a.o", "b.o"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Each object's share counts in multiples of 16: 20 bytes of text take 32 and 8 take 16, giving
  // 48. In the same way 4 bytes of data take 16, and 40 of bss take 48.
  EXPECT_EQ(t_size, 32 + 16);
  EXPECT_EQ(d_size, 16 + 16);
  EXPECT_EQ(b_size, 48);
  EXPECT_EQ(t_nreloc, 3);
  EXPECT_EQ(d_nreloc, 2);
  // b.o's procedure moved past a.o's text.
  EXPECT_EQ(slookup_mext("pb")->ext.asym.value, 32 + 4);
  // The second object starts where the rounded share of the first ends: at 32 in the text and at
  // 16 in the data.
  EXPECT_EQ(xobj_file(1)->text_start, 32);
  EXPECT_EQ(xobj_file(1)->data_start, 16);
}

TEST_F(ResolveTest, ObjectFileOfTheUcodeLinkTurnsDefinitionsIntoReferences) {
  write_coff("u.o", ucode_object({}, {proc("uf")}));
  write_coff("c.o", coff_object({proc("t", 4), {"cm", 8, scCommon, stGlobal, 0}}));
  // This first link only has to succeed with a ucode object and an ordinary object side by side.
  // The records are examined after the second link, where c.o is the only input.
  RunResult r = run({"corvin", "-S", "u.o", "c.o"});
  ASSERT_EQ(r.status, 0) << r.err;
  write_coff("c.o", coff_object({proc("t", 4), {"cm", 8, scCommon, stGlobal, 0}}));
  r = run({"corvin", "-S", "c.o"});
  ASSERT_EQ(r.status, 0) << r.err;
  MEXTR *t = slookup_mext("t");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->ext.asym.sc, uint32_t(scUndefined));
  EXPECT_EQ(t->ext.asym.value, 0);
  // The definition at offset 4 has become an undefined reference with value 0. The flag is what
  // still records that an object file outside the ucode defines the name.
  EXPECT_EQ(t->flags & (MF_UDEF | MF_UREF), MF_UDEF);
  MEXTR *cm = slookup_mext("cm");
  ASSERT_NE(cm, nullptr);
  EXPECT_EQ(cm->ext.asym.sc, uint32_t(scCommon));
  // A common keeps its class and counts as both defined and referred to, unlike the procedure
  // above, which has only the definition flag.
  EXPECT_EQ(cm->flags & (MF_UDEF | MF_UREF), MF_UDEF | MF_UREF);
  EXPECT_EQ(get_extmap(xobj_file(0)->extmap_base), nullptr);  // no map entries for object files
}

}  // namespace
