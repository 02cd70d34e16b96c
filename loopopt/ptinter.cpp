// Loop interchange, for cache locality and for register reuse: the pi-blocks
// of a nest choose the enclosing loop that would serve them best as the
// innermost one, and the statements of the pi-blocks that chose one loop
// move into a copy of the nest built after the old one, with that loop
// innermost.  Both interchanges share the machinery; each keeps its own state.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ddbldgr.h"
#include "dddump.h"
#include "ddstore.h"
#include "globals.h"
#include "print.h"
#include "pt.h"
#include "ucutil.h"
#include "uctree.h"

namespace {

// Reorders a loop nest in two passes over its statements. The first pass intersects the loop
// stacks of a pi-block's members, scores the enclosing loops by their subscripts, checks legality
// and leaves the choice in the pi-block's loop_no, -1 for none. The second repeatedly gathers one
// group with the same choice, trims it to statements of one loop stack, and moves it into a copied
// nest. The steps talk through sorted_list, marks and loop_no, so they must run in the order that
// run gives them. An empty group ends the second pass.
constexpr int kLevels = 11;  // stack_do holds levels 1 to 10

bool tr() { return debug(dbg_inter); }
tree_node_ptr tree(int32_t i) { return dd_stmt_array[i].statement; }
Uopcode root(int32_t i) { return tree(i) ? Uopcode(tree(i)->ucode.Opc) : Unop; }
// Stops at dd_last_stmt whatever link that statement holds, so a walk that misses its end marker
// still ends with -1.
int32_t next(int32_t i) { return i == dd_last_stmt ? -1 : dd_stmt_array[i].next_stmt; }
dd_loop_struct &loop(int32_t k) { return dd_loop_array[k]; }
bool is_jump(Uopcode o) { return o == Ufjp || o == Utjp || o == Uujp || o == Uxjp || o == Uijp; }

// Outermost loop first: interchange_loops takes position 0 as level 1, and set_all_dos goes from a
// loop to its child along the same order.
std::vector<int32_t> loops_of(int32_t s) {
  std::vector<int32_t> v;
  for (auto *e = static_cast<loop_stack_struct *>(dd_stmt_array[s].loops.head); e; e = e->next) v.push_back(e->key);
  return v;
}

// Compares the whole stacks, so two statements at different depths of one nest are not in the same
// loop.
bool in_same_loop(int32_t a, int32_t b) { return loops_of(a) == loops_of(b); }

// Returns a copy of the statement indices, empty for a pi-block number out of range. The walk
// stops at slot -1 or after no_members slots, whichever comes first.
std::vector<int32_t> members(int32_t pib) {
  std::vector<int32_t> v;
  if (pib < 0 || pib > pb_next_piblock) return v;
  const piblock_struct &b = dd_piblock_array[pib];
  for (int32_t slot = b.first_member, n = 0; slot != -1 && n < b.no_members; n++) {
    v.push_back(pb_member_array[slot].cur_stmt);
    slot = pb_member_array[slot].next_stmt;
  }
  return v;
}

// Returns 1 when a load of the symbol is reached through the operators listed here, and 0
// otherwise. An operator outside the list hides whatever lies below it, and a negative symbol
// matches nothing.
int32_t check_symbol_exist(sym_loc symbol, tree_node_ptr node) {
  if (!node || symbol < 0) return 0;
  switch (node->ucode.Opc) {
    case Ulod:
      return node->symbol == symbol;
    case Uabs: case Uneg: case Usqr: case Unot: case Uodd: case Usqrt: case Ucvtl: case Udec: case Uinc:
    case Ucvt: case Urnd: case Utyp: case Uadj: case Uilod: case Ustr: case Upar: case Urpar: case Uicuf:
    case Uubd: case Ulbd: case Ufjp: case Utjp: case Uijp: case Uxjp:
      return check_symbol_exist(symbol, node->mchild);
    case Ubsub:
      return check_symbol_exist(symbol, node->lchild);
    case Uileq: case Uiles: case Uigrt: case Uiequ: case Uigeq: case Uineq: case Uistr: case Uadd: case Udiv:
    case Umod: case Umpy: case Usub: case Urem: case Uand: case Uequ: case Ugeq: case Ugrt: case Uior:
    case Uleq: case Ules: case Umax: case Umin: case Uneq: case Ushl: case Ushr: case Uxor: case Uixa:
    case Uidx: case Uint: case Udif: case Umus: case Uuni: case Uinn:
      return check_symbol_exist(symbol, node->lchild) | check_symbol_exist(symbol, node->rchild);
    default:
      return 0;
  }
}

// True when the tree reads memory (an indirect load or any load of a
// symbol in written).
bool reads_any(tree_node_ptr t, const std::vector<sym_loc> &written, bool arrays_written) {
  if (!t) return false;
  if (t->ucode.Opc == Ulod && std::find(written.begin(), written.end(), t->symbol) != written.end()) return true;
  // No attempt is made to tell arrays apart: once anything was stored indirectly, every indirect
  // load counts as changed.
  if (t->ucode.Opc == Uilod && arrays_written) return true;
  return reads_any(t->lchild, written, arrays_written) || reads_any(t->mchild, written, arrays_written) ||
         reads_any(t->rchild, written, arrays_written);
}

// The chain of first children from t down to m (t excluded, m included);
// empty when m is not reached that way.
std::vector<int32_t> first_child_chain(int32_t t, int32_t m) {
  std::vector<int32_t> chain;
  for (int32_t c = loop(t).child; c != -1; c = loop(c).child) {
    // Gives up after eleven loops, and the caller then gets the empty chain that means not
    // reached.
    if (chain.size() >= size_t(kLevels)) break;
    chain.push_back(c);
    if (c == m) return chain;
  }
  return {};
}

}  // namespace

// The locality score of loop curr_do, added to *cache_misses.
namespace {
// What has been counted for one array: flags[j] is set once the loop's index was seen in subscript
// position j. The tree in ref is borrowed from a statement's array list, not copied.
struct CacheEntry {
  uint8_t flags[kLevels];
  tree_node_ptr ref;
};
// Shared by both interchanges; get_subscript_info empties it on entry and on exit, so no entry
// carries over from one loop to the next.
std::vector<CacheEntry> cache_list;

// Returns 1 the first time an array is met with the index at position j and 0 after that. Two
// references that dd_same_array takes as equal, both with the index at position 1, thus add 1 in
// total and not 2.
int32_t is_cache_miss(int32_t j, tree_node_ptr ref) {
  for (CacheEntry &e : cache_list) {
    if (!dd_same_array(e.ref, ref)) continue;
    if (e.flags[j]) return 0;
    e.flags[j] = 1;
    return 1;
  }
  CacheEntry e{};
  e.flags[j] = 1;
  e.ref = ref;
  cache_list.insert(cache_list.begin(), e);
  return 1;
}
}  // namespace

// Adds to the count it is given, so callers start it at zero. Despite the parameter's name a
// higher score makes the loop a better innermost one. An array with the index at position pos
// gives 1 once, and a reference without the index gives 2 each time. For index i and pos 1, the
// references A(i,j), A(i,j) and B(j) score 1 + 0 + 2 = 3.
void get_subscript_info(int32_t curr_do, int32_t *cache_misses, int32_t pos) {
  const dd_loop_struct &l = loop(curr_do);
  if (tr()) {
    std::printf("Entered get_subscript_info with %d and %d %d\n", curr_do, *cache_misses, pos);
    std::printf("For do symbol : %s\n",
                l.symbol >= 0 && l.symbol < st_num_symbols() && symtab[l.symbol].var_name ? symtab[l.symbol].var_name
                                                                                          : "");
  }
  cache_list.clear();
  // The range runs to the loop's own trailer, so references inside nested loops are scored as
  // well.
  for (int32_t i = l.do_index; i != -1 && i != l.loop_trm; i = next(i)) {
    for (auto *e = static_cast<array_list_struct *>(dd_stmt_array[i].array_list.head); e; e = e->next) {
      if (tr()) {
        std::printf("Looking at array :");
        uc_print_tree(e->val);
        std::printf("\n");
      }
      bool occurs = false;
      int32_t p = 1;
      for (; p < kLevels && e->key[p]; p++) {
        tree_node_ptr n = e->key[p];
        // Just a bare load of the index counts; a subscript of another shape is treated as not
        // varying with this loop.
        if (n->ucode.Opc != Ulod || n->symbol != l.symbol) continue;
        if (tr())
          std::printf("found subscript that varies with maxnest_loop %s\n",
                      l.symbol < st_num_symbols() && symtab[l.symbol].var_name ? symtab[l.symbol].var_name : "");
        // An index found at a position other than pos adds nothing, yet still sets occurs and so
        // keeps the reference from earning the 2 below.
        if (p == pos) *cache_misses += is_cache_miss(p, e->val);
        occurs = true;
      }
      // Subscripts start at key[1], so p is still 1 for a reference without subscripts, and that
      // scores nothing.
      if (!occurs && p > 1) *cache_misses += 2;
    }
  }
  cache_list.clear();
}

namespace {

class Interchange {
 public:
  explicit Interchange(bool for_reg) : for_reg_(for_reg) {}
  void run(int32_t curr_do);

 private:
  // Selects the register variant, which accepts equal scores, allows unrolled loops, looks for
  // reduction dependences instead of refusing all carried ones, and marks its copies with 2.
  bool for_reg_;
  // Indexed by nesting level; -1 where the members of the current pi-block share no loop at that
  // level.
  int32_t stack_do[kLevels];
  // Deepest filled level of stack_do. find_common_loops only raises it, so run must set it to 0
  // before each pi-block.
  int32_t cur_stack = 0;
  std::vector<std::pair<int32_t, int32_t>> sorted_list;  // (statement, pi-block)
  bool continue_interchange = false;
  // Label pairs of the loop copy being built; add_a_loop empties the list for each copy, so no two
  // copies define the same label.
  std::vector<std::pair<int32_t, int32_t>> label_list;  // (new, old)
  // Used twice with different meanings: scored already in the first pass of run, taken into
  // account already by sort_piblocks in the second. run clears it in between.
  std::vector<uint8_t> marks;                           // per pi-block

  // A pi-block number outside the table reads as unmarked, and mark ignores it.
  bool marked(int32_t pib) const { return pib >= 0 && size_t(pib) < marks.size() && marks[size_t(pib)]; }
  void mark(int32_t pib, uint8_t v) {
    if (pib >= 0 && size_t(pib) < marks.size()) marks[size_t(pib)] = v;
  }
  void clear_piblocks() { marks.assign(size_t(pb_next_piblock + 1), 0); }
  void find_common_loops(int32_t pib);
  void walk_loops(int32_t pib);
  int32_t try_interchange(int32_t t, int32_t m, int32_t pos, int32_t pib);
  bool rectangular(int32_t t, const std::vector<int32_t> &chain);
  bool no_intervening(int32_t t, const std::vector<int32_t> &chain);
  bool interchange_possible(int32_t pib, int32_t t);
  void sort_piblocks(int32_t curr_do);
  void find_common_piblocks();
  void interchange_loops(int32_t curr_do);
  bool copyable(int32_t f);
  int32_t add_a_loop(int32_t level, int32_t f, int32_t first, int32_t last);
  int32_t find_label(int32_t old);
  void update_edges(int32_t n, int32_t p, int32_t m);
  void set_all_dos(int32_t start, int32_t x, int32_t o);
  void insert_do(int32_t o, int32_t x, int32_t curr_do);
};

Interchange cache_inter(false);
Interchange reg_inter(true);

void Interchange::run(int32_t curr_do) {
  if (tr()) {
    if (for_reg_)
      std::printf("Entered loop interchange for reg with %d \n", curr_do);
    else
      std::printf("Entered loop interchange with cache with %d \n", curr_do);
  }
  // Works on outermost loops alone; the walks below reach the inner ones from there.
  if (curr_do == -1 || loop(curr_do).nlevel != 1) return;
  if (for_reg_ && debug(dbg_turnoff_inter)) return;
  // A copy made for register reuse is not moved for it again: two loops of
  // equal score that both carry a reduction would change places forever.
  if (for_reg_ && loop(curr_do).interchanged == 2) return;
  // Nests deeper than the level table are left out.
  {
    std::vector<std::pair<int32_t, int32_t>> todo{{loop(curr_do).child, 0}};
    while (!todo.empty()) {
      int32_t k = todo.back().first;
      todo.pop_back();
      for (; k != -1; k = loop(k).sibling) {
        if (loop(k).nlevel >= kLevels) return;
        todo.push_back({loop(k).child, 0});
      }
    }
  }
  clear_piblocks();
  const dd_loop_struct &l = loop(curr_do);
  for (int32_t i = l.do_index; i != -1 && i != loop(curr_do).loop_trm; i = next(i)) {
    int32_t pib = dd_stmt_array[i].piblock;
    // The statements of one pi-block are met one by one, and the mark makes sure that the block is
    // scored once.
    if (!tree(i) || pib < 0 || pib > pb_next_piblock || marked(pib)) continue;
    cur_stack = 0;
    // Wipes the choice of an earlier interchange; walk_loops writes a new one only when it finds a
    // loop worth moving.
    dd_piblock_array[pib].loop_no = -1;
    find_common_loops(pib);
    if (tr()) {
      std::printf("loop interchange for piblock %d\n", pib);
      pt_dump_piblock(pib);
    }
    walk_loops(pib);
    mark(pib, 1);
  }
  continue_interchange = true;
  clear_piblocks();
  // Each round settles at least the reference pi-block of its group, which stays marked, so the
  // rounds run out. interchange_loops ends them when it is handed an empty list.
  while (continue_interchange) {
    sorted_list.clear();
    sort_piblocks(curr_do);
    if (tr()) {
      std::printf("Set of statements in sorted list\n");
      for (auto &e : sorted_list) std::printf("\tPiblock is %d %d\n", e.first, e.second);
    }
    find_common_piblocks();
    if (tr()) {
      std::printf("Set of statements inside one interchanged loop. \n");
      for (auto &e : sorted_list) {
        std::printf("\tPiblock is %d %d\n", e.first, e.second);
        pt_dump_piblock(e.second);
      }
    }
    interchange_loops(curr_do);
    sorted_list.clear();
  }
}

// Keeps the loops that enclose every member and files them by level. With member stacks {1,2,3}
// and {1,2,4}, loops 1 and 2 remain and cur_stack becomes 2.
void Interchange::find_common_loops(int32_t pib) {
  std::vector<int32_t> common;
  bool first = true;
  for (int32_t s : members(pib)) {
    std::vector<int32_t> ls = loops_of(s);
    if (first) {
      common = ls;
      first = false;
    } else {
      std::vector<int32_t> kept;
      for (int32_t k : common)
        if (std::find(ls.begin(), ls.end(), k) != ls.end()) kept.push_back(k);
      common = kept;
    }
  }
  std::fill(std::begin(stack_do), std::end(stack_do), -1);
  bool unrolled = false;
  for (int32_t k : common) {
    int32_t lv = loop(k).nlevel;
    if (lv < 0 || lv >= kLevels) continue;
    stack_do[lv] = k;
    cur_stack = std::max(cur_stack, lv);
    unrolled = unrolled || loop(k).unrolled;
  }
  // For the cache variant one unrolled loop rules out the whole pi-block: with the table wiped,
  // walk_loops finds -1 at cur_stack and returns without a choice.
  if (unrolled && !for_reg_) std::fill(std::begin(stack_do), std::end(stack_do), -1);
}

// Takes the deepest common loop as the present innermost one and tries each loop around it as a
// replacement. Leaves loop_no untouched when none qualifies.
void Interchange::walk_loops(int32_t pib) {
  if (pib == -1 || stack_do[cur_stack] == -1) return;
  int32_t m = stack_do[cur_stack];
  cur_stack--;
  if (cur_stack < 0) return;
  if (tr()) std::printf("Checking for interchange loop %d\n", m);
  // These two fields belong to the loop and not to the pi-block, so results of the pi-block scored
  // before must be cleared.
  for (int32_t lv = cur_stack; lv >= 0; lv--)
    if (stack_do[lv] != -1) {
      loop(stack_do[lv]).innermostable = 0;
      loop(stack_do[lv]).cache_miss = 0;
    }
  // Full-width scores for the comparison below, since the copy in cache_miss is capped at 32767.
  std::vector<int32_t> score(kLevels, 0);
  for (int32_t lv = cur_stack; lv >= 0; lv--) {
    int32_t t = stack_do[lv];
    if (t == -1 || (!for_reg_ && loop(t).unrolled)) continue;
    int32_t s = try_interchange(t, m, 1, pib);
    if (s != 0) {
      loop(t).innermostable = 1;
      loop(t).cache_miss = int16_t(std::min(s, 32767));
      score[size_t(lv)] = s;
    }
  }
  int32_t chosen = -1, best = 0;
  for (int32_t lv = cur_stack; lv >= 0; lv--) {
    int32_t t = stack_do[lv];
    if (t == -1 || !loop(t).innermostable) continue;
    // The search goes outward and asks for a strictly higher score, so a tie keeps the deeper
    // loop: with 4 at level 2 and 4 at level 1, level 2 is chosen.
    if (chosen == -1 || score[size_t(lv)] > best) {
      chosen = t;
      best = score[size_t(lv)];
    }
  }
  if (chosen == -1) return;
  dd_piblock_array[pib].loop_no = int16_t(chosen);
  if (tr()) {
    std::printf("It is possible to interchange the following loops\n");
    dd_dump_loop(chosen, 1);
  }
}

// Returns t's score when t may and should become the innermost loop in place of m, and 0 as the
// refusal. A candidate that scores 0 is therefore refused too.
int32_t Interchange::try_interchange(int32_t t, int32_t m, int32_t pos, int32_t pib) {
  if (tr()) std::printf("Entered try_interchange with do %d\n", t);
  if (t == -1 || t == m) return 0;
  int32_t cur = 0, cand = 0;
  get_subscript_info(m, &cur, pos);
  get_subscript_info(t, &cand, pos);
  if (tr()) std::printf("cur_cache_miss is %d cand_cache_miss is %d\n", cur, cand);
  // With 3 against 3 the cache variant refuses, as nothing would be gained, while the register
  // variant goes on and lets the dependences decide.
  if (for_reg_ ? cand < cur : cand <= cur) return 0;
  // The inner loop is reached through first children, or the gap and the
  // placement of the new nest have nothing to go by.
  std::vector<int32_t> chain = first_child_chain(t, m);
  if (chain.empty()) return 0;
  if (!rectangular(t, chain) || !no_intervening(t, chain) || !interchange_possible(pib, t)) return 0;
  return cand;
}

// The loops from t's child down to the innermost one must not depend on
// what t's iterations compute: their headers move out of t.
bool Interchange::rectangular(int32_t t, const std::vector<int32_t> &chain) {
  const dd_loop_struct &lt = loop(t);
  // Everything that an iteration of t may change: its index under both symbols, then the scalars
  // stored in its body. For an inner loop that runs from 1 to i inside loop i, the upper bound
  // loads i and the answer is false.
  std::vector<sym_loc> written{lt.symbol, lt.old_symbol};
  bool arrays = false;
  for (int32_t i = lt.do_index; i != -1 && i != lt.loop_trm; i = next(i)) {
    tree_node_ptr r = tree(i);
    if (!r) continue;
    if (r->ucode.Opc == Ustr) written.push_back(r->symbol);
    // A call counts as a store to arrays, so a bound that loads indirectly is refused when the
    // body calls anything.
    if (r->ucode.Opc == Uistr || r->ucode.Opc == Ucup) arrays = true;
  }
  for (int32_t c : chain) {
    const dd_loop_struct &lc = loop(c);
    if (check_symbol_exist(lt.symbol, lc.sym_lower) || check_symbol_exist(lt.symbol, lc.sym_upper)) return false;
    for (tree_node_ptr b : {lc.sym_lower, lc.sym_upper, lc.sym_iter})
      if (reads_any(b, written, arrays)) return false;
  }
  return true;
}

// Demands that nothing but comments, labels, line marks, Uvreg and emptied slots stands between
// the start of one loop's body and the next loop down the chain. Other code there would have no
// place once the loops change order.
bool Interchange::no_intervening(int32_t t, const std::vector<int32_t> &chain) {
  int32_t outer = t;
  for (int32_t c : chain) {
    const dd_loop_struct &lo = loop(outer);
    int32_t i = lo.do_index;
    for (; i != -1 && i != loop(c).loop_begin; i = next(i)) {
      // The trailer came before the inner loop's begin marker, so that loop does not lie in this
      // body.
      if (i == lo.loop_trm) return false;
      Uopcode o = root(i);
      if (tree(i) && o != Ucomm && o != Ulab && o != Uloc && o != Uvreg) {
        if (tr()) std::printf("Returning false due to unknown u code.\n");
        return false;
      }
    }
    if (i == -1) return false;
    outer = c;
  }
  return true;
}

// Looks at the dependences carried at t's level whose source is a member. The cache variant
// accepts none. The register variant wants the pattern of a reduction, such as c(i) = c(i) +
// a(i,k) along k, or a lone output dependence.
bool Interchange::interchange_possible(int32_t pib, int32_t t) {
  if (tr()) std::printf("Checking dependences along loop %d\n", t);
  int32_t level = loop(t).nlevel;
  bool seen_true = false, seen_anti = false, seen_output = false;
  for (int32_t s : members(pib)) {
    for (int32_t rec = dd_stmt_array[s].def_edges; rec != -1; rec = dd_stmt_edges[rec].next_stmt_edge) {
      int32_t e = dd_stmt_edges[rec].first_edge;
      // A record heads a run of edges; both the count and the -1 link bound the walk.
      for (int32_t n = dd_stmt_edges[rec].no_of_edges; n > 0 && e != -1; n--, e = dd_node_edges[e].next_src_edge) {
        const dd_node_edges_struct &edge = dd_node_edges[e];
        if (edge.level != level) continue;
        if (!for_reg_) {
          if (tr()) std::printf("No can do folks, edge %d has %d dependence\n", e, edge.level);
          return false;
        }
        switch (edge.kind_of_dep) {
          case dd_TRUE:
            // A second true edge, or a distance other than 1, is more than a single reduction, so
            // the pi-block stays where it is. The anti case follows the same rule.
            if (seen_true || edge.threshold != 1) return false;
            seen_true = true;
            break;
          case dd_ANTI:
            if (seen_anti || edge.threshold != 1) return false;
            seen_anti = true;
            break;
          case dd_OUTPUT:
            // The output edge must run from a reference to itself: one store that hits the same
            // place again in later iterations.
            if (seen_output || edge.sink_node != edge.source_node) return false;
            seen_output = true;
            break;
          default:
            break;
        }
      }
    }
  }
  if (!for_reg_) {
    if (tr()) std::printf("interchange_possible returning true\n");
    return true;
  }
  if (seen_true && seen_anti && seen_output) {
    if (tr()) std::printf("Found a reduction, so this loop can be moved. ");
    return true;
  }
  if (seen_output && !seen_true && !seen_anti) {
    if (tr()) std::printf("Found a output dependence only, so its possible\n");
    return true;
  }
  // Reached also when t carries no dependence at all, for then there is no value that a register
  // could keep across its iterations.
  return false;
}

// One group: every member of each pi-block that chose the loop the first
// unmarked pi-block chose.
void Interchange::sort_piblocks(int32_t curr_do) {
  int32_t group = -1;
  bool group_set = false;
  for (int32_t i = loop(curr_do).do_index; i != -1 && i != loop(curr_do).loop_trm; i = next(i)) {
    if (!tree(i)) continue;
    int32_t pib = dd_stmt_array[i].piblock;
    if (pib < 0 || pib > pb_next_piblock || marked(pib)) continue;
    if (tr()) std::printf("Checking on piblock %d\n", pib);
    // Pi-blocks without a choice are passed over, so the group is set by the first one that has a
    // choice.
    int32_t chose = dd_piblock_array[pib].loop_no;
    if (!group_set) {
      group = chose;
      group_set = chose != -1;
    }
    // Members go in at the front, so the list is in reverse order and its first entry, the
    // reference of the next step, comes from the last pi-block added.
    if (chose != -1 && chose == group)
      for (int32_t s : members(pib)) sorted_list.insert(sorted_list.begin(), {s, pib});
    mark(pib, 1);
  }
}

// Leaves a list whose statements all have the loop stack of the first entry, which
// interchange_loops relies on when it reads the stack of that entry alone.
void Interchange::find_common_piblocks() {
  if (sorted_list.empty()) return;
  int32_t ref = sorted_list.front().first;
  int32_t ref_pib = sorted_list.front().second;
  // A pi-block whose members lie in different loops cannot be moved as
  // one: when it is the reference the whole group goes.
  for (auto &e : sorted_list)
    if (e.second == ref_pib && !in_same_loop(e.first, ref)) {
      if (tr()) std::printf("Piblocks are bad, nullifying the list.\n");
      // Without a choice these pi-blocks cannot form a group again.
      for (auto &f : sorted_list) dd_piblock_array[f.second].loop_no = -1;
      sorted_list.clear();
      return;
    }
  std::vector<int32_t> dropped;
  for (auto &e : sorted_list)
    if (e.second != ref_pib && !in_same_loop(e.first, ref) &&
        std::find(dropped.begin(), dropped.end(), e.second) == dropped.end())
      dropped.push_back(e.second);
  for (int32_t pib : dropped) {
    bool together = true;
    std::vector<int32_t> ms = members(pib);
    // ms has at least one element, because the pi-block got onto the dropped list through one of
    // its members.
    for (int32_t s : ms) together = together && in_same_loop(s, ms.front());
    if (together)
      mark(pib, 0);  // a later pass takes it up
    else
      dd_piblock_array[pib].loop_no = -1;
  }
  // Works by pi-block and not by statement, so a pi-block is moved whole or not at all.
  std::erase_if(sorted_list, [&](const std::pair<int32_t, int32_t> &e) {
    return std::find(dropped.begin(), dropped.end(), e.second) != dropped.end();
  });
}

// A loop whose header or trailer jumps to a label defined outside them is
// not copied: the copy would jump to a label defined nowhere.  Nor is a loop
// that was never analysed.
bool Interchange::copyable(int32_t f) {
  const dd_loop_struct &l = loop(f);
  // A loop left unanalysed keeps its own index stepping: not copied.
  if (l.ignore_loop) return false;
  std::vector<int32_t> defined, used;
  auto look = [&](int32_t i) {
    tree_node_ptr t = tree(i);
    if (!t) return;
    if (t->ucode.Opc == Ulab) defined.push_back(t->ucode.I1);
    if (is_jump(Uopcode(t->ucode.Opc))) used.push_back(t->ucode.I1);
  };
  for (int32_t i = next(l.loop_begin); i != -1 && i != l.do_index; i = next(i)) look(i);
  // The header may jump to the label that opens the body. add_a_loop copies that label as well, so
  // it counts as defined.
  if (l.do_index != -1 && root(l.do_index) == Ulab) look(l.do_index);
  for (int32_t i = l.loop_trm; i != -1 && i != l.loop_end; i = next(i)) look(i);
  for (int32_t u : used)
    if (std::find(defined.begin(), defined.end(), u) == defined.end()) return false;
  // The copy is built around these markers, so a loop that lacks one is refused before anything is
  // unlinked.
  return l.loop_begin != -1 && l.loop_trm != -1 && l.loop_end != -1 && l.body != -1;
}

// Does all its checks before it touches a link, so an early return leaves the nest as it was.
// Those returns keep continue_interchange set, and the next group gets its turn.
void Interchange::interchange_loops(int32_t curr_do) {
  if (sorted_list.empty()) {
    continue_interchange = false;
    return;
  }
  int32_t x = dd_piblock_array[sorted_list.front().second].loop_no;
  // A new nest pays only if the group holds a call, a jump, an indirect store or a store with
  // array references; scalar work alone does not justify one.
  bool worth = false;
  for (auto &e : sorted_list) {
    dd_stmt_array[e.first].inter = 1;
    tree_node_ptr t = tree(e.first);
    Uopcode o = root(e.first);
    if (o == Ucup || o == Ufjp || o == Uistr || o == Utjp || o == Uujp ||
        (o == Ustr && t && dd_stmt_array[e.first].array_list.head))
      worth = true;
  }
  if (!worth || x < 0) return;
  if (tr()) std::printf("inter do is %d\n", x);
  // The loops the statements lie in: X at position p, the innermost at m.
  std::vector<int32_t> ls = loops_of(sorted_list.front().first);
  size_t p = size_t(std::find(ls.begin(), ls.end(), x) - ls.begin());
  // Covers two cases: x is already the innermost loop, or x is not in the stack and p equals its
  // size.
  if (p + 1 >= ls.size()) return;
  std::vector<int32_t> chain = first_child_chain(x, ls.back());
  // The stack and the forest must agree. For the stack {1,2,3} and x = 1, p is 0 and the chain
  // must be exactly 2, 3.
  if (chain.size() != ls.size() - p - 1) return;
  for (size_t k = p; k < ls.size(); k++)
    if (!copyable(ls[k]) || (k > p && ls[k] != chain[k - p - 1])) return;
  // The new nest goes after X, found from the nest's loop through first
  // children.
  if (x != curr_do) {
    int32_t parent = curr_do;
    while (parent != -1 && loop(parent).child != x) parent = loop(parent).child;
    if (parent == -1) return;
  }
  // Unlink the listed statements from X's body, keeping their order.
  std::vector<uint8_t> listed(size_t(dd_next_stmt), 0);
  // Flags by statement number let the walk below take the statements in program order, although
  // sorted_list holds them reversed.
  for (auto &e : sorted_list) listed[size_t(e.first)] = 1;
  int32_t start = -1, end = -1;
  for (int32_t i = loop(x).do_index; i != -1 && i != loop(x).br_index;) {
    // Taken first, because unlinking overwrites next_stmt.
    int32_t after = next(i);
    if (i < dd_next_stmt && listed[size_t(i)]) {
      dd_stmt_struct &s = dd_stmt_array[i];
      if (s.prev_stmt != -1) dd_stmt_array[s.prev_stmt].next_stmt = s.next_stmt;
      if (s.next_stmt != -1) dd_stmt_array[s.next_stmt].prev_stmt = s.prev_stmt;
      s.prev_stmt = end;
      s.next_stmt = -1;
      if (end != -1)
        dd_stmt_array[end].next_stmt = i;
      else
        start = i;
      end = i;
    }
    i = after;
  }
  if (start == -1) return;
  int32_t m = int32_t(ls.size());  // levels are 1-based positions
  int32_t pl = int32_t(p) + 1;
  // Builds from the inside out: x goes around the statements at the deepest level, then the other
  // loops around that, each one level higher than before. A nest i, j, k with x = i becomes i at
  // level 3, k at level 2 and j at level 1, so the order is j, k, i.
  int32_t n = add_a_loop(m, x, start, end);
  int32_t latest = n;
  for (int32_t k = m; k > pl; k--) {
    if (tr()) std::printf("loop is %d\n", ls[size_t(k - 1)]);
    int32_t c = add_a_loop(k - 1, ls[size_t(k - 1)], loop(latest).loop_begin, loop(latest).loop_end);
    // set_all_dos follows these child links, so they must be complete before it runs.
    loop(c).child = int16_t(latest);
    latest = c;
  }
  if (tr()) std::printf("loop is %d\n", x);
  int32_t o = latest;
  update_edges(n, pl, m);
  // Must come before insert_do: the walk from start goes on to the open end of the new chain, and
  // once that is spliced in it would run into the code after the nest.
  set_all_dos(start, x, o);
  insert_do(o, x, curr_do);
}

// Gives the same new label for each use of an old one within a copy, so a jump and its target
// still match whichever is copied first.
int32_t Interchange::find_label(int32_t old) {
  for (auto &e : label_list)
    if (e.second == old) return e.first;
  int32_t fresh = uc_get_label();
  label_list.insert(label_list.begin(), {fresh, old});
  return fresh;
}

// Wraps the chain from first to last in a copy of loop f's header and trailer and returns the new
// loop. The trees are copied, not shared, because pt_remove_empty_loops may later release those of
// the old loop.
int32_t Interchange::add_a_loop(int32_t level, int32_t f, int32_t first, int32_t last) {
  label_list.clear();
  int32_t c = dd_get_a_loop();
  // Room is made before the slot is taken, since begin is used as an index at once.
  if (dd_next_stmt >= dd_num_stmts) dd_initSpace(1, 0);
  int32_t begin = dd_next_stmt++;
  uc_init_stmt(begin);
  dd_stmt_array[begin].statement = uc_copy(tree(loop(f).loop_begin));
  dd_stmt_array[begin].do_stmt_index = int16_t(c);
  dd_stmt_array[begin].next_stmt = first;
  dd_stmt_array[first].prev_stmt = begin;
  dd_stmt_array[begin].stmt_no = dd_stmt_array[first].stmt_no;
  loop(c).loop_begin = begin;
  if (tr()) {
    std::printf("term stmt is : ");
    uc_print_tree(tree(loop(f).do_index));
    std::printf("\n");
  }
  auto renumber = [&](int32_t s) {
    tree_node_ptr t = tree(s);
    Uopcode o = Uopcode(t->ucode.Opc);
    if (o == Ufjp || o == Utjp || o == Uujp || o == Ulab) t->ucode.I1 = find_label(t->ucode.I1);
    if (o == Ufjp || o == Utjp || o == Uujp) t->symbol = -1;  // linked no more
  };
  int32_t at = begin;
  // The header grows between begin and first, with at always on the statement added last.
  for (int32_t i = next(loop(f).loop_begin); i != -1 && i != loop(f).do_index; i = next(i)) {
    if (!tree(i)) continue;
    at = uc_add_stmt(at, uc_copy(tree(i)));
    dd_stmt_array[at].gen_kind = dd_stmt_array[i].gen_kind;
    switch (root(at)) {
      case Uctrl: loop(c).loop_ctrl = at; break;
      case Ulbdy: loop(c).body = at; break;
      default: renumber(at); break;
    }
  }
  if (root(loop(f).do_index) == Ulab) {
    at = uc_add_stmt(at, uc_copy(tree(loop(f).do_index)));
    renumber(at);
  }
  const dd_loop_struct &lf = loop(f);
  loop(c).loop_lbd = loop(c).loop_ubd = 1;
  loop(c).step = lf.step;
  loop(c).upper_bnd = lf.upper_bnd;
  loop(c).lower_bnd = lf.lower_bnd;
  loop(c).sym_upper = uc_copy(lf.sym_upper);
  loop(c).sym_lower = uc_copy(lf.sym_lower);
  // The trailer goes behind the enclosed statements, or behind the inner nest when one is being
  // wrapped.
  at = last;
  for (int32_t i = lf.loop_trm; i != -1 && i != loop(f).loop_end; i = next(i)) {
    if (!tree(i)) continue;
    at = uc_add_stmt(at, uc_copy(tree(i)));
    dd_stmt_array[at].gen_kind = dd_stmt_array[i].gen_kind;
    if (root(at) == Ultrm)
      loop(c).loop_trm = at;
    else
      renumber(at);
  }
  at = uc_add_stmt(at, uc_copy(tree(loop(f).loop_end)));
  dd_loop_struct &lc = loop(c);
  const dd_loop_struct &lf2 = loop(f);
  lc.loop_end = at;
  lc.sym_iter = uc_copy(lf2.sym_iter);
  lc.sym_step = uc_copy(lf2.sym_step);
  lc.index_var = uc_copy(lf2.index_var);
  lc.iterations = lf2.iterations;
  lc.symbol = lf2.symbol;
  lc.old_symbol = lf2.old_symbol;
  lc.actual_upper = lf2.actual_upper;
  lc.normalized = lf2.normalized;
  lc.num_stmts = lf2.num_stmts;
  lc.nlevel = uint8_t(level);
  // Read after the header is complete, so it is the copied label if there is one, and otherwise
  // the first enclosed statement.
  lc.do_index = next(lc.body);
  lc.br_index = lc.loop_trm;
  // The value 2 makes a later register run skip the nest when this loop is its outermost.
  lc.interchanged = for_reg_ ? 2 : 1;
  label_list.clear();
  return c;
}

// Brings the edges that leave the moved statements in line with the new nesting: x's level p
// becomes m, and the levels between move out by one. With p = 1 and m = 3, level 1 becomes 3, 2
// becomes 1 and 3 becomes 2.
void Interchange::update_edges(int32_t n, int32_t p, int32_t m) {
  for (int32_t i = loop(n).do_index; i != -1 && i != loop(n).br_index; i = next(i)) {
    for (int32_t rec = dd_stmt_array[i].def_edges; rec != -1; rec = dd_stmt_edges[rec].next_stmt_edge) {
      int32_t e = dd_stmt_edges[rec].first_edge;
      for (int32_t k = dd_stmt_edges[rec].no_of_edges; k > 0 && e != -1; k--, e = dd_node_edges[e].next_src_edge) {
        dd_node_edges_struct &edge = dd_node_edges[e];
        if (edge.level == 10) continue;
        if (edge.level == p)
          edge.level = m;
        else if (edge.level > p && edge.level <= m)
          edge.level--;
      }
    }
  }
}

// Rewrites the loop stacks in place from x inward, and leaves the loops outside x alone. For the
// stack {1,2,3} with x = 2 and a new nest 5 around 4, the result is {1,5,4}.
void Interchange::set_all_dos(int32_t start, int32_t x, int32_t o) {
  for (int32_t i = start; i != -1; i = dd_stmt_array[i].next_stmt) {
    if (tr()) std::printf("Curr loop for %d is ", i);
    bool rewriting = false;
    int32_t with = o;
    for (auto *e = static_cast<loop_stack_struct *>(dd_stmt_array[i].loops.head); e; e = e->next) {
      if (e->key == x) rewriting = true;
      if (rewriting) {
        if (with == -1) dd_error("Illegal nesting of loops in interchange.\n");
        e->key = with;
        with = loop(with).child;
      }
      if (tr()) std::printf("%d ", e->key);
    }
    if (tr()) std::printf("\n");
  }
}

// Links the new nest into both the loop forest and the statement list. In the statement list it
// follows x in either case.
void Interchange::insert_do(int32_t o, int32_t x, int32_t curr_do) {
  int32_t after;
  if (x == curr_do) {
    loop(o).sibling = loop(curr_do).sibling;
    loop(curr_do).sibling = int16_t(o);
    after = loop(curr_do).loop_end;
  } else {
    int32_t parent = curr_do;
    while (loop(parent).child != x) parent = loop(parent).child;
    // In the forest the new nest becomes the first child and x its sibling, so walks through first
    // children now enter the copy and no longer meet x.
    loop(parent).child = int16_t(o);
    loop(o).sibling = int16_t(x);
    after = loop(x).loop_end;
  }
  int32_t first = loop(o).loop_begin, last = loop(o).loop_end;
  // Saved before the link is overwritten; it is -1 when nothing follows.
  int32_t follow = dd_stmt_array[after].next_stmt;
  dd_stmt_array[after].next_stmt = first;
  dd_stmt_array[first].prev_stmt = after;
  dd_stmt_array[last].next_stmt = follow;
  if (follow != -1) dd_stmt_array[follow].prev_stmt = last;
  // Without this, next would stop at the old loop's end marker and the new nest would never be
  // visited.
  if (after == dd_last_stmt) dd_last_stmt = last;
  if (tr()) dd_dump_loop(o, 1);
}

}  // namespace

void pt_loop_inter_for_cache(int32_t curr_do) { cache_inter.run(curr_do); }
void pt_loop_inter_for_reg(int32_t curr_do) { reg_inter.run(curr_do); }
