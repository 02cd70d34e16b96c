// The assembly listing, fed from hand-built binasm files and a symbol table
// written by the symbol-table test tool.  Expected lines are worked out by
// hand from the listing formats.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "binasm.h"
#include "globals.h"
#include "listing.h"
#include "platform/symtab.h"
#include "report.h"
#include "testsupport/binasm_io.h"

namespace {

using binasm_io::Writer;

// A file that cannot be opened reads as an empty string.
std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Fixture for the listing tests. The symbol table and the two source files are made once for the
// suite in the current directory, while each test loads the table afresh. A test builds records in
// a Writer, and list() takes them through a binasm file to the finished text.
class Listing : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Dense numbers: files 1 and 2, global x = 5, file-static y = 300;
    // 77 names nothing.
    std::ofstream("st.desc") << "file 1 \"src.c\"\n"
                                "global 5 x\n"
                                "static 300 y\n"
                                "endfile\n"
                                "file 2 \"other.c\"\n"
                                "endfile\n"
                                "global 400 z\n";
    // The directory of the built tools comes from the environment. Without it the set-up stops
    // here, before a null pointer could go into the string below.
    const char *bin = std::getenv("MIPS_BIN_DIR");
    ASSERT_NE(bin, nullptr);
    // The stream that wrote st.desc was a temporary and is closed by now, so the tool sees the
    // whole description.
    std::string cmd = std::string(bin) + "/testsupport/symtab/mksymt st.desc st.T";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ofstream src("src.c");
    for (int i = 1; i <= 40; ++i) src << "line " << i << "\n";
    std::ofstream other("other.c");
    for (int i = 1; i <= 9; ++i) other << "other " << i << "\n";
  }

  void SetUp() override {
    // Settings, error state and the loaded symbol table outlive a test. One test below loads st2.T
    // in place of st.T, so the table is read again each time.
    reset_settings();
    reset_errors();
    ASSERT_GE(st_readbinary("st.T", 'r'), 0);
  }

  // Writes the records to name.G, lists that file into name.lst and returns the text. The listing
  // is closed before it is read back. Inside a death test all of this happens in the child, but
  // the files stay on disk for the parent.
  static std::string list(const Writer &w, const std::string &name = "t") {
    EXPECT_TRUE(w.write(name + ".G"));
    rt::Text f;
    rt::rewrite(f, name + ".lst");
    output_inst_ascii(name + ".G", f);
    rt::close(f);
    return slurp(name + ".lst");
  }

  // Builds the complete error text of an internal error in the listing, where position is the
  // number printed after "aio, line".
  static std::string internal(int position, const char *message) {
    return "palvin: internal  : line 0 : aio, line " + std::to_string(position) +
           "\n                " + message + "\n";
  }
};

TEST_F(Listing, InstructionsByForm) {
  Writer w;
  w.code(zlw, frob, 2, 29).set_symno(5);
  {
    // With no symbol set, the offset stands alone before the base register, and the memory tag
    // follows as a last operand: -4($sp), 12.
    binasm_rec &r = w.code(zlw, frob, 2, 29);
    r.set_immediate(-4);
    r.set_mem_tag(12);
  }
  {
    // A file-static symbol is listed by number, $$300, and not by its name y. The negative offset
    // brings its own sign, giving $$300-8.
    binasm_rec &r = w.code(zsw, frob, 4, 29);
    r.set_symno(300);
    r.set_immediate(-8);
  }
  {
    // A negative symno is a label, so -7 prints as $7. A zero offset adds nothing after it.
    binasm_rec &r = w.code(zlw, frob, 3, 4);
    r.set_symno(-7);
    r.set_immediate(0);
    r.set_mem_tag(16383);
  }
  // xnoreg in the first register field drops that operand, leaving two registers where the addu
  // below shows three.
  w.code(zmult, frrr, xnoreg, 4).set_reg3(5);
  w.code(zaddu, frrr, 2, 4).set_reg3(5);
  w.code(znop, fri);
  w.code(zli, fri, 2).set_immediate(-1);
  // The immediate of this li.d is the length of its text, 3 for "1.5". The text record must come
  // directly after the instruction and gets no line of its own.
  w.code(zli_d, fri, binasm_fpreg(0)).set_immediate(3);
  w.text("1.5");
  // The length is again in the immediate: "move $2,$4" has 10 characters. They are listed as they
  // stand, without a mnemonic.
  w.code(zcia, fri).set_immediate(10);
  w.text("move $2,$4");
  w.code(zaddu, frri, 29, 29).set_immediate(-40);
  w.code(zmove, frr, 2, 4);
  {
    binasm_rec &r = w.code(zla, fra, 4);
    r.set_symno(5);
    r.set_immediate(4);
  }
  w.code(zjal, fa).set_symno(5);
  // With no symbol to add to, the immediate keeps its plus sign and prints as +5.
  w.code(zj, fa).set_immediate(5);
  w.code(zj, fr, 31);
  w.code(zbeq, frrl, 4, 5).set_symno(-7);
  w.code(zbeqz, frl, 4).set_symno(-7);
  w.code(zb, fl).set_symno(-7);
  {
    binasm_rec &r = w.code(zbge, fril, 4);
    r.set_immediate(10);
    r.set_symno(-7);
  }
  w.code(zbreak, fi).set_immediate(6);
  w.code(zmtc1, frr, 2, binasm_fpreg(31));
  // Beyond the tables: an opcode without a name, a register number past 64.
  w.code(400, fr, 100);

  // The first lw: global x with offset 8 from the frame.
  Writer first;
  {
    binasm_rec &r = first.code(zlw, frob, 2, 29);
    r.set_symno(5);
    r.set_immediate(8);
  }
  // Symbol and positive offset are joined by a plus sign: symno 5 is x, the offset 8 follows, and
  // register 29 prints as $sp.
  EXPECT_EQ(list(first, "first"), "\tlw\t$2, x+8($sp)\n");

  EXPECT_EQ(list(w),
            "\tlw\t$2, x($sp)\n"
            "\tlw\t$2, -4($sp), 12\n"
            "\tsw\t$4, $$300-8($sp)\n"
            "\tlw\t$3, $7($4), 16383\n"
            "\tmult\t$4, $5\n"
            "\taddu\t$2, $4, $5\n"
            "\tnop\t\n"
            "\tli\t$2, -1\n"
            "\tli.d\t$f0, 1.5\n"
            "\tmove $2,$4\n"
            "\taddu\t$sp, $sp, -40\n"
            "\tmove\t$2, $4\n"
            "\tla\t$4, x+4\n"
            "\tjal\tx\n"
            "\tj\t+5\n"
            "\tj\t$31\n"
            "\tbeq\t$4, $5, $7\n"
            "\tbeqz\t$4, $7\n"
            "\tb\t$7\n"
            "\tbge\t$4, 10, $7\n"
            "\tbreak\t6\n"
            "\tmtc1\t$2, $f31\n"
            "\tbad\t$100\n");
}

TEST_F(Listing, Directives) {
  Writer w;
  w.directive(iverstamp, 0, 3, 0);
  w.directive(ilabel, -7);
  w.directive(ilabel, 300);
  w.directive(ilabel, 5);
  w.directive(iglobal, 5);
  w.directive(ialign, 0, 2);
  w.directive(ispace, 0, 8);
  // The continuation record holds the digits and the last argument is the repeat count, so "1.5"
  // with 2 is listed as 1.5:2.
  w.text_directive(ifloat, "1.5", 0, 2);
  w.text_directive(idouble, "2.25e10", 0, 1);
  w.text_directive(ifile, "src.c", 1);
  w.directive(ibyte, 0, -3, 2);
  w.directive(ihalf, 0, 7, 1);
  // With a symbol, value1 is an offset and the repeat count is not printed: 5 with 4 gives x+4. A
  // zero offset is left out, as in the next record.
  w.directive(iword, 5, 4, 1);
  w.directive(iword, -7, 0, 1);
  w.directive(iword, 300, -2, 1);
  w.directive(icomm, 5, 4, 1);
  w.directive(ilcomm, 300, 8, 0);
  w.directive(iextern, 400, 0, 0);
  // value1 is the symno of the second name, and 0 there means that there is none, so the next
  // record lists a single name.
  w.directive(iweakext, 300, 5);
  w.directive(iweakext, 300, 0);
  w.directive(iend, 5);
  w.directive(ilab, 300);
  // Two register numbers are packed into value2, 29 from bit 25 and 31 from bit 18, and are listed
  // on either side of the frame size in value1.
  w.directive(iframe, 0, 40, int32_t(29u << 25 | 31u << 18));
  // The register sits in value1 from bit 25, as in .frame. The symno is listed as the plain number
  // 5, not as x.
  w.directive(ivreg, 5, int32_t(16u << 25), -8);
  w.directive(iloopno, 0, 3, 1);
  // The mask does not fit a signed 32-bit constant, hence the cast. It must come out as eight
  // unsigned hex digits, while the offset keeps its sign.
  w.directive(imask, 0, int32_t(0x80010000u), -12);
  w.directive(ifmask, 0, 0x00300000, -8);
  w.directive(ient, 5, 0);
  w.directive(iaent, 400, 1);
  w.directive(ibgnb, 3);
  w.directive(iendb, 3);
  w.directive(iset, 0, set_noat);
  w.directive(iset, 0, set_volatile);
  w.directive(ioption, 0, 0, 2).set_option_type(option_O);
  w.directive(ioption, 0, 0, 2).set_option_type(option_other);
  {
    binasm_rec &r = w.directive(ialias);
    r.set_alias_reg1(4);
    r.set_alias_reg2(5);
  }
  {
    binasm_rec &r = w.directive(inoalias);
    r.set_alias_reg1(29);
    r.set_alias_reg2(31);
  }
  w.directive(ilivereg, 0, 0x20000000, 0);
  // value1 is printed first as a number, then symno and value2 as names: 1 x $$300.
  w.directive(iedata, 5, 1, 300);
  w.directive(idata);
  w.directive(itext);
  w.directive(isdata);
  w.directive(irdata);
  w.directive(irestext);
  w.directive(ishift_addr, 0, 1);
  w.directive(iprologue, 0, 1);
  w.text_directive(isym, "a_name", 5);  // no line; its text is taken along
  // Newline, quote, backslash and the bytes 7F and 80 are each listed as \X and two hex digits.
  w.text_directive(iascii, "a\n\"\\\x7f\x80", 0, 1);
  // The label after it proves that the lister does not take the next record for text when the
  // length is 0.
  w.text_directive(iascii, "", 0, 1);  // no continuation record
  w.directive(ilabel, -8);
  // A length of 16 fills one continuation record exactly. If a second one were expected, the label
  // that follows would be swallowed.
  w.text_directive(iascii, "exactly 16 chars", 0, 1);
  w.directive(ilabel, -9);

  EXPECT_EQ(list(w),
            "\t.verstamp\t3 0\n"
            "$7:\n"
            "$$300:\n"
            "x:\n"
            "\t.globl\tx\n"
            "\t.align\t2\n"
            "\t.space\t8\n"
            "\t.float\t1.5:2\n"
            "\t.double\t2.25e10:1\n"
            "\t.file\t1 \"src.c\"\n"
            "\t.byte\t-3 : 2\n"
            "\t.half\t7 : 1\n"
            "\t.word\tx+4\n"
            "\t.word\t$7\n"
            "\t.word\t$$300-2\n"
            "\t.comm\tx 4 S\n"
            "\t.lcomm\t$$300 8\n"
            "\t.extern\tz 0\n"
            "\t.weakext\t$$300,x\n"
            "\t.weakext\t$$300\n"
            "\t.end\tx\n"
            "\t.lab\t$$300\n"
            "\t.frame\t$sp, 40, $31\n"
            "\t.vreg\t$16, -8, 5\n"
            "\t.loopno\t3 1\n"
            "\t.mask\t0x80010000, -12\n"
            "\t.fmask\t0x00300000, -8\n"
            "\t.ent\tx 0\n"
            "\t.aent\tz 1\n"
            "\t.bgnb\t3\n"
            "\t.endb\t3\n"
            "\t.set\t noat\n"
            "\t.set\t volatile\n"
            "\t.option\tO2\n"
            "\t.option\tother\n"
            "\t.alias\t$4,$5\n"
            "\t.noalias\t$sp,$31\n"
            "\t.livereg\t0x20000000,0x00000000\n"
            "\t.edata\t1 x $$300\n"
            "\t.data\t\n"
            "\t.text\t\n"
            "\t.sdata\t\n"
            "\t.rdata\t\n"
            "\t.restext\t\n"
            "\t.shift_addr\t1\n"
            "\t.prologue\t1\n"
            "\t.ascii\t\"a\\X0A\\X22\\X5C\\X7F\\X80\"\n"
            "\t.ascii\t\"\"\n"
            "$8:\n"
            "\t.ascii\t\"exactly 16 chars\"\n"
            "$9:\n");
}

TEST_F(Listing, SourceLinesAtLoc) {
  Writer w;
  // 10, then 12 (11 filled in), 12 again (already listed), 18 (a gap of
  // five is filled in), 30 (a larger gap shows only the target), 5 (back:
  // the file is read again from its start), then file 0 (named by dense
  // number 2), and a line past the end of the file.
  for (auto [file, line] : {std::pair{1, 10}, {1, 12}, {1, 12}, {1, 18}, {1, 30}, {1, 5}, {0, 3}, {1, 100}})
    w.directive(iloc, 0, file, line);
  EXPECT_EQ(list(w),
            "\t.loc\t1 10\n"
            " #  10\tline 10\n"
            "\t.loc\t1 12\n"
            " #  11\tline 11\n"
            " #  12\tline 12\n"
            "\t.loc\t1 12\n"
            "\t.loc\t1 18\n"
            " #  13\tline 13\n"
            " #  14\tline 14\n"
            " #  15\tline 15\n"
            " #  16\tline 16\n"
            " #  17\tline 17\n"
            " #  18\tline 18\n"
            "\t.loc\t1 30\n"
            " #  30\tline 30\n"
            "\t.loc\t1 5\n"
            " #   1\tline 1\n"
            " #   2\tline 2\n"
            " #   3\tline 3\n"
            " #   4\tline 4\n"
            " #   5\tline 5\n"
            "\t.loc\t0 3\n"
            " #   1\tother 1\n"
            " #   2\tother 2\n"
            " #   3\tother 3\n"
            "\t.loc\t1 100\n");
}

TEST_F(Listing, ASourceFileThatCannotBeReadListsNoLines) {
  std::ofstream("st2.desc") << "file 1 \"absent.c\"\nendfile\n";
  std::string cmd = std::string(std::getenv("MIPS_BIN_DIR")) + "/testsupport/symtab/mksymt st2.desc st2.T";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  // Takes the place of the table loaded by SetUp, so that file 1 is now a source that does not
  // exist.
  ASSERT_GE(st_readbinary("st2.T", 'r'), 0);
  Writer w;
  w.directive(iloc, 0, 1, 2);
  w.directive(itext);
  // The missing source costs only its quoted lines, and the listing goes on to the next record.
  EXPECT_EQ(list(w), "\t.loc\t1 2\n\t.text\t\n");
}

TEST_F(Listing, OrrrFormIsAnInternalErrorAndWhatWasListedStays) {
  Writer w;
  w.directive(itext);
  w.code(zc1, forrr);
  EXPECT_EXIT(list(w, "orrr"), ::testing::ExitedWithCode(1),
              ::testing::Eq(internal(874, "orrr type instruction")));
  // What was listed before is in the file, up to the mnemonic of the record.
  EXPECT_EQ(slurp("orrr.lst"), "\t.text\t\n\tc1\t");
}

TEST_F(Listing, LocOfAFileWithoutANameIsAnInternalError) {
  Writer w;
  w.directive(iloc, 0, 77, 1);
  EXPECT_EXIT(list(w, "noname"), ::testing::ExitedWithCode(1),
              ::testing::Eq(internal(912, "file name is null")));
}

TEST_F(Listing, TruncatedFilesEndInAnErrorNotAnOverread) {
  // Text announced past the end of the file.
  Writer w;
  w.directive(itext);
  // 40 characters need three continuation records, and just one follows.
  w.directive(iascii, 0, 40, 1);
  w.text("only sixteen ch.");
  EXPECT_EXIT(list(w, "short"), ::testing::ExitedWithCode(1),
              ::testing::Eq(internal(0, "binasm file ends inside a record")));
  // An instruction whose length word is negative.
  Writer n;
  // The immediate is the length of the text that should follow, so -1 must be refused before it is
  // used as a count.
  n.code(zli_s, fri, binasm_fpreg(2)).set_immediate(-1);
  EXPECT_EXIT(list(n, "negative"), ::testing::ExitedWithCode(1),
              ::testing::Eq(internal(0, "binasm file ends inside a record")));
  // A file whose size is not a whole number of records.
  Writer whole;
  whole.directive(itext);
  ASSERT_TRUE(whole.write("ragged.G"));
  std::ofstream("ragged.G", std::ios::app | std::ios::binary) << "12345";
  // The lister is called directly because list() would write ragged.G again and lose the five
  // extra bytes, which make the file 21 bytes long.
  EXPECT_EXIT(
      {
        rt::Text f;
        rt::rewrite(f, "ragged.lst");
        output_inst_ascii("ragged.G", f);
      },
      ::testing::ExitedWithCode(1), ::testing::Eq(internal(0, "binasm file ends inside a record")));
}

TEST_F(Listing, KindsTheCodeGeneratorNeverWritesReportACaseError) {
  Writer w;
  w.directive(iabort);
  w.text_directive(iextended, "1.0", 0, 1);
  w.directive(idword, 0, 1, 0);
  w.directive(0, 0, 7, 1);  // the continuation record of the .dword
  w.directive(63);          // a kind beyond the table
  w.directive(itext);
  ::testing::internal::CaptureStderr();
  std::string text = list(w);
  std::string err = ::testing::internal::GetCapturedStderr();
  // The .text of the last record shows that a case error does not stop the listing.
  EXPECT_EQ(text, "\t.abort\t\n\t.extended\t\n\t.comm\t\n\t.text\t\n");
  std::size_t reports = 0;
  // Each search starts one character after the previous hit, so no report is counted twice.
  for (std::size_t at = 0; (at = err.find("No case matches value in case statement on page", at)) != std::string::npos; ++at)
    ++reports;
  EXPECT_EQ(reports, 4u);
}

}  // namespace
