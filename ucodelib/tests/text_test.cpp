// The text writer: the notation of each operand, constants and their
// escapes, attribute suffixes, indentation, stopucode and the helpers.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "ucode.h"
#include "ucode_text.h"

namespace {

// Compares the lines uwrite produces with literal text, blanks included. Most tests hand their
// calls to written, which prepares the table and the output file, runs them and returns the file's
// content through slurp. Records come from rec with just the opcode set, so operands a test does
// not name print as zero. Output and indentation are state of the whole program, which is why the
// order of calls inside a test matters. slurp gives an empty string for a missing file as well as
// for an empty one.
std::string slurp(const char *path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Flushing: the writer's file is private, so tests end it by starting the
// next output (rewrite closes the previous file) before reading.
std::string written(void (*body)()) {
  uini();
  inituwrite("text.out");
  body();
  inituwrite("other.out");
  return slurp("text.out");
}

Bcrec rec(Uopcode op) {
  Bcrec r;
  r.Opc = op;
  return r;
}

// The four instructions whose lines the writer's description gives.
TEST(Text, GoldenLines) {
  // Static because written takes a plain function pointer: its lambda may not capture, so it can
  // reach static data but no locals.
  static char text[] = {'a', '\'', '\n'};
  std::string got = written([] {
    Bcrec lod = rec(Ulod);
    lod.Dtype = Jdt;
    lod.Mtype = Mmt;
    lod.I1 = 1;
    lod.offset = 8;
    lod.Length = 4;
    uwrite(lod);
    Bcrec lab = rec(Ulab);
    lab.I1 = 12;
    lab.Length = 4;
    uwrite(lab);
    Bcrec xjp = rec(Uxjp);
    xjp.Dtype = Jdt;
    xjp.I1 = 5;
    xjp.Label2 = 7;
    xjp.offset = 0;
    xjp.Length = 10;
    uwrite(xjp);
    Bcrec ldc = rec(Uldc);
    ldc.Dtype = Mdt;
    ldc.Length = 24;
    ldc.Constval = {3, text};
    uwrite(ldc);
  });
  // The operands follow the table's order, so the load prints offset 8 before Length 4. A label's
  // number moves to the start of the line, in place of the leading blank. In text, a quote is
  // doubled and a newline becomes \n.
  EXPECT_EQ(got,
            " LOD  J M 1 8 4\n"
            "L12 LAB  0 4\n"
            " XJP  J L5 L7 0 10\n"
            " LDC  M 24 'a''\\n'\n");
}

TEST(Text, Attributes) {
  std::string got = written([] {
    Bcrec add = rec(Uadd);
    add.Dtype = Jdt;
    // On an opcode with attributes, the level is a code: 3 prints \v, 2 prints \o, 0 prints
    // nothing and 4 falls through to \garbage.
    add.Lexlev = 3;
    uwrite(add);
    add.Lexlev = 2;
    uwrite(add);
    add.Lexlev = 4;
    uwrite(add);
    add.Lexlev = 0;
    uwrite(add);
    Bcrec mov = rec(Umov);
    mov.Dtype = Jdt;
    // Umov has attributes and also a level operand. The 4 is printed as that operand, and no
    // suffix follows.
    mov.Lexlev = 4;
    mov.I1 = 2;
    mov.Length = 8;
    uwrite(mov);
    Bcrec ret = rec(Uret);
    ret.Lexlev = 4;  // no attributes: nothing
    uwrite(ret);
  });
  EXPECT_EQ(got,
            " ADD  J \\v\n"
            " ADD  J \\o\n"
            " ADD  J \\garbage\n"
            " ADD  J\n"
            " MOV  J 4 2 8\n"
            " RET \n");
}

TEST(Text, OperandNotations) {
  std::string got = written([] {
    Bcrec cup = rec(Ucup);
    cup.Dtype = Pdt;
    cup.Lexlev = 1;
    cup.I1 = 42;
    cup.Pop = 2;
    cup.Push = 1;
    cup.Extrnal = 3;
    uwrite(cup);
    Bcrec cvt = rec(Ucvt);
    cvt.Dtype = Rdt;
    cvt.Dtype2 = Jdt;
    uwrite(cvt);
    Bcrec unal = rec(Uunal);
    // This opcode shows its type and memory class as numbers, Qdt as 8 and Smt as 4, where others
    // print letters.
    unal.Dtype = Qdt;
    unal.Mtype = Smt;
    unal.Lexlev = 5;
    uwrite(unal);
    Bcrec init = rec(Uinit);
    init.Dtype = Jdt;
    init.Mtype = Smt;
    init.I1 = 3;
    init.offset = -4;
    init.offset2 = 8;
    init.Length = 32;
    init.aryoff = 2;
    init.Lexlev = 0;
    init.initval.Ival = -17;
    uwrite(init);
    Bcrec xjp = rec(Uxjp);
    xjp.Dtype = Jdt;
    xjp.I1 = -1;
    // Label2 is unsigned and prints in full beyond the signed 32-bit range, whereas I1 is signed
    // and gives L-1.
    xjp.Label2 = 4000000000u;
    uwrite(xjp);
    Bcrec ldc = rec(Uldc);
    ldc.Dtype = Rdt;
    ldc.Length = 64;
    // A real constant is kept as characters and printed without quotes.
    static char real[] = "1.5e10";
    ldc.Constval = {6, real};
    uwrite(ldc);
    Bcrec cdt = rec(Uabs);
    cdt.Dtype = Cdt;
    uwrite(cdt);
  });
  EXPECT_EQ(got,
            " CUP  P 1 42 2 1 3\n"
            " CVT  R J\n"
            " UNAL 8 4 5\n"
            " INIT J S 3 -4 8 32 2 0 -17\n"
            " XJP  J L-1 L4000000000 0 0\n"
            " LDC  R 64 1.5e10\n"
            " ABS  C\n");
}

TEST(Text, StringEscapes) {
  std::string got = written([] {
    // Five control characters have letter escapes, and quote and backslash are doubled. The other
    // codes below blank and those from 128 up become three octal digits, so 27 is \033 and 255 is
    // \377; 127 goes out raw. The 14 characters give the length 112.
    static char s[] = {'\b', '\t', '\n', '\f', '\r', '\'', '\\', 1, 27, char(255), char(128), 'z', ' ', 127};
    Bcrec ldc = rec(Uldc);
    ldc.Dtype = Mdt;
    ldc.Length = 8 * int32_t(sizeof s);
    ldc.Constval = {int32_t(sizeof s), s};
    uwrite(ldc);
  });
  EXPECT_EQ(got, " LDC  M 112 '\\b\\t\\n\\f\\r''\\\\\\001\\033\\377\\200z \x7f'\n");
}

TEST(Text, ConstantWithoutTextFormReportsACaseError) {
  testing::internal::CaptureStderr();
  std::string got = written([] {
    Bcrec ldc = rec(Uldc);
    ldc.Dtype = Pdt;
    ldc.Length = 32;
    ldc.Constval.Ival = 99;
    uwrite(ldc);
  });
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "No case matches value in case statement on page 3 line 123 file uwri.\n");
  // The failure is not fatal: the operands before the constant and the line end are still written.
  EXPECT_EQ(got, " LDC  P 32 \n");
}

TEST(Text, IndentAndStop) {
  std::string got = written([] {
    set_u_indent(3);
    uwrite(rec(Unop));
    set_u_indent(0);
    uwrite(rec(Unop));
    stopucode();
    set_u_indent(5);
    uwrite(rec(Unop));
  });
  // stopucode discards even the two lines written before it, and the write after it adds nothing.
  EXPECT_EQ(got, "");
}

TEST(Text, IndentWritesBlanks) {
  std::string got = written([] {
    set_u_indent(3);
    uwrite(rec(Unop));
    set_u_indent(0);
    uwrite(rec(Unop));
  });
  // The indentation comes on top of the usual leading blank, so 3 gives four blanks. The blank
  // after NOP is the mnemonic's padding to four characters.
  EXPECT_EQ(got, "    NOP \n NOP \n");
}

TEST(Text, CommentsFromNames) {
  std::string got = written([] {
    Identname id;
    std::memset(id, ' ', sizeof id);
    std::memcpy(id, "main", 4);
    ucoid(id);
    Filename fn;
    std::memset(fn, ' ', sizeof fn);
    std::memcpy(fn, "dir/a b.c", 9);
    ucofname(fn);
  });
  // ucoid writes all 32 characters of the name, here with 28 blanks, while ucofname drops the
  // trailing blanks and keeps the one inside.
  EXPECT_EQ(got, " COMM main" + std::string(28, ' ') + "\n COMM dir/a b.c\n");
}

TEST(Text, Helpers) {
  Identname id;
  std::memset(id, ' ', sizeof id);
  EXPECT_EQ(idlen(id), 0u);
  std::memcpy(id, "ab c", 4);
  EXPECT_EQ(idlen(id), 4u);
  std::memset(id, 'x', sizeof id);
  EXPECT_EQ(idlen(id), 32u);
  Filename fn;
  std::memset(fn, ' ', sizeof fn);
  // The length runs to the last character that is not blank, so index 1022 gives 1023 whatever
  // stands before it.
  fn[1022] = 'q';
  EXPECT_EQ(fnamelen(fn), 1023u);
  uini();
  inituwrite("other.out");
  EXPECT_EQ(getdtyname(Jdt), 'J');
  EXPECT_EQ(getdtyname(Zdt), 'Z');
  EXPECT_EQ(getdtyname(Cdt), '\0');
  EXPECT_EQ(getdtyname(18), '\0');
  EXPECT_EQ(getmtyname(Amt), 'A');
  EXPECT_EQ(getmtyname(Zmt), 'Z');
}

TEST(Text, RecordsWithoutAnEntry) {
  std::string got = written([] {
    uwrite(rec(Umovv));
    uwrite(rec(Ueof));
  });
  // Without a mnemonic the line shows the opcode's number, which keeps it traceable.
  EXPECT_EQ(got, " ???? 105\n ???? 23\n");
}

TEST(Text, OutNameWritesStandardOutputAndStopLeavesItAlone) {
  // Runs in a child process, since it redirects descriptor 1 and ends by exiting.
  EXPECT_EXIT(
      {
        int fd = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        inituwrite("out:");
        uwrite(rec(Uret));
        stopucode();
        uwrite(rec(Unop));
        rt::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(slurp("stdout.txt"), " RET \n");
}

}  // namespace
