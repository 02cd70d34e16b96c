// Basic blocks and must-reach definitions of one procedure: blocks by root
// opcode, the definitions of every scalar as bit vectors over statement
// numbers, the flow edges, the iteration to a fixed point, then constant
// propagation over the result.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "bbdefs.h"
#include "ddstore.h"
#include "globals.h"
#include "phases.h"
#include "print.h"
#include "ucutil.h"

// Finds, for each basic block of one procedure, which scalar definitions reach it on all paths,
// then hands the result to bb_constant_prop. bb_main drives the steps in a fixed order: number the
// statements, build blocks while recording definitions, derive kill sets and edges, then iterate
// the vectors. Bit n of a vector stands for the definition made by statement number n, so the
// numbering must not change once vectors exist. Blocks, edges and helper tables are freed when
// bb_main ends, also on an exception; symbol_def_bits stays until bb_free_symbols.
int32_t bb_num_stmts = 0;

// Symbol attributes of this step; created per procedure.
int32_t *symbol_last_assigned = nullptr;

namespace {

// One bit per store whose symbol has Mtype Smt; filled while blocks are built and read when
// bb_set_succ handles blocks that end in a call.
uint32_t *global_bits = nullptr;
// Maps a statement number back to its index in dd_stmt_array. The two differ, and the bit vectors
// know only numbers.
int32_t *actual_stmt = nullptr;
int32_t actual_size = 0;
// Blocks into which no definition flows whatever their predecessors: the
// procedure entry and alternate entries.
std::vector<uint8_t> entry_block;

constexpr int32_t kFirstBlocks = 500;

// bb_num_words counts bytes, rounded up to a multiple of 4, so the division gives the number of
// 32-bit words. Sizes passed to memcpy and calloc use bb_num_words itself, loops over words use
// this.
int32_t words() { return bb_num_words / 4; }

uint32_t *new_vector(bool zero) {
  // At least 4 bytes are requested, since malloc or calloc of 0 bytes may return null and would
  // look like a lack of memory.
  size_t n = size_t(bb_num_words ? bb_num_words : 4);
  void *p = zero ? std::calloc(1, n) : std::malloc(n);
  if (!p) dd_error("ERROR : Compiler is out of memory.");
  return static_cast<uint32_t *>(p);
}

void set_bit(uint32_t *v, int32_t n) {
  if (n < 0 || n >= bb_num_stmts) dd_error("ERROR : Illegal stmtno for setting bit.");
  // Statement 37 is bit 5 of word 1: 37 / 32 = 1 and 37 % 32 = 5.
  v[n / 32] |= uint32_t(1) << (n % 32);
}

void clear_bit(uint32_t *v, int32_t n) {
  if (n < 0 || n >= bb_num_stmts) dd_error("ERROR : Illegal stmtno for clearing bit.");
  v[n / 32] &= ~(uint32_t(1) << (n % 32));
}

void bb_alloc() {
  if (!bb_block_array) {
    bb_block_array = static_cast<bb_block_struct *>(std::calloc(kFirstBlocks, sizeof(bb_block_struct)));
    if (!bb_block_array) dd_error("ERROR : Compiler is out of memory.");
    bb_max_block = kFirstBlocks;
    return;
  }
  // Grows by half, 500 to 750 and so on. The realloc may move the array, so a reference or pointer
  // to a block must not be held across open_block. The added slots are not zeroed here; open_block
  // clears each one as it is taken.
  int32_t next = int32_t(int64_t(bb_max_block) * 3 / 2);
  void *p = std::realloc(bb_block_array, size_t(next) * sizeof(bb_block_struct));
  if (!p) dd_error("ERROR : Compiler is out of memory.");
  bb_block_array = static_cast<bb_block_struct *>(p);
  bb_max_block = next;
}

void init_bb(bb_block_struct &b) {
  b = bb_block_struct{};
  b.bb_head = b.bb_tail = -1;
  // The in and out vectors hold garbage until bb_propagate gives them their starting values; gen
  // and kill are only ORed into or edited by bit, so they must start at zero.
  b.in_vector = new_vector(false);
  b.out_vector = new_vector(false);
  b.gen = new_vector(true);
  b.kill = new_vector(true);
}

// Returns an index and not a pointer, because the array can move on the next growth. entry_block
// gets its entry here too, which keeps it the same length as the block count.
int32_t open_block(int32_t head) {
  if (!bb_block_array || bb_next_block >= bb_max_block) bb_alloc();
  int32_t b = bb_next_block;
  // Counted before the vectors are made so that a failure frees what exists.
  bb_block_array[b] = bb_block_struct{};
  bb_next_block++;
  init_bb(bb_block_array[b]);
  bb_block_array[b].bb_head = head;
  entry_block.push_back(0);
  return b;
}

int32_t stmt_no(int32_t i) { return dd_stmt_array[i].stmt_no; }

void bb_gen_indirect_stmts() {
  // Statement numbers run from 1 to the count: one entry more than the
  // count is needed, whatever the array's capacity.
  int32_t size = bb_num_stmts + 1;
  actual_stmt = static_cast<int32_t *>(std::calloc(size_t(size), sizeof(int32_t)));
  if (!actual_stmt) dd_error("ERROR : Compiler is out of memory.");
  actual_size = size;
  for (int32_t i = 0; i != -1; i = dd_stmt_array[i].next_stmt) {
    int32_t n = stmt_no(i);
    // A number that no statement bears keeps the 0 from calloc.
    if (n >= 0 && n < size) actual_stmt[n] = i;
    if (i == dd_last_stmt) break;
  }
}

// Needs symbol_def_bits and symbol_last_assigned to have room for every symbol already. The
// vectors made here belong to symbol_def_bits and are released by bb_free_symbols.
void bb_set_symbols() {
  for (sym_loc x = 0; x < st_num_symbols(); x++) {
    symbol_def_bits[x] = new_vector(true);
    symbol_last_assigned[x] = -1;
  }
}

// Records statement index s as a definition of x in block b. Statements must arrive in list order,
// because the test for an earlier definition in the same block compares statement numbers with
// that of the block's head.
void define(sym_loc x, int32_t s, int32_t b) {
  bb_block_struct &blk = bb_block_array[b];
  int32_t last = symbol_last_assigned[x];
  // Only the last definition of x in a block leaves it. With the head at 2 and stores to x at 3
  // and 5, the second call finds 3 >= 2 and clears bit 3, so gen keeps just 5. A last definition
  // numbered below the head lies in an earlier block, whose gen is left alone.
  if (last != -1 && stmt_no(last) >= stmt_no(blk.bb_head)) clear_bit(blk.gen, stmt_no(last));
  symbol_last_assigned[x] = s;
  set_bit(symbol_def_bits[x], stmt_no(s));
  set_bit(blk.gen, stmt_no(s));
  auto *e = static_cast<symbol_list_struct *>(dd_getmem(sizeof(symbol_list_struct)));
  if (!e) dd_error("ERROR : Compiler is out of memory.");
  e->key = x;
  e->val = b;
  // def_out names the symbols defined in the block so that bb_set_succ can build kill. A symbol
  // defined twice is listed twice, which does no harm as the same bits are ORed in again.
  e->next = blk.def_out;
  blk.def_out = e;
}

[[noreturn]] void no_symbol(tree_node_ptr node) {
  uc_print_tree(node);
  dd_error("ERROR : no symbol assigned to node.");
}

void bb_set_symbol_bits(tree_node_ptr node, int32_t s, int32_t b) {
  if (!node || s < 0 || b < 0) return;
  switch (node->ucode.Opc) {
    case Ustr:
    case Uistr: {
      sym_loc x = node->symbol;
      if (x < kFirstSymbol) no_symbol(node);
      if (symtab[x].Mtype == Smt) set_bit(global_bits, stmt_no(s));
      define(x, s, b);
      break;
    }
    case Upar:
    case Urpar: {
      tree_node_ptr a = node->mchild;
      // A parameter counts as a definition only when its operand is a Ulda, which supplies the
      // symbol; other forms define nothing.
      if (!a || a->ucode.Opc != Ulda) break;
      if (a->symbol < kFirstSymbol) no_symbol(node);
      define(a->symbol, s, b);
      break;
    }
    default:
      break;
  }
}

bool has_opcode(Uopcode opc) {
  for (int32_t i = 0; i != -1 && i != dd_last_stmt; i = dd_stmt_array[i].next_stmt)
    if (dd_stmt_array[i].statement && dd_stmt_array[i].statement->ucode.Opc == opc) return true;
  return false;
}

// 0, or 1 when the procedure holds an indirect jump.  The indirect jump is
// looked for before any label is released: its targets are not linked, so
// no label may go.
int32_t bb_build_bb() {
  if (has_opcode(Uijp)) return 1;
  int32_t cur = open_block(0);
  entry_block[0] = 1;
  dd_stmt_array[0].bblock = int16_t(cur);
  bb_set_symbol_bits(dd_stmt_array[0].statement, 0, cur);
  auto join = [&](int32_t i) {
    // Blocks open lazily: after a jump or call cur is -1, and the next ordinary statement becomes
    // the head of a new block.
    if (cur == -1) cur = open_block(i);
    dd_stmt_array[i].bblock = int16_t(cur);
  };
  for (int32_t i = dd_stmt_array[0].next_stmt; i != -1 && i != dd_last_stmt; i = dd_stmt_array[i].next_stmt) {
    dd_stmt_struct &st = dd_stmt_array[i];
    tree_node_ptr t = st.statement;
    if (!t) continue;
    switch (t->ucode.Opc) {
      // Calls close a block just as jumps do, since bb_set_succ looks only at the tail's opcode to
      // decide edges and the effect of a call.
      case Ufjp: case Utjp: case Uujp: case Ucup: case Uicuf: case Uxjp:
        join(i);
        bb_block_array[cur].bb_tail = i;
        cur = -1;
        break;
      case Ulab:
        // A label with util_flag 0 and bit 8 of Extrnal clear starts no block. Its statement is
        // released and set to null, but its list entry stays and may still be a block's head or
        // tail, so users of these must allow a null statement.
        if (st.util_flag == 0 && (t->ucode.Extrnal & 8) == 0) {
          uc_release(t);
          st.statement = nullptr;
          join(i);
          break;
        }
        [[fallthrough]];
      case Uent: case Uaent:
        if (cur != -1) {
          if (debug(dbg_bblock)) std::printf("bb_BBTAIL is being set at %d\n", st.prev_stmt);
          bb_block_array[cur].bb_tail = st.prev_stmt;
        }
        cur = open_block(i);
        st.bblock = int16_t(cur);
        // Execution may begin at an alternate entry: nothing defined on
        // the way into it reaches it.
        if (t->ucode.Opc == Uaent) entry_block[size_t(cur)] = 1;
        break;
      case Uret:
        if (cur != -1) {
          st.bblock = int16_t(cur);
          bb_block_array[cur].bb_tail = i;
          cur = -1;
        }
        break;
      default:
        join(i);
        bb_set_symbol_bits(t, i, cur);
        break;
    }
  }
  // The loop stops before dd_last_stmt, so a block still open here takes that statement as its
  // tail.
  if (cur != -1 && bb_block_array[cur].bb_tail == -1) {
    bb_block_array[cur].bb_tail = dd_last_stmt;
    dd_stmt_array[dd_last_stmt].bblock = int16_t(cur);
  }
  if (dd_last_stmt == 0) bb_block_array[0].bb_tail = dd_last_stmt;
  return 0;
}

// Enters one edge in both lists: key is the block at the other end, val the block that owns the
// list. Repeated edges are kept, as when two case entries share a target; intersecting the same
// vector twice changes nothing.
void add_succ(int32_t b, int32_t s) {
  auto *e = static_cast<du_succ_list_struct *>(dd_getmem(sizeof(du_succ_list_struct)));
  auto *p = static_cast<du_succ_list_struct *>(dd_getmem(sizeof(du_succ_list_struct)));
  if (!e || !p) {
    dd_freemem(e);
    dd_freemem(p);
    dd_error("ERROR : Compiler is out of memory.");
  }
  e->key = s;
  e->val = b;
  e->next = bb_block_array[b].successors;
  bb_block_array[b].successors = e;
  p->key = b;
  p->val = s;
  p->next = bb_block_array[s].predecessors;
  bb_block_array[s].predecessors = p;
}

int32_t target_block(tree_node_ptr t, const char *missing) {
  // For a jump, symbol holds the index of the target statement in dd_stmt_array, not a symbol
  // table entry.
  int32_t target = t->symbol;
  if (target < 0 || target >= dd_next_stmt) {
    if (debug(dbg_bblock)) {
      uc_print_tree(t);
      std::printf("\n");
    }
    dd_error(missing);
  }
  int32_t b = dd_stmt_array[target].bblock;
  if (b < 0 || b >= bb_next_block) dd_error("ERROR : Label not inserted in any basic block.");
  return b;
}

// The case tables: Uclab label -> its statement.  The Uujp records of a
// table are data, not jumps: they get no successors of their own.
std::unordered_map<int32_t, int32_t> case_tables;
// Indexed by statement index; 1 marks a Uujp that is a case table record.
std::vector<uint8_t> table_entry;

void find_case_tables() {
  case_tables.clear();
  table_entry.assign(size_t(dd_next_stmt) + 1, 0);
  for (int32_t i = 0; i != -1 && i != dd_last_stmt; i = dd_stmt_array[i].next_stmt) {
    tree_node_ptr t = dd_stmt_array[i].statement;
    if (!t || t->ucode.Opc != Uclab) continue;
    case_tables.emplace(t->ucode.I1, i);
    // Length is the number of records: with Length 3, up to three Uujp statements directly after
    // the Uclab are marked, and anything else among them ends the scan.
    int32_t left = t->ucode.Length;
    for (int32_t k = dd_stmt_array[i].next_stmt; k != -1 && left > 0; k = dd_stmt_array[k].next_stmt) {
      tree_node_ptr e = dd_stmt_array[k].statement;
      if (!e || e->ucode.Opc != Uujp) break;
      table_entry[size_t(k)] = 1;
      left--;
      if (k == dd_last_stmt) break;
    }
  }
}

// A case jump flows to its default label and to every target of its table.
void case_successors(int32_t b, tree_node_ptr t) {
  add_succ(b, target_block(t, "ERROR : Missing label for conditional branch."));
  auto table = case_tables.find(t->ucode.I1);
  if (table == case_tables.end()) dd_error("ERROR : Missing label for conditional branch.");
  int32_t left = dd_stmt_array[table->second].statement->ucode.Length;
  for (int32_t k = dd_stmt_array[table->second].next_stmt; k != -1 && left > 0;
       k = dd_stmt_array[k].next_stmt, left--) {
    tree_node_ptr e = dd_stmt_array[k].statement;
    if (!e || e->ucode.Opc != Uujp) dd_error("ERROR : Missing label for conditional branch.");
    add_succ(b, target_block(e, "ERROR : Missing label for conditional branch."));
  }
}

// Must run after bb_build_bb has seen the whole procedure, because kill needs the complete set of
// definitions of a symbol, including those in later blocks.
void bb_set_succ() {
  int32_t n = words();
  find_case_tables();
  for (int32_t b = 0; b < bb_next_block; b++) {
    bb_block_struct &blk = bb_block_array[b];
    for (symbol_list_struct *e = blk.def_out; e;) {
      const uint32_t *defs = symbol_def_bits[e->key];
      // Kill takes the symbol's definitions except the one this block generates. If x is defined
      // at 3, 9 and 12 and gen holds 9, kill gains 3 and 12.
      for (int32_t w = 0; w < n; w++) blk.kill[w] |= ~blk.gen[w] & defs[w];
      symbol_list_struct *next = e->next;
      dd_freemem(e);
      e = next;
    }
    // The list is freed above; clearing the head keeps bb_free_basic_blocks from freeing it again.
    blk.def_out = nullptr;
    bool fall = true;
    tree_node_ptr t = blk.bb_tail >= 0 ? dd_stmt_array[blk.bb_tail].statement : nullptr;
    if (t) {
      switch (t->ucode.Opc) {
        case Uret:
          fall = false;
          break;
        case Uujp:
          fall = false;
          // In bb_build_bb each table record closes a block, so such blocks exist but must not get
          // an edge to the case target; only the Uxjp does.
          if (!table_entry[size_t(blk.bb_tail)])
            add_succ(b, target_block(t, "ERROR : Missing label for unconditional branch."));
          break;
        case Ufjp:
        case Utjp:
          add_succ(b, target_block(t, "ERROR : Missing label for conditional branch."));
          break;
        case Uxjp:
          fall = false;
          case_successors(b, t);
          break;
        case Ucup:
        case Uicuf:
          for (int32_t w = 0; w < n; w++) blk.kill[w] |= global_bits[w];
          break;
        default:
          break;
      }
    }
    // Blocks are numbered in statement order, so falling through means going to b + 1. The last
    // block has nowhere to fall.
    if (fall && b + 1 < bb_next_block) add_succ(b, b + 1);
  }
}

// Such a block has an empty in_vector for good. A block without predecessors must be caught here,
// since bb_compute reads the first predecessor unconditionally.
bool no_flow_in(int32_t b) { return !bb_block_array[b].predecessors || entry_block[size_t(b)]; }

bool bb_compute(int32_t b, uint32_t *scratch) {
  if (no_flow_in(b)) return false;
  bb_block_struct &blk = bb_block_array[b];
  int32_t n = words();
  du_succ_list_struct *p = blk.predecessors;
  // Starts from the first predecessor's out_vector and intersects the rest: a definition survives
  // only if it arrives along every edge. Outs of {3, 4} and {4, 7} leave {4}.
  std::memcpy(scratch, bb_block_array[p->key].out_vector, size_t(bb_num_words));
  for (p = p->next; p; p = p->next) {
    const uint32_t *o = bb_block_array[p->key].out_vector;
    for (int32_t w = 0; w < n; w++) scratch[w] &= o[w];
  }
  bool changed = std::memcmp(scratch, blk.in_vector, size_t(bb_num_words)) != 0;
  std::memcpy(blk.in_vector, scratch, size_t(bb_num_words));
  // With in {3, 4}, gen {9} and kill {3}, out is {4, 9}.
  for (int32_t w = 0; w < n; w++) blk.out_vector[w] = blk.gen[w] | (scratch[w] & ~blk.kill[w]);
  return changed;
}

void bb_propagate() {
  int32_t n = words();
  for (int32_t b = 0; b < bb_next_block; b++) {
    bb_block_struct &blk = bb_block_array[b];
    bool none = no_flow_in(b);
    for (int32_t w = 0; w < n; w++) {
      // Blocks with flow into them start full and only lose bits. Starting at zero would be wrong
      // for loops: a header reached from an entry with {3} and from its own back edge would
      // intersect {3} with the still empty back edge and lose 3 for good.
      blk.in_vector[w] = none ? 0 : ~uint32_t(0);
      blk.out_vector[w] = none ? blk.gen[w] : ~blk.kill[w];
    }
  }
  uint32_t *scratch = new_vector(false);
  int32_t passes = 0;
  try {
    // Vectors are updated in place, so later blocks in a pass see new outs at once, while a back
    // edge needs another pass. The loop ends after a pass in which no in_vector changed.
    for (bool changed = true; changed;) {
      changed = false;
      passes++;
      for (int32_t b = 0; b < bb_next_block; b++)
        if (bb_compute(b, scratch)) changed = true;
    }
  } catch (...) {
    std::free(scratch);
    throw;
  }
  std::free(scratch);
  if (debug(dbg_main)) std::printf("Number of iterations in bb_propagate is %d\n", passes);
}

void dump_vector(const char *title, const uint32_t *v) {
  std::fputs(title, stdout);
  for (int32_t w = 0; w < words(); w++) std::printf("%x ", v[w]);
  std::printf("\n");
}

void dump_list(const char *title, const du_succ_list_struct *e) {
  std::fputs(title, stdout);
  for (; e; e = e->next) std::printf("%d ", e->key);
  std::printf("\n");
}

void bb_dump_bb() {
  for (int32_t b = 0; b < bb_next_block; b++) {
    const bb_block_struct &blk = bb_block_array[b];
    std::printf("Block no : %d \t%d to %d\n", b, blk.bb_head, blk.bb_tail);
    dump_vector("\tIn Vector : ", blk.in_vector);
    dump_vector("\tGen Vector : ", blk.gen);
    dump_vector("\tKill Vector : ", blk.kill);
    dump_vector("\tOut Vector : ", blk.out_vector);
    dump_list("\tSucc : ", blk.successors);
    dump_list("\tPred : ", blk.predecessors);
  }
}

void free_list(du_succ_list_struct *e) {
  while (e) {
    du_succ_list_struct *n = e->next;
    dd_freemem(e);
    e = n;
  }
}

void bb_free_basic_blocks() {
  for (int32_t b = 0; b < bb_next_block; b++) {
    bb_block_struct &blk = bb_block_array[b];
    std::free(blk.in_vector);
    std::free(blk.gen);
    std::free(blk.kill);
    std::free(blk.out_vector);
    free_list(blk.successors);
    free_list(blk.predecessors);
    // def_out is still filled only when the step ended before bb_set_succ reached the block.
    for (symbol_list_struct *e = blk.def_out; e;) {
      symbol_list_struct *n = e->next;
      dd_freemem(e);
      e = n;
    }
  }
  std::free(bb_block_array);
  bb_block_array = nullptr;
  bb_next_block = 0;
  // With the array pointer null, the next open_block allocates afresh and sets the capacity
  // itself.
  bb_max_block = -1;
  entry_block.clear();
}

void release_step() {
  st_killattrib(&symbol_last_assigned);
  bb_free_basic_blocks();
  std::free(actual_stmt);
  actual_stmt = nullptr;
  actual_size = 0;
  std::free(global_bits);
  global_bits = nullptr;
  case_tables.clear();
  table_entry.clear();
}

}  // namespace

// Answers only while bb_main is running, as in bb_constant_prop; before and after, the table is
// gone and the result is -1.
int32_t bb_find_actual_stmt(int32_t n) {
  if (!actual_stmt || n < 0 || n >= actual_size) return -1;
  return actual_stmt[n];
}

void bb_main() {
  if (debug(dbg_bblock)) std::printf("Entered bb_main to build ud & du chains.\n");
  if (dd_last_stmt < 0) return;
  dd_set_stmtnos();
  bb_copy_prop();
  // Numbered again so that the bit positions fit the statement list as bb_copy_prop leaves it.
  dd_set_stmtnos();
  bb_num_stmts = stmt_no(dd_last_stmt) + 1;
  int32_t bytes = (bb_num_stmts + 7) / 8;
  // Rounded up to whole 32-bit words. If the last statement is number 32, bb_num_stmts is 33,
  // which needs 5 bytes and becomes 8, or two words.
  bb_num_words = (bytes + 3) / 4 * 4;
  if (debug(dbg_bblock)) std::printf("Number of words is %d\n", bb_num_words);
  // A second run in one procedure (rebuilt graphs) starts from fresh vectors.
  bb_free_symbols();
  st_attrib(&symbol_last_assigned, int32_t(sizeof(int32_t)));
  try {
    global_bits = static_cast<uint32_t *>(std::calloc(1, size_t(bb_num_words)));
    if (!global_bits) dd_error("ERROR : Compiler is out of memory allocating global_bits.");
    bb_gen_indirect_stmts();
    bb_set_symbols();
    // With an indirect jump there are no blocks, edges or propagation, and the vectors in
    // symbol_def_bits stay all zero.
    if (bb_build_bb() == 0) {
      bb_set_succ();
      bb_propagate();
      bb_constant_prop();
      if (debug(dbg_bblock)) bb_dump_bb();
    }
  } catch (...) {
    release_step();
    throw;
  }
  release_step();
}

// Entries are set to null so that a repeated call is harmless; the symbol_def_bits array itself is
// kept for the next run.
void bb_free_symbols() {
  if (!symbol_def_bits) return;
  for (sym_loc x = 0; x < st_num_symbols(); x++) {
    std::free(symbol_def_bits[x]);
    symbol_def_bits[x] = nullptr;
  }
}

