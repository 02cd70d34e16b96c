// Reading procedures into statement trees and writing them back; branch
// linking, labels, the source name, array growth and the store's services.
#include <cstring>

#include "ddstore.h"
#include "globals.h"
#include "support.h"
#include "uctree.h"
#include "ucutil.h"

using namespace lt;

namespace {

class Trees : public LoopoptTest {};

// Reads one procedure and writes its statements to a file; returns the bytes.
std::vector<unsigned char> write_all(const std::string &file) {
  // Follows the next_stmt links, not array order. The last statement is written after the loop, so
  // its own next_stmt is not read, and a negative dd_last_stmt leaves the file without statements.
  inituwrite(file.c_str());
  if (dd_last_stmt >= 0) {
    for (int32_t i = 0; i != dd_last_stmt; i = dd_stmt_array[i].next_stmt) write_stmt(i);
    write_stmt(dd_last_stmt);
  }
  uputclose();
  return read_bytes(file);
}

// Operands wait on a stack until an operator takes them; the store closes the tree, so four
// records become statement 0 and the END becomes statement 1.
TEST_F(Trees, StoreOfSumIsOneStatementAndWritesBackInOrder) {
  std::vector<Bcrec> in = {lod(Jdt, Mmt, 10, -4, 4), ldc(1), op(Uadd), str(Jdt, Mmt, 10, -8, 4), end(10)};
  open_input(in);
  EXPECT_EQ(get_all_stmts(), 0);
  ASSERT_EQ(dd_next_stmt, 2);
  EXPECT_EQ(dd_last_stmt, 1);
  tree_node_ptr root = dd_stmt_array[0].statement;
  ASSERT_EQ(root->ucode.Opc, Ustr);
  ASSERT_NE(root->mchild, nullptr);
  EXPECT_EQ(root->lchild, nullptr);
  EXPECT_EQ(root->mchild->ucode.Opc, Uadd);
  EXPECT_EQ(root->mchild->lchild->ucode.Opc, Ulod);
  EXPECT_EQ(root->mchild->rchild->ucode.Opc, Uldc);
  // The load is entered first, the store second.
  EXPECT_EQ(root->mchild->lchild->symbol, 10);
  EXPECT_EQ(root->symbol, 11);
  // Nodes that name no variable carry -1 as their symbol.
  EXPECT_EQ(root->mchild->symbol, -1);
  EXPECT_EQ(dd_stmt_array[0].next_stmt, 1);
  EXPECT_EQ(dd_stmt_array[1].prev_stmt, 0);
  EXPECT_EQ(dd_stmt_array[1].stmt_no, 1);
  EXPECT_FALSE(proc_as_read());
  EXPECT_EQ(write_all(path("out.F")), encode(in));
  // Writing a statement releases its nodes, so a tree must not be used after write_stmt.
  EXPECT_EQ(uc_nodes_live(), 0u);
}

// The operands are pushed as -4, 10, -8 and popped in reverse, so the last one pushed becomes
// rchild. Exchanging two children would change the order of the records written back.
TEST_F(Trees, ThreePopsGiveDeepestLeftMiddleMiddleTopRight) {
  std::vector<Bcrec> in = {lod(Jdt, Mmt, 3, -4, 4), ldc(10), lod(Jdt, Mmt, 3, -8, 4), op(Uidx),
                           str(Jdt, Mmt, 3, -12, 4), end(3)};
  open_input(in);
  get_all_stmts();
  tree_node_ptr idx = dd_stmt_array[0].statement->mchild;
  ASSERT_EQ(idx->ucode.Opc, Uidx);
  EXPECT_EQ(idx->lchild->ucode.offset, -4);
  EXPECT_EQ(idx->mchild->ucode.Opc, Uldc);
  EXPECT_EQ(idx->rchild->ucode.offset, -8);
  EXPECT_EQ(write_all(path("out.F")), encode(in));
}

// After linking, a branch's symbol field holds the index of its label's statement, not a symbol
// table index. util_flag marks labels that some branch reaches.
TEST_F(Trees, BranchesBeforeAndAfterTheirLabelFindIt) {
  std::vector<Bcrec> in = {ent(4), jump(Uujp, 105), lab(105), lod(Jdt, Mmt, 4, -4, 4),
                           jump(Ufjp, 105), lab(7), end(4)};
  open_input(in);
  get_all_stmts();
  uc_build_branch_info();
  // Statements: 0 ENT, 1 UJP, 2 LAB 105, 3 FJP, 4 LAB 7, 5 END.
  EXPECT_EQ(dd_stmt_array[1].statement->symbol, 2);
  EXPECT_EQ(dd_stmt_array[3].statement->symbol, 2);
  EXPECT_EQ(dd_stmt_array[2].util_flag, 1);
  EXPECT_EQ(dd_stmt_array[4].util_flag, 0);  // no branch to it
  EXPECT_EQ(dd_stmt_array[4].statement->symbol, 0);
  // cur_label keeps the highest label met, not the latest: label 7 comes after 105.
  EXPECT_EQ(cur_label, 105);
}

// Both procedures come from one input, and the second get_all_stmts continues where the first
// stopped. Clearing the statements must not reset the highest label, or new labels could repeat
// those of a procedure already read.
TEST_F(Trees, LabelsOfALaterProcedureAreAboveEveryEarlierOne) {
  open_input({ent(1), lab(340), jump(Uujp, 340), end(1), ent(2), lab(3), end(2)});
  EXPECT_EQ(get_all_stmts(), 0);
  uc_build_branch_info();
  dd_clear_stmts();
  init_all();
  EXPECT_EQ(get_all_stmts(), 0);
  uc_build_branch_info();
  int32_t fresh = uc_get_label();
  EXPECT_GT(fresh, 340);
  EXPECT_EQ(uc_get_label(), fresh + 1);
}

// The name comes from a comment that directly follows an option record. The second is shorter than
// the first, so without a terminator of its own it would read xyz.ccghij. The third follows
// another comment and is not taken.
TEST_F(Trees, SourceNameTakesExactlyTheCommentsCharacters) {
  open_input({optn(0), comm("abcdefghij"), optn(0), comm("xyz.cc"), comm("ignored"), end(1)});
  get_all_stmts();
  EXPECT_STREQ(srcname, "xyz.cc");
}

TEST_F(Trees, CommentTextsSurviveTheWholeProcedure) {
  // Enough long comments to fill several blocks of the string pool.
  std::vector<Bcrec> in;
  // Makes 36000 characters in all. The letter changes from one comment to the next, so a text
  // overwritten by a later one would show up in the bytes.
  for (int k = 0; k < 40; k++) in.push_back(comm(std::string(900, char('a' + k % 26))));
  in.push_back(end(1));
  open_input(in);
  get_all_stmts();
  EXPECT_EQ(write_all(path("out.F")), encode(in));
}

// The addition finds no operands. Although reading fails at the second record, all 4 are kept, so
// the procedure can still be put out unchanged.
TEST_F(Trees, EmptyStackAbandonsWithItsMessage) {
  open_input({ent(1), op(Uadd), str(Jdt, Mmt, 1, -4, 4), end(1)});
  testing::internal::CaptureStdout();
  EXPECT_THROW(get_all_stmts(), dd_abandon);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Stack is prematurely empty.\n\n");
  // The rest of the procedure is kept as read.
  EXPECT_TRUE(proc_as_read());
  EXPECT_EQ(proc_records().size(), 4u);
}

// The first store takes the 2 while the load of -4 still waits for the second store. Written from
// trees, that load would move behind the first store, so the original records are kept instead.
TEST_F(Trees, StatementClosingOverWaitingValuesIsKeptAsRead) {
  // y's load waits under the store of x: trees would write it after.
  open_input({lod(Jdt, Mmt, 1, -4, 4), ldc(2), str(Jdt, Mmt, 1, -8, 4), str(Jdt, Mmt, 1, -12, 4), end(1)});
  get_all_stmts();
  EXPECT_TRUE(proc_as_read());
}

// The constant under kMaxTreeDepth negations already makes a chain one node longer than the limit.
// The records must all survive the refusal.
TEST_F(Trees, TooDeepATreeIsRefused) {
  std::vector<Bcrec> in = {ldc(0)};
  for (int k = 0; k < kMaxTreeDepth; k++) in.push_back(op(Uneg));
  in.push_back(str(Jdt, Mmt, 1, -4, 4));
  in.push_back(end(1));
  open_input(in);
  testing::internal::CaptureStdout();
  EXPECT_THROW(get_all_stmts(), dd_abandon);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(proc_records().size(), in.size());
}

// 1001 statements fit while dd_num_stmts is 1000; the 1002nd makes it grow by half to 1500.
TEST_F(Trees, StatementArrayGrowsAtTheThousandAndSecond) {
  std::vector<Bcrec> in;
  for (int k = 0; k < 1000; k++) in.push_back(lab(k + 1));
  in.push_back(end(1));  // the 1001st statement
  open_input(in);
  get_all_stmts();
  EXPECT_EQ(dd_next_stmt, 1001);
  EXPECT_EQ(dd_num_stmts, 1000);
  dd_clear_stmts();
  init_all();
  // Putting a label in front shifts the others by one, so index 1000 now holds label 1000.
  // Checking both ends shows that growth kept the earlier entries.
  in.insert(in.begin(), lab(5000));
  open_input(in);
  get_all_stmts();
  EXPECT_EQ(dd_next_stmt, 1002);
  EXPECT_EQ(dd_num_stmts, 1500);
  EXPECT_EQ(dd_stmt_array[0].statement->ucode.I1, 5000);
  EXPECT_EQ(dd_stmt_array[1000].statement->ucode.I1, 1000);
  EXPECT_EQ(dd_stmt_array[1001].statement->ucode.Opc, Uend);
  // A smaller procedure keeps the grown array.
  dd_clear_stmts();
  init_all();
  open_input({end(2)});
  get_all_stmts();
  EXPECT_EQ(dd_num_stmts, 1500);
}

// Growth adds half, rounded down: 30 + 15 = 45, then 45 + 22 = 67. An entry gets its starting
// values, -1 and 255, when it is handed out, not when the array grows.
TEST_F(Trees, LoopArrayGrowsByHalfAndAddsZeros) {
  EXPECT_EQ(dd_num_dos, 30);
  for (int k = 0; k < 31; k++) EXPECT_EQ(dd_get_a_loop(), k);
  EXPECT_EQ(dd_num_dos, 45);
  EXPECT_EQ(dd_loop_array[30].do_index, -1);
  EXPECT_EQ(dd_loop_array[30].nlevel, 255);
  EXPECT_EQ(dd_loop_array[40].do_index, 0);  // grown, not yet initialised
  for (int k = 31; k < 46; k++) dd_get_a_loop();
  EXPECT_EQ(dd_num_dos, 67);
}

// The buffer must come from malloc, and its address is passed because growing may move it. The
// 0xab filler shows that the old 10 bytes are kept and only the 5 added ones are cleared.
TEST_F(Trees, RecallocClearsTheAddedBytes) {
  void *p = std::malloc(10);
  std::memset(p, 0xab, 10);
  uc_recalloc(10, 15, &p);
  ASSERT_NE(p, nullptr);
  auto *b = static_cast<unsigned char *>(p);
  for (int k = 0; k < 10; k++) EXPECT_EQ(b[k], 0xab);
  for (int k = 10; k < 15; k++) EXPECT_EQ(b[k], 0);
  std::free(p);
}

// Numbers start at 1 at statement 0 and follow next_stmt up to dd_last_stmt, so both must be right
// before dd_set_stmtnos is called.
TEST_F(Trees, RenumberingFollowsTheList) {
  open_input({lab(1), lab(2), lab(3), lab(4), lab(5), lab(6), end(1)});
  get_all_stmts();
  // Make the list 0 -> 5 -> 2.
  dd_stmt_array[0].next_stmt = 5;
  dd_stmt_array[5].next_stmt = 2;
  dd_last_stmt = 2;
  dd_set_stmtnos();
  EXPECT_EQ(dd_stmt_array[0].stmt_no, 1);
  EXPECT_EQ(dd_stmt_array[5].stmt_no, 2);
  EXPECT_EQ(dd_stmt_array[2].stmt_no, 3);
}

}  // namespace
