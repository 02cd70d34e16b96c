// Tree printing: statements as pseudo-source, the numbering rule of the
// whole-procedure dump, counted texts and source lines.
#include <cstdio>

#include "globals.h"
#include "print.h"
#include "support.h"
#include "uctree.h"

using namespace lt;

namespace {

// Checks the text printed for statements, whole procedures, data types and source lines. Each tree
// test loads a record stream, turns it into statements and compares the captured standard output
// exactly, including tabs and line ends. In the expected texts, variables are numbered from $$21
// in the order they are met, so the numbers depend on a fresh symbol table. The source line tests
// set srcname first and then ask for lines by number.
class Print : public LoopoptTest {
 protected:
  std::string printed(int32_t stmt) {
    testing::internal::CaptureStdout();
    uc_print_tree(dd_stmt_array[stmt].statement);
    return testing::internal::GetCapturedStdout();
  }
};

TEST_F(Print, StoreOfSum) {
  open_input({lod(Jdt, Mmt, 2, -4, 4), ldc(1), op(Uadd), str(Jdt, Mmt, 2, -8, 4), end(2)});
  get_all_stmts();
  EXPECT_EQ(printed(0), "\t$$22 = $$21 + 1\n");
}

TEST_F(Print, ConditionalJumpOverLess) {
  open_input({lod(Jdt, Mmt, 2, -4, 4), ldc(3), op(Ules), jump(Ufjp, 105), end(2)});
  get_all_stmts();
  // A jump on false is printed as a negated condition, so the comparison itself keeps its own
  // direction.
  EXPECT_EQ(printed(0), "\tif (!($$21 < 3)) goto $105\n");
}

TEST_F(Print, OperatorForms) {
  struct Case {
    std::vector<Bcrec> value;
    const char *text;
  };
  Bcrec inc = op(Uinc);
  inc.I1 = 4;
  Bcrec cvt = op(Ucvt, Rdt);
  // Multiplication and negation put brackets round their operands, while the increment and the
  // shift do not. Constants take no symbol number, so the store target is $$21 in every case.
  const Case cases[] = {
      {{ldc(6), ldc(7), op(Umpy)}, "\t$$21 = (6) * (7)\n"},
      {{ldc(6), ldc(7), op(Umod)}, "\t$$21 = mod(6,7\n"},
      {{ldc(6), op(Uneg)}, "\t$$21 = -(6)\n"},
      {{ldc(6), inc}, "\t$$21 = 6 + 4\n"},
      {{ldc(6), cvt}, "\t$$21 = ((R) 6)\n"},
      {{ldc(1), ldc(2), ldc(3), op(Uidx)}, "\t$$21 = 3,1\n"},
      {{ldc(6), ldc(7), op(Ushr)}, "\t$$21 = 6 >> 7\n"},
  };
  for (const Case &c : cases) {
    // Without this reset the statements and symbols of the last case would remain, and neither
    // statement 0 nor $$21 would belong to the new one.
    dd_clear_stmts();
    init_all();
    std::vector<Bcrec> in = c.value;
    in.push_back(str(Jdt, Mmt, 2, -8, 4));
    in.push_back(end(2));
    open_input(in);
    get_all_stmts();
    EXPECT_EQ(printed(0), c.text);
  }
}

TEST_F(Print, DumpLeavesOutTheNumberAfterASilentStatement) {
  // OPTN is statement 1 and prints nothing after its number, not even a line end. The label,
  // statement 2, then follows on the same line without a number of its own, which is why the text
  // goes from 1 to 3.
  open_input({ent(2), optn(3), lab(9), jump(Uujp, 9), end(2)});
  get_all_stmts();
  testing::internal::CaptureStdout();
  dump_all_stmts();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\n\n\n0 : \tBegin Routine : \n1 : \t$9 : \n3 : \t\tgoto $9\n4 : \t\n");
}

TEST_F(Print, DataTypeLetters) {
  testing::internal::CaptureStdout();
  // Cdt is a real type but has no letter here, so it gives the same message as the out-of-range
  // 200.
  for (unsigned dt : {unsigned(Adt), unsigned(Jdt), unsigned(Kdt), unsigned(Zdt), unsigned(Cdt), 200u})
    uc_print_data_type(dt);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "AJKZInvalid data typeInvalid data type");
}

TEST_F(Print, CommentIsPrintedForItsLengthOnly) {
  open_input({comm("hello"), end(1)});
  get_all_stmts();
  EXPECT_EQ(printed(0), "Comment : hello\n");
}

TEST_F(Print, SourceLinesStartTenBeforeAndContinue) {
  std::string file = path("src.c");
  std::FILE *f = std::fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  for (int k = 1; k <= 30; k++) std::fprintf(f, "line%d\n", k);
  std::fclose(f);
  std::snprintf(srcname, kSrcnameLen, "%s", file.c_str());
  testing::internal::CaptureStdout();
  pr_srcline(25);
  std::string first = testing::internal::GetCapturedStdout();
  testing::internal::CaptureStdout();
  pr_srcline(27);
  pr_srcline(20);
  std::string second = testing::internal::GetCapturedStdout();
  std::string want;
  // The first call asks for 25 and starts ten lines earlier, at 15.
  for (int k = 15; k <= 25; k++) want += "[" + std::to_string(k) + "]line" + std::to_string(k) + "\n";
  EXPECT_EQ(first, want);
  EXPECT_EQ(second, "[26]line26\n[27]line27\n");
}

TEST_F(Print, NoSourceFileNoLines) {
  std::snprintf(srcname, kSrcnameLen, "%s", path("absent.c").c_str());
  testing::internal::CaptureStdout();
  pr_srcline(5);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
