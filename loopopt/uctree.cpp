// Reading one procedure of binary ucode into statement trees by replaying
// its evaluation stack with nodes, writing the trees back in post-order, and
// linking branches to the statements of their labels.
#include "uctree.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "ddstore.h"
#include "globals.h"
#include "symdefs.h"
#include "ucutil.h"

int32_t cur_label = 100;
char srcname[kSrcnameLen] = {};

namespace {

// String texts of the records of one procedure.  Blocks never move, so the
// text of a record read earlier stays valid while later ones are read; a
// block is left once fewer than a record's largest text remain.
constexpr size_t kPoolBlock = 10000;

struct StringPool {
  std::vector<std::unique_ptr<char[]>> blocks;
  size_t block = 0;
  size_t pos = 0;

  char *place() {
    if (blocks.empty()) {
      char *b = new (std::nothrow) char[kPoolBlock]();
      if (!b) dd_error("ERROR : Compiler is out of memory.\n");
      blocks.emplace_back(b);
    }
    return blocks[block].get() + pos;
  }
  // Moves past a text of count characters (whole words, as read).
  void advance(int64_t count) {
    size_t words = count > 0 ? size_t((count + 3) / 4) : 0;
    pos += words * 4;
    if (pos >= kPoolBlock - kStringtextLen) {
      block++;
      pos = 0;
      if (block == blocks.size()) {
        char *b = new (std::nothrow) char[kPoolBlock]();
        if (!b) dd_error("ERROR : compiler is out of memory.");
        blocks.emplace_back(b);
      }
    }
  }
  void rewind() {
    block = 0;
    pos = 0;
  }
};
StringPool pool;

// The evaluation stack, with the depth of each pushed tree.
struct Pushed {
  tree_node_ptr node;
  int32_t depth;
};
std::vector<Pushed> eval_stack;

std::vector<Bcrec> records;  // the procedure as read
bool as_read = false;
bool look_for_srcname = false;

bool ends_procedure(Uopcode o) { return o == Ustp || o == Ueof || o == Uend; }

// Returns the depth of the tallest popped tree.
int32_t pop_and_connect(tree_node_ptr node, int32_t n) {
  if (n < 0 || n > 3) {
    std::printf("Unknown kind of operator needs %d pops.\n", n);
    // Nothing is popped: the operands stay behind and would be written
    // after this record.
    as_read = true;
    return 0;
  }
  tree_node_ptr popped[3] = {};
  int32_t depth = 0;
  for (int32_t k = 0; k < n; k++) {
    if (eval_stack.empty()) dd_error("Stack is prematurely empty.\n");
    popped[k] = eval_stack.back().node;
    depth = std::max(depth, eval_stack.back().depth);
    eval_stack.pop_back();
  }
  switch (n) {
    case 1:
      node->mchild = popped[0];
      break;
    case 2:
      node->rchild = popped[0];
      node->lchild = popped[1];
      break;
    case 3:
      node->rchild = popped[0];
      node->mchild = popped[1];
      node->lchild = popped[2];
      break;
    default:
      break;
  }
  return depth;
}

void copy_srcname(const Bcrec &u) {
  int32_t len = u.Constval.Ival;
  if (len < 0 || !u.Constval.Chars) len = 0;
  size_t n = std::min<size_t>(size_t(len), kSrcnameLen - 1);
  std::memcpy(srcname, u.Constval.Chars, n);
  srcname[n] = '\0';
}

void close_statement(tree_node_ptr node) {
  if (dd_next_stmt > dd_num_stmts) dd_initSpace(1, 0);
  int32_t i = dd_next_stmt;
  uc_init_stmt(i);
  dd_stmt_struct &s = dd_stmt_array[i];
  s.statement = node;
  s.prev_stmt = dd_prev_stmt;
  s.stmt_no = i;
  if (dd_prev_stmt != -1) dd_stmt_array[dd_prev_stmt].next_stmt = i;
  dd_prev_stmt = dd_last_stmt = i;
  dd_next_stmt++;

  const Bcrec &u = node->ucode;
  switch (u.Opc) {
    case Uistr:
      node->symbol = st_add_sym(u.Dtype, 255, u.I1, u.offset, -1, u.Length);
      break;
    case Ustr:
    case Uctrl:
      node->symbol = st_add_sym(u.Dtype, u.Mtype, u.I1, u.offset, -1, u.Length);
      break;
    case Ulab:
      node->symbol = kLabelMark;
      break;
    case Ucomm:
      if (look_for_srcname) copy_srcname(u);
      node->symbol = -1;
      break;
    default:
      node->symbol = -1;
      break;
  }
  look_for_srcname = u.Opc == Uoptn && u.I1 == 0;
}

void push_tree(tree_node_ptr node, int32_t n, int32_t depth) {
  if (n == 1) {
    const Bcrec &u = node->ucode;
    switch (u.Opc) {
      case Uilod:
        node->symbol = st_add_sym(u.Dtype, 255, u.I1, u.offset, -1, u.Length);
        break;
      case Ulod:
        node->symbol = st_add_sym(u.Dtype, u.Mtype, u.I1, u.offset, -1, u.Length);
        break;
      case Ulda:
        node->symbol = st_add_sym(255, u.Mtype, u.I1, u.offset, u.offset2, u.Length);
        break;
      default:
        break;
    }
    eval_stack.push_back({node, depth});
    return;
  }
  if (n == 0) {
    // A statement that closes while earlier values wait on the stack would
    // be written before the records that computed them.
    if (!eval_stack.empty()) as_read = true;
    close_statement(node);
    return;
  }
  std::printf("unknown kind of operation, needs %d pushes\n", n);
  as_read = true;
}

// Set when the input ended inside a procedure (after some of its records,
// before its Uend or Ustp).
bool cut_short = false;

// Label numbers that the procedure defines or jumps to: new labels are
// handed out above all of them.
void note_label(const Bcrec &u) {
  auto raise = [](int64_t l) {
    if (l > cur_label) cur_label = int32_t(l);
  };
  switch (u.Opc) {
    case Ulab: case Uclab: case Uldef: case Ufjp: case Utjp: case Uujp:
      raise(u.I1);
      break;
    case Uxjp:
      raise(u.I1);
      raise(int64_t(u.Label2) <= INT32_MAX ? int64_t(u.Label2) : 0);
      break;
    default:
      break;
  }
}

// After a reading error: the rest of the procedure is taken as it stands.
void read_rest_as_is(Bcrec last) {
  while (!ends_procedure(last.Opc)) {
    Bcrec u{};
    readuinstr(u, pool.place());
    if (u.Opc == Ueof) {
      cut_short = true;
      break;
    }
    if (ucode::carries_chars(u)) pool.advance(ucode::char_valu(u).Ival);
    records.push_back(u);
    last = u;
  }
}

}  // namespace

void get_push_pop(Uopcode opc, int32_t &push, int32_t &pop) {
  utabrec rec;
  getutabrec(opc, rec);
  pop = rec.stack_pops;
  push = rec.stack_pushes;
}

const std::vector<Bcrec> &proc_records() { return records; }
bool proc_as_read() { return as_read; }
bool proc_cut_short() { return cut_short; }
bool label_overflow = false;

int32_t get_all_stmts() {
  pool.rewind();
  pool.place();
  eval_stack.clear();
  records.clear();
  as_read = false;
  cut_short = false;
  Bcrec last{};
  do {
    tree_node_ptr node = uc_get_tree_node();
    readuinstr(node->ucode, pool.place());
    last = node->ucode;
    if (last.Opc == Ueof) {  // no record to keep
      cut_short = !records.empty();
      break;
    }
    if (ucode::carries_chars(last)) pool.advance(ucode::char_valu(last).Ival);
    records.push_back(last);
    // New labels must stay clear of every label of the procedure, also
    // when they are handed out before the branches are linked.
    note_label(last);
    int32_t push = 0, pop = 0;
    get_push_pop(last.Opc, push, pop);
    try {
      int32_t depth = pop_and_connect(node, pop) + 1;
      if (depth > kMaxTreeDepth) dd_error("ERROR : Statement tree too deep.");
      push_tree(node, push, depth);
    } catch (const dd_abandon &) {
      as_read = true;
      read_rest_as_is(last);
      throw;
    }
  } while (!ends_procedure(last.Opc));
  eval_stack.clear();
  return last.Opc == Uend ? 0 : 1;
}

void write_as_read() {
  for (const Bcrec &u : records) uwrite(u);
}

void write_ucode(tree_node_ptr node) {
  if (!node) return;
  write_ucode(node->lchild);
  write_ucode(node->mchild);
  write_ucode(node->rchild);
  uwrite(node->ucode);
}

void write_stmt(int32_t i) {
  write_ucode(dd_stmt_array[i].statement);
  uc_release(dd_stmt_array[i].statement);
}

void uc_build_branch_info() {
  // label -> its first statement; label -> branches still waiting for it
  std::unordered_map<int32_t, int32_t> labels;
  std::unordered_map<int32_t, std::vector<int32_t>> waiting;
  // A procedure without statements has no statement 0 to start from.
  int32_t first = dd_next_stmt > 0 && dd_last_stmt >= 0 ? 0 : -1;
  for (int32_t i = first; i != -1 && i != dd_last_stmt; i = dd_stmt_array[i].next_stmt) {
    tree_node_ptr root = dd_stmt_array[i].statement;
    if (!root) continue;
    const Bcrec &u = root->ucode;
    int32_t label = 0;
    switch (u.Opc) {
      case Ulab: {
        if (u.I1 > cur_label) cur_label = u.I1;
        labels.emplace(u.I1, i);
        auto w = waiting.find(u.I1);
        if (w != waiting.end()) {
          for (int32_t b : w->second) dd_stmt_array[b].statement->symbol = i;
          dd_stmt_array[i].util_flag = 1;
          waiting.erase(w);
        }
        continue;
      }
      case Ufjp: case Utjp: case Uujp: case Uldef:
        label = u.I1;
        break;
      case Uxjp:
        label = int32_t(u.Label2);
        break;
      default:
        continue;
    }
    auto seen = labels.find(label);
    if (seen != labels.end()) {
      root->symbol = seen->second;
      dd_stmt_array[seen->second].util_flag = 1;
    } else {
      waiting[label].push_back(i);
    }
  }
}

int32_t uc_get_label() {
  // The procedure's labels left no number above them: it is given up (and
  // written as read), and the run reports the failure in its status.
  if (cur_label == INT32_MAX) {
    label_overflow = true;
    dd_error("ERROR : No label number is left for a new label.");
  }
  return ++cur_label;
}

void uc_reader_clear() {
  records.clear();
  eval_stack.clear();
  as_read = false;
  cut_short = false;
}

void uc_reader_reset_all() {
  uc_reader_clear();
  pool.blocks.clear();
  pool.rewind();
  cur_label = 100;
  label_overflow = false;
  std::memset(srcname, 0, sizeof srcname);
  look_for_srcname = false;
}
