// DO-loop discovery: loop records from the markers, iteration counts, the
// nest tree, the body scan and the ignore marks, and the loop dump.
#include "ddstore.h"
#include "globals.h"
#include "loops.h"
#include "norm.h"
#include "support.h"
#include "uctree.h"
#include "ucutil.h"

using namespace lt;

namespace {

// These tests feed small hand-built record streams through statement reading and loop discovery,
// then check the loop table and the loop data kept on each statement. do_loop writes the records
// of one loop, and its body argument may itself hold loops, which is how nests are made.
// Loops::run wraps the stream in a procedure, reads it and builds the loop records. A test that
// runs several cases calls dd_clear_stmts and then init_all before each one, because statements
// and loops live in global tables. The last tests cover temporaries and the renaming of a loop
// index.
constexpr int32_t kBlock = 9;

// Fields other than the opcode, type and I1 stay zero through the value initialisation, so a
// marker names no memory.
Bcrec marker(Uopcode o, int32_t i1 = 0) {
  Bcrec r{};
  r.Opc = o;
  r.Dtype = Jdt;
  r.I1 = i1;
  return r;
}

// Built as a store and then given another opcode, so the record describes the index variable's
// block, offset and size just as a real store to it would.
Bcrec ctrl(int32_t offset, Datatype dt = Jdt) {
  Bcrec r = str(dt, Mmt, kBlock, offset, 4);
  r.Opc = Uctrl;
  return r;
}

Bcrec var(int32_t offset) { return lod(Jdt, Mmt, kBlock, offset, 4); }

// One value serves for both kinds of bound; symbolic decides whether do_loop emits a constant or a
// load.
struct Bound {
  bool symbolic;
  int32_t value;  // the constant, or the offset of the variable read
};
Bound k(int32_t v) { return {false, v}; }
Bound v(int32_t offset) { return {true, offset}; }

// A DO loop in the corpus shape over the index at offset idx; labels
// 2n (top) and 2n+1 (exit).
void do_loop(std::vector<Bcrec> &out, int32_t n, int32_t idx, Bound lo, Bound up, int32_t step,
             const std::vector<Bcrec> &body, Datatype index_type = Jdt) {
  out.push_back(marker(Ulbgn, n));
  out.push_back(ctrl(idx, index_type));
  out.push_back(marker(Ustep, step));
  // The order differs by kind: a symbolic bound is loaded first and its marker follows, while a
  // constant bound has its marker first, with the value in I1, and then the load.
  if (lo.symbolic) {
    out.push_back(var(lo.value));
    out.push_back(marker(Ulbd));
  } else {
    out.push_back(marker(Uclbd, lo.value));
    out.push_back(ldc(lo.value));
  }
  out.push_back(str(Jdt, Mmt, kBlock, idx, 4));
  // Each loop number gets its own slot for the saved upper bound, n = 1 giving -404 and n = 2
  // giving -408, so nested loops do not overwrite each other's bound.
  int32_t bound_var = -400 - 4 * n;
  // A symbolic bound is copied once to bound_var, and both the entry test and the closing test
  // read the copy. A constant needs no copy and is loaded again at each test.
  if (up.symbolic) {
    out.push_back(var(up.value));
    out.push_back(marker(Uubd));
    out.push_back(str(Jdt, Mmt, kBlock, bound_var, 4));
  } else {
    out.push_back(marker(Ucubd, up.value));
  }
  out.push_back(var(idx));
  out.push_back(up.symbolic ? var(bound_var) : ldc(up.value));
  // The entry test asks whether the loop is already finished, so a true result jumps to the exit
  // label. A downward step turns the comparison round.
  out.push_back(op(step > 0 ? Ugrt : Ules));
  out.push_back(jump(Utjp, 2 * n + 1));
  out.push_back(marker(Ulbdy));
  out.push_back(lab(2 * n));
  out.insert(out.end(), body.begin(), body.end());
  out.push_back(marker(Ultrm));
  out.push_back(var(idx));
  out.push_back(ldc(step));
  out.push_back(op(Uadd));
  out.push_back(str(Jdt, Mmt, kBlock, idx, 4));
  out.push_back(var(idx));
  out.push_back(up.symbolic ? var(bound_var) : ldc(up.value));
  // The closing test is the opposite of the entry test: true means another pass, and the jump goes
  // back to the top label 2n.
  out.push_back(op(step > 0 ? Uleq : Ugeq));
  out.push_back(jump(Utjp, 2 * n));
  out.push_back(lab(2 * n + 1));
  out.push_back(marker(Ulend));
}

std::vector<Bcrec> assign(int32_t offset, int32_t value) { return {ldc(value), str(Jdt, Mmt, kBlock, offset, 4)}; }

class Loops : public LoopoptTest {
 protected:
  // Statements must be read before dd_bldinfo, which works on them. The ENT becomes statement 0,
  // so the records passed in start at statement 1.
  void run(const std::vector<Bcrec> &loops) {
    std::vector<Bcrec> in = {ent(kBlock)};
    in.insert(in.end(), loops.begin(), loops.end());
    in.push_back(end(kBlock));
    open_input(in);
    get_all_stmts();
    dd_bldinfo();
  }
  const dd_loop_struct &loop(int32_t k) { return dd_loop_array[k]; }
};

TEST_F(Loops, NoMarkersNoLoops) {
  run(assign(-4, 1));
  EXPECT_EQ(dd_next_do, 0);
  for (int32_t i = 0; i < dd_next_stmt; i++) {
    // Outside any loop the level is 0 and the loop number is -1, since 0 is a valid loop number.
    EXPECT_EQ(dd_stmt_array[i].nlevel, 0);
    EXPECT_EQ(dd_stmt_array[i].do_stmt_index, -1);
  }
}

TEST_F(Loops, ConstantIterationCounts) {
  struct Case {
    int32_t lo, up, step, want;
  };
  // The wanted counts agree with (up - lo + step) / step: 1 to 10 by 3 gives 12 / 3 = 4. For 10 to
  // 1 by 1 it gives -8, so a loop that makes no pass keeps its negative count and is not clamped
  // to zero.
  for (Case c : {Case{1, 10, 1, 10}, Case{1, 10, 3, 4}, Case{10, 1, 1, -8}, Case{10, 1, -1, 10}}) {
    dd_clear_stmts();
    init_all();
    std::vector<Bcrec> in;
    do_loop(in, 1, -4, k(c.lo), k(c.up), c.step, assign(-8, 1));
    run(in);
    ASSERT_EQ(dd_next_do, 1);
    EXPECT_EQ(loop(0).iterations, c.want) << c.lo << " " << c.up << " " << c.step;
    // With both bounds constant the count is a plain number and no expression tree is kept.
    EXPECT_EQ(loop(0).sym_iter, nullptr);
    EXPECT_EQ(loop(0).ignore_loop, 0);
  }
}

TEST_F(Loops, RecordsOfOneLoop) {
  std::vector<Bcrec> in;
  do_loop(in, 1, -4, k(1), v(-12), 1, assign(-8, 1));
  run(in);
  const dd_loop_struct &l = loop(0);
  // Statements: 0 ENT, 1 LBGN, 2 CTRL, 3 STEP, 4 CLBD, 5 STR I, 6 STR V,
  // 7 TJP, 8 LBDY, 9 LAB, 10 STR, 11 LTRM, 12 STR I, 13 TJP, 14 LAB, 15 LEND.
  EXPECT_EQ(l.loop_begin, 1);
  EXPECT_EQ(l.loop_ctrl, 2);
  EXPECT_EQ(l.body, 8);
  // do_index is the top label, one statement after the LBDY marker recorded in body.
  EXPECT_EQ(l.do_index, 9);
  EXPECT_EQ(l.br_index, 11);
  EXPECT_EQ(l.loop_trm, 11);
  EXPECT_EQ(l.loop_end, 15);
  EXPECT_EQ(l.num_stmts, 3);
  EXPECT_EQ(l.nlevel, 1);
  EXPECT_EQ(l.step, 1);
  ASSERT_NE(l.index_var, nullptr);
  EXPECT_EQ(l.index_var->ucode.Opc, Ulod);
  // The two symbols agree until a replacement is chosen for the index, as the renaming test below
  // does.
  EXPECT_EQ(l.symbol, l.old_symbol);
  ASSERT_NE(l.sym_upper, nullptr);
  // The bound is traced to the variable at -12 that the program read, not to the saved copy at
  // -404.
  EXPECT_EQ(l.sym_upper->ucode.offset, -12);
  EXPECT_EQ(dd_stmt_array[10].nlevel, 1);
  EXPECT_EQ(dd_stmt_array[10].do_stmt_index, 0);
  auto *e = static_cast<loop_stack_struct *>(dd_stmt_array[10].loops.head);
  ASSERT_NE(e, nullptr);
  // The key of a stack entry is the loop's number, and a statement inside one loop has a single
  // entry.
  EXPECT_EQ(e->key, 0);
  EXPECT_EQ(e->next, nullptr);
  // Before the body: the loop at the outer level; the trailer likewise.
  EXPECT_EQ(dd_stmt_array[5].do_stmt_index, 0);
  EXPECT_EQ(dd_stmt_array[5].nlevel, 0);
  EXPECT_EQ(dd_stmt_array[12].nlevel, 0);
  EXPECT_EQ(dd_stmt_array[12].do_stmt_index, 0);
  // The conditional jumps get nothing.
  EXPECT_EQ(dd_stmt_array[13].do_stmt_index, -1);
}

TEST_F(Loops, SymbolicCountWithoutDivisionForUnitStep) {
  std::vector<Bcrec> in;
  do_loop(in, 1, -4, k(1), v(-12), 1, assign(-8, 1));
  // The flag has to be set before run, since the text is printed while the loop records are being
  // built.
  dd_debug_flags[dbg_bldinfo] = 1;
  testing::internal::CaptureStdout();
  run(in);
  std::string out = testing::internal::GetCapturedStdout();
  // N is the third symbol entered (after the index and its store... the
  // index $$21, the variable of the body store at -8 comes later).
  EXPECT_NE(out.find("symbolic iterations is : $$22 - 1 + 1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\tsymbolic iterations \n\t\t\t$$22 - 1 + 1\n"), std::string::npos);
  EXPECT_NE(out.find("Dumping out info about 0 loop\n\tlabel_index        9\n\tbranch_index       11\n"
                     "\tnesting_level    : 1\n\tnum of functions : 0\n\tlbnd : 1\tsymbolic upper bnd \n"
                     "\t\t\t$$22\n\tcstep : 1\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("\tindex_variable is : $$21\n\tindex_var name : $$21\n \tignore_loop 0, touchy 0\n"
                     "\tno of stmts : 3\n\tbody  : 8\tloop_end : 15\tloop_beg : 1\tloop_trm : 11\t"
                     "loop_lbd : 1\tloop_ubd : 1\n\tsibling is -1 child is -1\n\n"),
            std::string::npos)
      << out;
}

TEST_F(Loops, MissingStepIgnores) {
  std::vector<Bcrec> in;
  do_loop(in, 1, -4, k(1), k(10), 1, assign(-8, 1));
  // LBGN is record 0 and CTRL record 1, which puts the STEP at 2 in any list that do_loop starts.
  in.erase(in.begin() + 2);  // the STEP
  run(in);
  EXPECT_EQ(loop(0).ignore_loop, 1);
}

TEST_F(Loops, JumpsCallsAndExitsInTheBody) {
  Bcrec call{};
  call.Opc = Ucup;
  call.Dtype = Pdt;
  call.I1 = 77;
  Bcrec ijp = marker(Uijp);
  struct Case {
    std::vector<Bcrec> body;
    uint8_t ignored;
  };
  // The first jump targets label 2, the loop's own top, and still marks the loop because it is
  // unconditional. Conditional jumps are judged by their target: label 99 is not in the body,
  // while 50 and 51 are, one ahead of its jump and one behind.
  const Case cases[] = {
      {{jump(Uujp, 2)}, 1},                                  // a goto
      {{var(-8), ijp}, 1},                                   // an indirect jump
      {{call}, 1},                                           // a call
      {{var(-8), ldc(3), op(Uequ), jump(Ufjp, 99)}, 1},      // leaves the body
      {{var(-8), ldc(3), op(Uequ), jump(Ufjp, 50), lab(50)}, 0},  // stays inside
      {{lab(51), var(-8), ldc(3), op(Uequ), jump(Utjp, 51)}, 0},
  };
  for (const Case &c : cases) {
    dd_clear_stmts();
    init_all();
    std::vector<Bcrec> in;
    do_loop(in, 1, -4, k(1), k(10), 1, c.body);
    run(in);
    EXPECT_EQ(loop(0).ignore_loop, c.ignored);
  }
}

TEST_F(Loops, BadIndexOrBoundIgnoresEveryEnclosingLoop) {
  for (int which = 0; which < 2; which++) {
    dd_clear_stmts();
    init_all();
    std::vector<Bcrec> inner;
    if (which == 0) {
      // Here the fault is the index type: Rdt in place of the default Jdt.
      do_loop(inner, 3, -20, k(1), k(5), 1, assign(-8, 1), Rdt);
    } else {
      // A constant under UBD.
      do_loop(inner, 3, -20, k(1), k(5), 1, assign(-8, 1));
      for (size_t p = 0; p < inner.size(); p++)
        if (inner[p].Opc == Ucubd) {
          // This turns the constant bound into the symbolic shape of load, UBD and store, but with
          // a constant where a variable load belongs. The break ends the scan once the single CUBD
          // has been replaced.
          inner[p] = ldc(5);
          inner.insert(inner.begin() + long(p) + 1, {marker(Uubd), str(Jdt, Mmt, kBlock, -300, 4)});
          break;
        }
    }
    std::vector<Bcrec> middle, outer;
    do_loop(middle, 2, -16, k(1), k(5), 1, inner);
    do_loop(outer, 1, -12, k(1), k(5), 1, middle);
    run(outer);
    ASSERT_EQ(dd_next_do, 3);
    // Loops are numbered in the order they open, so 0 is the outer, 1 the middle and 2 the faulty
    // inner one; the mark has to reach all three.
    EXPECT_EQ(loop(0).ignore_loop, 1);
    EXPECT_EQ(loop(1).ignore_loop, 1);
    EXPECT_EQ(loop(2).ignore_loop, 1);
    EXPECT_EQ(loop(0).child, 1);
    EXPECT_EQ(loop(1).child, 2);
  }
}

TEST_F(Loops, OnlyTheFirstInnerLoopCarriesItsMarkOut) {
  for (int bad = 1; bad <= 2; bad++) {
    dd_clear_stmts();
    init_all();
    std::vector<Bcrec> first, second, outer;
    // The bad one lacks its STEP, which marks it alone.
    do_loop(first, 2, -16, k(1), k(5), 1, assign(-8, 1));
    do_loop(second, 3, -20, k(1), k(5), 1, assign(-8, 2));
    std::vector<Bcrec> &b = bad == 1 ? first : second;
    // The STEP has to go before the lists are joined, because first receives a copy of second and
    // a later erase would not reach it.
    b.erase(b.begin() + 2);
    first.insert(first.end(), second.begin(), second.end());
    do_loop(outer, 1, -12, k(1), k(5), 1, first);
    run(outer);
    ASSERT_EQ(dd_next_do, 3);
    EXPECT_EQ(loop(0).child, 1);
    EXPECT_EQ(loop(1).sibling, 2);
    EXPECT_EQ(loop(2).sibling, -1);
    EXPECT_EQ(loop(bad).ignore_loop, 1);
    // 3 - bad picks the other inner loop: 2 when bad is 1, and 1 when bad is 2.
    EXPECT_EQ(loop(3 - bad).ignore_loop, 0);
    EXPECT_EQ(loop(0).ignore_loop, bad == 1 ? 1 : 0);
    // The statements of the second inner loop's body list both loops.
    EXPECT_EQ(dd_stmt_array[loop(2).do_index].nlevel, 2);
  }
}

TEST_F(Loops, SiblingOutermostLoopsAndGrowth) {
  std::vector<Bcrec> in;
  // Numbering from n + 1 gives every loop its own label pair, 2 and 3 up to 80 and 81, although
  // all of them share the index at -4.
  for (int n = 0; n < 40; n++) do_loop(in, n + 1, -4, k(1), k(3), 1, assign(-8, n));
  run(in);
  EXPECT_EQ(dd_next_do, 40);
  EXPECT_GE(dd_num_dos, 40);
  for (int n = 0; n < 39; n++) EXPECT_EQ(loop(n).sibling, n + 1);
  EXPECT_EQ(loop(39).sibling, -1);
  EXPECT_EQ(loop(39).iterations, 3);
}

}  // namespace

namespace {

class Temps : public LoopoptTest {};

TEST_F(Temps, TwoTemporariesBelowTheLocalArea) {
  open_input({ent(12), lab(1), end(12)});
  get_all_stmts();
  sym_loc a = st_temp(Jdt, 4);
  sym_loc b = st_temp(Jdt, 4);
  // The procedure has no locals, so the first temporary lands at -4 and the second one size lower
  // at -8.
  EXPECT_EQ(symtab[a].offset, -4);
  EXPECT_EQ(symtab[b].offset, -8);
  EXPECT_EQ(symtab[a].blockno, 12);
  EXPECT_EQ(symtab[a].type, 3);
  EXPECT_EQ(symtab[b].is_temp, 1);
  EXPECT_EQ(symtab[a].Mtype, Mmt);
}

TEST_F(Loops, ReplacingTheIndexRenamesLoadsAndStores) {
  std::vector<Bcrec> in;
  do_loop(in, 1, -4, k(1), k(10), 1, {var(-4), str(Jdt, Mmt, kBlock, -8, 4)});
  run(in);
  dd_loop_struct &l = dd_loop_array[0];
  sym_loc t = st_temp(Jdt, 4);
  // The new name is taken from the loop record, so symbol must be set before dd_replace_index_var
  // runs.
  l.symbol = t;
  dd_replace_index_var();
  // The body's load, the header's and trailer's stores now name t.
  tree_node_ptr body_store = dd_stmt_array[l.do_index].statement;
  while (body_store->ucode.Opc != Ustr) body_store = dd_stmt_array[dd_stmt_array[l.do_index].next_stmt].statement;
  EXPECT_EQ(body_store->mchild->symbol, t);
  EXPECT_EQ(body_store->mchild->ucode.offset, symtab[t].offset);
  // Only the index is renamed: the store's own target at -8 must keep the symbol that its block
  // and offset look up.
  EXPECT_EQ(body_store->symbol, st_add_sym(Jdt, Mmt, kBlock, -8, -1, 4));
  int renamed = 0;
  for (int32_t i = l.loop_begin; i != l.loop_end; i = dd_stmt_array[i].next_stmt) {
    tree_node_ptr s = dd_stmt_array[i].statement;
    if (s && s->ucode.Opc == Ustr && s->symbol == t) renamed++;
  }
  // The two are the initial store in the header and the increment in the trailer; the body's store
  // goes to another variable.
  EXPECT_EQ(renamed, 2);
}

}  // namespace
