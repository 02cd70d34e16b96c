// The binasm output file, the temporary file, cat_files and the ucode dump.
#include <gtest/gtest.h>

#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "binasm_file.h"
#include "globals.h"
#include "report.h"
#include "tree.h"
#include "ucode.h"

namespace {

// Returns the raw bytes of the whole file. A file that cannot be opened gives an empty vector, so
// a comparison cannot tell a missing file from an empty one.
std::vector<unsigned char> slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The stream is a temporary, destroyed at the end of the statement, so the bytes are flushed and
// the file closed before the caller goes on. Earlier contents are replaced.
void spill(const std::string &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Record i of a run: symno i, everything else zero.
binasm_rec numbered(int32_t i) {
  binasm_rec r;
  r.clear();
  r.set_symno(i);
  return r;
}

// Reads the first four bytes of each 16-byte record as a big-endian number: 0, 0, 0, 109 gives
// 109. Bytes after the last whole record are ignored, so this cannot reveal a ragged file size.
std::vector<int32_t> symnos(const std::vector<unsigned char> &bytes) {
  std::vector<int32_t> out;
  for (std::size_t at = 0; at + 16 <= bytes.size(); at += 16)
    out.push_back(int32_t(uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 |
                          uint32_t(bytes[at + 2]) << 8 | bytes[at + 3]));
  return out;
}

TEST(BinasmFile, PrefixComesFirstInTheOrderItWasEmittedThenTheBody) {
  // A buffer as the instruction buffer lays it out: body in slots 0..2,
  // prefix emitted top down in slots 9, 8, 7 (9 first).
  binasm_rec buf[10];
  for (int i = 0; i < 10; ++i) buf[i] = numbered(100 + i);
  open_bin_file("order.G");
  // The prefix is passed by its first record and a count and is read towards lower addresses:
  // &buf[9] with 3 gives 109, 108, 107. The unused slots between body and prefix, 103 to 106, must
  // not reach the file.
  output_inst_bin(buf, 3, &buf[9], 3);
  close_bin_file();
  EXPECT_EQ(symnos(slurp("order.G")), (std::vector<int32_t>{109, 108, 107, 100, 101, 102}));
}

TEST(BinasmFile, NoPrefixWritesTheBodyAloneAndAnEmptyBodyNothing) {
  binasm_rec buf[4];
  for (int i = 0; i < 4; ++i) buf[i] = numbered(i + 1);
  open_bin_file("body.G");
  output_inst_bin(buf, 2, &buf[3], 0);
  // A second call on the still open file, with both counts zero, must add nothing to the two
  // records already written.
  output_inst_bin(buf, 0, &buf[3], 0);
  close_bin_file();
  EXPECT_EQ(symnos(slurp("body.G")), (std::vector<int32_t>{1, 2}));
}

TEST(BinasmFile, RecordsAreWrittenByteForByte) {
  binasm_rec r;
  r.clear();
  r.set_symno(-5);
  r.set_itype(iword);
  r.set_value1(0x01020304);
  r.set_value2(1);
  open_bin_file("bytes.G");
  output_inst_bin(&r, 1, &r, 0);
  close_bin_file();
  // The numbers are stored most significant byte first whatever the host's order: -5 is FF FF FF
  // FB. The four different bytes in value1 would expose any swap.
  std::vector<unsigned char> want = {0xFF, 0xFF, 0xFF, 0xFB, 0, 22, 0, 0, 1, 2, 3, 4, 0, 0, 0, 1};
  EXPECT_EQ(slurp("bytes.G"), want);
}

TEST(BinasmFile, UncreatableFileEndsTheRunWithTheSystemText) {
  // The statement runs in a child process, and the matcher compares the child's whole error
  // output, so one extra or missing character fails the test.
  EXPECT_EXIT(open_bin_file("no/such/dir/x.G"), ::testing::ExitedWithCode(1),
              ::testing::Eq(std::string("palvin: internal: No such file or directory, opening "
                                        "no/such/dir/x.G\n")));
}

// /dev/full can be opened, but writes to it fail for lack of space. The 4096 records come to 65536
// bytes. In the last case std::exit(0) is reached only if the close reported nothing, and the
// wrong exit code then fails the test.
TEST(BinasmFile, WriteFailuresAreErrorsNotShortFiles) {
  // A body larger than the stream's buffer fails in the write itself ...
  std::vector<binasm_rec> big(4096);
  EXPECT_EXIT(
      {
        open_bin_file("/dev/full");
        output_inst_bin(big.data(), int32_t(big.size()), &big.back(), 0);
        close_bin_file();
      },
      ::testing::ExitedWithCode(1), ::testing::Eq(std::string("palvin: internal: binasm stms write error\n")));
  // ... as does a prefix ...
  EXPECT_EXIT(
      {
        open_bin_file("/dev/full");
        output_inst_bin(big.data(), 0, &big.back(), int32_t(big.size()));
        close_bin_file();
      },
      ::testing::ExitedWithCode(1), ::testing::Eq(std::string("palvin: internal: binasm decls write error\n")));
  // ... and a small one when the buffer is flushed at the close.
  EXPECT_EXIT(
      {
        open_bin_file("/dev/full");
        output_inst_bin(big.data(), 1, &big.back(), 0);
        close_bin_file();
        std::exit(0);
      },
      ::testing::ExitedWithCode(1),
      ::testing::Eq(std::string("palvin: internal: No space left on device, writing /dev/full\n")));
}

TEST(BinasmFile, CatFilesAppendsTheWholeSource) {
  std::string dest = "head", src;
  // 20000 bytes are two full chunks and a last one of 3616. The alphabet's period of 26 does not
  // divide 8192, so each chunk starts on a different letter and chunks copied in the wrong order
  // would show.
  for (int i = 0; i < 20000; ++i) src += char('a' + i % 26);  // several 8192-byte chunks
  spill("dest.G", dest);
  spill("src.tmp", src);
  cat_files("dest.G", "src.tmp");
  std::vector<unsigned char> got = slurp("dest.G");
  EXPECT_EQ(std::string(got.begin(), got.end()), dest + src);

  spill("empty.tmp", "");
  // An empty source is no error and leaves the 20004 bytes from the first copy.
  cat_files("dest.G", "empty.tmp");
  EXPECT_EQ(slurp("dest.G").size(), dest.size() + src.size());
}

TEST(BinasmFile, CatFilesFailures) {
  spill("d.G", "x");
  EXPECT_EXIT(cat_files("d.G", "missing.tmp"), ::testing::ExitedWithCode(1),
              ::testing::Eq(std::string("palvin: internal: cannot open missing.tmp\n")));
  // Here the source exists and the destination's directory does not, so the message must name the
  // destination.
  EXPECT_EXIT(cat_files("nodir/d.G", "d.G"), ::testing::ExitedWithCode(1),
              ::testing::Eq(std::string("palvin: internal: cannot open nodir/d.G\n")));
  // A chunk the destination does not take whole.
  spill("five.tmp", "12345");
  EXPECT_EXIT(cat_files("/dev/full", "five.tmp"), ::testing::ExitedWithCode(1),
              ::testing::Eq(std::string("palvin: error in write, writing 0 bytes in /dev/full instead of "
                                        "5 bytes read from five.tmp\n")));
  // A source that cannot be read is an error, not the end of the copy.
  ::mkdir("adir", 0755);
  // On Linux a directory can be opened for reading and only the read fails, which is how the error
  // gets past the open. The result of mkdir is not checked, so a directory left from an earlier
  // run does no harm.
  EXPECT_EXIT(cat_files("d.G", "adir"), ::testing::ExitedWithCode(1),
              ::testing::Eq(std::string("palvin: internal: Is a directory, reading adir\n")));
}

TEST(BinasmFile, TemporaryFileIsMadeByMkstempOnTheTemplate) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  temp_template = std::string(cwd) + "/palvintmpXXXXXX";
  std::string a = open_temp_bin_file();
  close_bin_file();
  // The first file is still on disk at this point, so the second call has to find another name.
  std::string b = open_temp_bin_file();
  close_bin_file();
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  EXPECT_NE(a, b);
  // mkstemp replaces just the six X characters, so everything before the last six must still be
  // the template.
  EXPECT_EQ(a.substr(0, a.size() - 6), std::string(cwd) + "/palvintmp");
  struct stat st;
  ASSERT_EQ(::stat(a.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // nobody else may read or replace it
  ::unlink(a.c_str());
  ::unlink(b.c_str());

  temp_template = "no/such/dir/palvintmpXXXXXX";
  // Failure is reported through an empty name and does not end the process, unlike open_bin_file.
  EXPECT_EQ(open_temp_bin_file(), "");
  // The template is a global, so it is put back for whatever runs later in the same process.
  temp_template = kDefaultTempTemplate;
}

// ---- the ucode dump ----

tree_node *node(Uopcode opc, int32_t i1 = 0) {
  Bcrec u;
  u.Opc = opc;
  u.I1 = i1;
  return build_u(u);
}

// Links neighbours in both directions. The test i + 1 < size() also holds for an empty list, where
// size() - 1 would wrap round.
void chain(std::vector<tree_node *> statements) {
  for (std::size_t i = 0; i + 1 < statements.size(); ++i) {
    statements[i]->next = statements[i + 1];
    statements[i + 1]->prior = statements[i];
  }
}

std::vector<std::pair<int, int32_t>> read_dump(const std::string &path) {
  ucode::WordInput in;
  // EXPECT is used because the ASSERT macros need a function returning void. After a failed open
  // the loop still runs.
  EXPECT_EQ(in.open(path), ucode::Status::ok);
  std::vector<std::pair<int, int32_t>> out;
  char chars[kStringtextLen];
  for (;;) {
    Bcrec rec;  // words a record does not have read as 0
    // Any status but ok ends the loop, so a damaged record looks like the end of the file and
    // shows up as a list that is too short.
    if (ucode::read_record(in, rec, chars) != ucode::Status::ok) break;
    out.push_back({rec.Opc, rec.I1});
  }
  return out;
}

TEST(UcodeDump, OperandsBeforeOperatorsLinksNotFollowedAndRetAfterEnd) {
  uini();
  initialize_tree();
  alloc_mark(&tree_heap);
  // ENT; L9: LAB; STR (ADD (LOD 1, LOD 2)); STR (cg2 -> L9); FJP (LOD 3) -> L9; NOP; END
  tree_node *ent = node(Uent, 7);
  tree_node *lab = node(Ulab, 9);
  tree_node *add = build_u2([] { Bcrec u; u.Opc = Uadd; return u; }(), node(Ulod, 1), node(Ulod, 2));
  tree_node *str1 = node(Ustr, 10);
  str1->op1 = add;
  tree_node *cg = node(Ucg2, 0);
  // The label is reached both through this link and through the chain. It must be written once, at
  // its place in the chain, so the expected list holds Ulab 9 a single time.
  cg->op1 = lab;  // the label variable's label: a statement of the chain
  tree_node *str2 = node(Ustr, 11);
  str2->op1 = cg;
  tree_node *fjp = node(Ufjp, 9);
  fjp->op1 = node(Ulod, 3);
  fjp->op2 = lab;
  tree_node *nop = node(Unop);
  tree_node *end = node(Uend, 7);
  lab->op1 = nullptr;
  chain({ent, lab, str1, str2, fjp, nop, end});

  inituwrite("dump.U");
  u_tree(ent);
  // The dump has to be flushed before it is read back below.
  uputflush();

  // The first store gives LOD 1, LOD 2, ADD, STR. Unop leaves no record, and the final Uret has no
  // node in the tree.
  std::vector<std::pair<int, int32_t>> want = {
      {Uent, 7}, {Ulab, 9}, {Ulod, 1}, {Ulod, 2}, {Uadd, 0}, {Ustr, 10}, {Ucg2, 0}, {Ustr, 11},
      {Ulod, 3}, {Ufjp, 9}, {Uend, 7}, {Uret, 0}};
  EXPECT_EQ(read_dump("dump.U"), want);
}

TEST(UcodeDump, SeveralProceduresGoIntoOneFileFlushedAtExit) {
  EXPECT_EXIT(
      {
        uini();
        Bcrec a;
        Bcrec b;
        a.Opc = Uend;
        a.I1 = 1;
        b.Opc = Uend;
        b.I1 = 2;
        inituwrite("procs.U");
        uwrite(a);
        inituwrite("procs.U");  // the next procedure: same name
        uwrite(b);
        palvin_exit(0);  // nothing flushed explicitly
      },
      ::testing::ExitedWithCode(0), "");
  // The child wrote the file and the parent reads it. Both records are there only if the second
  // inituwrite did not start the file afresh and palvin_exit flushed the output.
  std::vector<std::pair<int, int32_t>> want = {{Uend, 1}, {Uend, 2}};
  EXPECT_EQ(read_dump("procs.U"), want);
}

}  // namespace
