// The word layer and the program interface of binary ucode: buffered files,
// descriptors and memory, end-of-input rules, the failures that end the run,
// and what reaches a file when the program ends.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "testsupport/ucode_image.h"
#include "ucode.h"

using ucode_test::Image;
using ucode_test::read_file;

namespace {

// Drives the program-wide input and output of binary ucode: words through ugetint and uputint,
// whole records through readuinstr and uwrite. There is one current input and one current output,
// so SetUp closes both to keep tests independent. Output words wait in a buffer until a full
// block, a flush, a close, a switch to another file or the exit of the program sends them out, and
// many tests check the file at just such a point. Failures end the process, so they run in a child
// under EXPECT_EXIT, which leaves the parent's state unchanged.
class WordTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { uini(); }
  void SetUp() override {
    // Each test starts with no input and no output.
    ucode::word_input().close();
    // UseBeforeSetUpEndsTheRun depends on this: with a file left open by an earlier test, its
    // calls would succeed.
    ucode::word_output().close();
  }
};

// Gives -1 when stat fails, so a removed file can be told from an empty one, which gives 0.
off_t file_size(const std::string &p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 ? st.st_size : -1;
}

TEST_F(WordTest, FullBlockThenEnd) {
  Image img;
  // 4096 words are exactly 16384 bytes, one block. The end therefore shows only when another read
  // returns nothing, not through a short block.
  for (uint32_t i = 0; i < 4096; i++) img.w(i * 3);
  ASSERT_EQ(img.size(), 16384u);
  ASSERT_TRUE(img.write_file("block.bin"));
  ugetinit("block.bin");
  for (uint32_t i = 0; i < 4096; i++) {
    ASSERT_EQ(ugeteof(), 0);
    ASSERT_EQ(uint32_t(ugetint()), i * 3);
  }
  EXPECT_EQ(ugeteof(), 1);
  EXPECT_EQ(ugeteof(), 1);  // a file's end can be asked again
  ugetclose();
}

TEST_F(WordTest, BlankPaddedNameOpensTheNameWithoutBlanks) {
  ASSERT_TRUE(Image().w(0x01020304).write_file("pad.bin"));
  char name[kFilenameLen];
  // The blanks fill the whole array and leave no terminating zero, so the name's end has to be
  // found from the blanks and the fixed length.
  std::memset(name, ' ', sizeof name);
  std::memcpy(name, "pad.bin", 7);
  initur(name);
  EXPECT_EQ(ugetint(), 0x01020304);
  resetur();
}

TEST_F(WordTest, SixByteFileIsNotWholeWords) {
  // In a file, two bytes past a whole word are fatal, even before the complete first word is
  // delivered. Memory input just ignores such a rest, as the next test shows.
  ASSERT_TRUE(Image().raw({1, 2, 3, 4, 5, 6}).write_file("six.bin"));
  EXPECT_EXIT(
      {
        Bcrec r;
        char buf[kStringtextLen];
        initur("six.bin");
        readuinstr(r, buf);
      },
      ::testing::ExitedWithCode(1), "^input buffer on non-int boundry\n$");
}

TEST_F(WordTest, MemoryInputOfTenBytes) {
  const unsigned char mem[11] = {0xff, 0, 0, 0, 1, 0, 0, 0, 2, 9, 9};
  // Start at an odd address: memory input may be unaligned.
  ugetbufinit(mem + 1, 10);
  EXPECT_EQ(ugeteof(), 0);
  EXPECT_EQ(ugetint(), 0x00000001);
  EXPECT_EQ(ugetint(), 0x00000002);
  // Memory reports its end once. After that both a read and another ugeteof are fatal, unlike the
  // file in FullBlockThenEnd. Each check below runs in its own child and so starts from this same
  // state.
  EXPECT_EQ(ugeteof(), 1);
  EXPECT_EXIT(ugetint(), ::testing::ExitedWithCode(1), "^read too much from get buffer\n$");
  EXPECT_EXIT(ugeteof(), ::testing::ExitedWithCode(1), "^read too much from get buffer\n$");
}

TEST_F(WordTest, EmptyMemoryInputEndsAtOnce) {
  ugetbufinit("", 0);
  Bcrec r;
  // Any opcode other than Ueof will do; it proves that the read sets the field.
  r.Opc = Uadd;
  char buf[kStringtextLen];
  readuinstr(r, buf);
  EXPECT_EQ(r.Opc, Ueof);
}

TEST_F(WordTest, ReadsUntilTheBlockIsFullOnAPipe) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(fds[0]);
    // The second word, 9, is split over both writes. The pause makes a short read of 6 bytes
    // likely, and a reader that took it for the end would fail on a partial word.
    const unsigned char a[6] = {0, 0, 0, 7, 0, 0};
    const unsigned char b[2] = {0, 9};
    (void)!write(fds[1], a, sizeof a);
    usleep(100 * 1000);
    (void)!write(fds[1], b, sizeof b);
    // Leaves without running the exit handlers that the child inherited from the test program.
    _exit(0);
  }
  // The parent has to give up its own write end, otherwise the pipe never reports its end and the
  // last ugeteof would wait forever.
  close(fds[1]);
  ugetinitfd(fds[0]);
  EXPECT_EQ(ugetint(), 7);
  EXPECT_EQ(ugetint(), 9);
  EXPECT_EQ(ugeteof(), 1);
  int status = 0;
  waitpid(pid, &status, 0);
  close(fds[0]);
}

TEST_F(WordTest, UseBeforeSetUpEndsTheRun) {
  EXPECT_EXIT(ugetint(), ::testing::ExitedWithCode(1), "^uget: input file not initialized\n$");
  EXPECT_EXIT(ugeteof(), ::testing::ExitedWithCode(1), "^uget: input file not initialized\n$");
  EXPECT_EXIT(ugetclose(), ::testing::ExitedWithCode(1), "^uget: input file not initialized\n$");
  EXPECT_EXIT(uputint(1), ::testing::ExitedWithCode(1), "^uput: output file not initialized\n$");
  EXPECT_EXIT(uputflush(), ::testing::ExitedWithCode(1), "^uput: output file not initialized\n$");
  EXPECT_EXIT(uputkill(), ::testing::ExitedWithCode(1), "^uput: output file not initialized\n$");
  EXPECT_EXIT(
      {
        Bcrec r;
        uwrite(r);
      },
      ::testing::ExitedWithCode(1), "^uput: output file not initialized\n$");
  // An empty name is accepted by initur but sets up no input, so the failure appears at the first
  // read.
  EXPECT_EXIT(
      {
        Bcrec r;
        char buf[kStringtextLen];
        initur("");
        readuinstr(r, buf);
      },
      ::testing::ExitedWithCode(1), "^uget: input file not initialized\n$");
}

TEST_F(WordTest, MissingFilesEndTheRun) {
  // The file is opened during set-up, so a missing one ends the run here and not at the first
  // read.
  EXPECT_EXIT(initur("no-such.bin"), ::testing::ExitedWithCode(1), "^no-such.bin: No such file or directory\n$");
  EXPECT_EXIT(inituwrite("no-such-dir/out.bin"), ::testing::ExitedWithCode(1),
              "^no-such-dir/out.bin: No such file or directory\n$");
}

TEST_F(WordTest, CorruptFilesEndTheRun) {
  // The same faults that read_record returns as a status become a message and exit code 1 in
  // readuinstr. The 300 exceeds the limit on count words, and 100 characters cannot fit in 1 word.
  struct Case {
    Image img;
    const char *message;
  } cases[] = {
      {Image().w0(Ulod, Jdt, Mmt, 0).w(1), "^readuinstr: ucode input ends inside a record\n$"},
      {Image().w0(Uldc, Mdt, 0, 0).w(0).w(8).w(4).w(300), "^readuinstr: ucode record with a bad character count\n$"},
      {Image().w0(Uldc, Mdt, 0, 0).w(0).w(8).w(100).w(1).w(0), "^readuinstr: ucode record with a bad character count\n$"},
      {Image().w0(250, 0, 0, 0), "^readuinstr: ucode record with an unknown opcode\n$"},
  };
  for (const Case &c : cases) {
    ASSERT_TRUE(c.img.write_file("bad.bin"));
    // The loop has no exit of its own, so only the reader's failure can end the child with the
    // expected code.
    EXPECT_EXIT(
        {
          Bcrec r;
          char buf[kStringtextLen];
          initur("bad.bin");
          for (;;) readuinstr(r, buf);
        },
        ::testing::ExitedWithCode(1), c.message);
  }
}

TEST_F(WordTest, EmptyNameKeepsTheDescriptor) {
  int fd = open("byfd.bin", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  uputinit("earlier.bin");
  uputinitfd(fd);
  uputinit("");
  // Like the uputinit call before it, an empty name keeps the current output, so the word below
  // goes to the descriptor and not to earlier.bin.
  inituwrite("");
  uputint(0x11223344);
  uputflush();
  EXPECT_EQ(read_file("byfd.bin"), Image().w(0x11223344).bytes());
  // Nothing new is written by a second flush.
  uputflush();
  EXPECT_EQ(file_size("byfd.bin"), 4);
  // Removing an output set by descriptor is refused with a notice.
  testing::internal::CaptureStderr();
  uputkill();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "uput: cannot unlink because uputinitfd was used\n");
  EXPECT_EQ(file_size("byfd.bin"), 4);
  EXPECT_EQ(file_size("earlier.bin"), 0);  // the earlier output is not removed
  close(fd);
}

TEST_F(WordTest, KillRemovesANamedOutput) {
  uputinit("killed.bin");
  uputint(1);
  uputflush();
  EXPECT_EQ(file_size("killed.bin"), 4);
  uputkill();
  EXPECT_EQ(file_size("killed.bin"), -1);
}

TEST_F(WordTest, SwitchingOutputsKeepsEachFilesWords) {
  uputinit("first.bin");
  uputint(1);
  // Changing the output must first send out the word still waiting for first.bin, or that word
  // would be lost or land in the wrong file.
  uputinit("second.bin");
  uputint(2);
  uputclose();
  EXPECT_EQ(read_file("first.bin"), Image().w(1).bytes());
  EXPECT_EQ(read_file("second.bin"), Image().w(2).bytes());
}

TEST_F(WordTest, LargeOutputGoesOutInBlocks) {
  uputinit("big.bin");
  for (uint32_t i = 0; i < 10000; i++) uputint(int32_t(i));
  // Of the 40000 bytes, two full blocks, 32768 bytes, are already in the file; the remaining 7232
  // wait for uputclose.
  EXPECT_EQ(file_size("big.bin"), 2 * 16384);
  uputclose();
  std::vector<uint8_t> got = read_file("big.bin");
  ASSERT_EQ(got.size(), 40000u);
  // 9999 is 0x270f, so the last two bytes of the file must be 0x27 and 0x0f.
  EXPECT_EQ(got[4 * 9999 + 2], (9999 >> 8) & 0xff);
  EXPECT_EQ(got[4 * 9999 + 3], 9999 & 0xff);
}

// The code generator prepares its dump with the same name before every
// procedure and never flushes: every record must reach the file.
TEST_F(WordTest, RepeatedInitKeepsTheOutputAndExitFlushes) {
  EXPECT_EXIT(
      {
        Bcrec a;
        a.Opc = Uujp;
        a.I1 = 5;
        Bcrec b;
        b.Opc = Uret;
        inituwrite("dump.bin");
        uwrite(a);
        inituwrite("dump.bin");
        uwrite(b);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  // Three words are expected, two for the jump and one for the return. Had the second inituwrite
  // emptied the file, only the return would be left.
  EXPECT_EQ(read_file("dump.bin"), Image().w0(Uujp, 0, 0, 0).w(5).w0(Uret, 0, 0, 0).bytes());

  // The trailing blanks are not part of the file name, and rt::exit must flush as std::exit does
  // while passing on its status, 3.
  EXPECT_EXIT(
      {
        Bcrec a;
        a.Opc = Unop;
        inituwrite("dump2.bin      ");
        uwrite(a);
        rt::exit(3);
      },
      ::testing::ExitedWithCode(3), "");
  EXPECT_EQ(read_file("dump2.bin"), Image().w0(Unop, 0, 0, 0).bytes());
}

TEST_F(WordTest, OutNameWritesStandardOutput) {
  // The redirection of descriptor 1 stays in the child, so the parent keeps its own standard
  // output.
  EXPECT_EXIT(
      {
        int fd = open("stdout.bin", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        Bcrec a;
        a.Opc = Ustp;
        a.I1 = 2;
        inituwrite("out:");
        uwrite(a);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(read_file("stdout.bin"), Image().w0(Ustp, 0, 0, 0).w(2).bytes());
}

TEST_F(WordTest, ProgramReaderAndWriterAgree) {
  char text[] = "x\ny";
  Bcrec recs[3];
  recs[0].Opc = Ubgn;
  recs[0].I1 = 0;
  recs[0].Length = 3;
  recs[1].Opc = Uldc;
  recs[1].Dtype = Mdt;
  recs[1].Length = 24;
  recs[1].Constval = {3, text};
  recs[2].Opc = Ustp;
  recs[2].I1 = 1;
  inituwrite("prog.bin");
  for (const Bcrec &r : recs) uwrite(r);
  uputclose();
  Image want;
  // A begin record is four words long, so its offset is written too, as zero, although the test
  // never sets it.
  want.w0(Ubgn, 0, 0, 0).w(0).w(3).w(0);
  want.w0(Uldc, Mdt, 0, 0).w(0).w(24).w(3).chars("x\ny");
  want.w0(Ustp, 0, 0, 0).w(1);
  ASSERT_EQ(read_file("prog.bin"), want.bytes());

  initur("prog.bin");
  Bcrec r;
  char buf[kStringtextLen];
  readuinstr(r, buf);
  EXPECT_EQ(r.Opc, Ubgn);
  // readuinstr also leaves the table entry of the record just read in the global utabr, which the
  // next read replaces.
  EXPECT_EQ(std::string(utabr.opcname, 4), "BGN ");
  readuinstr(r, buf);
  EXPECT_EQ(r.Opc, Uldc);
  EXPECT_EQ(r.Constval.Chars, buf);
  EXPECT_EQ(std::string(buf, 3), "x\ny");
  readuinstr(r, buf);
  EXPECT_EQ(r.Opc, Ustp);
  readuinstr(r, buf);
  EXPECT_EQ(r.Opc, Ueof);
  // I1 is still that of the stop record, because the end of input changes the opcode and leaves
  // this operand alone.
  EXPECT_EQ(r.I1, 1);
  resetur();
}

TEST_F(WordTest, AbortExitsWith255) {
  // An ordinary exit is required here; a process killed by a signal, as the C library's abort
  // does, would not match ExitedWithCode.
  EXPECT_EXIT(ucode::abort(), ::testing::ExitedWithCode(255), "");
}

}  // namespace
