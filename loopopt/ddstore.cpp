// Abandoning a procedure, zeroed storage, loop-record set-up and statement
// renumbering: the small services of the dependence store.
#include "ddstore.h"

#include <cstdio>
#include <cstdlib>

#include "globals.h"
#include "simplify.h"
#include "ucutil.h"

// Never returns: the throw unwinds to whoever catches dd_abandon, and callers rely on this by not
// testing again after a failed check. Global tables stay as they were at the throw.
void dd_error(const char *message) {
  std::printf("%s\n", message);
  throw dd_abandon{};
}

// A request for 0 bytes becomes 1, so a null result means failure and nothing else. The caller has
// to test for it.
void *dd_getmem(size_t size) { return std::calloc(1, size ? size : 1); }

void dd_freemem(void *p) { std::free(p); }

int32_t dd_zero() { return 0; }

// Zeroes the record, then sets the index fields to -1, because 0 is a valid statement or loop
// index. A child of -1 is also what dd_dump_dd takes as the mark of an innermost loop.
void dd_init_loop_struct(int32_t loop_index) {
  dd_loop_struct &l = dd_loop_array[loop_index];
  l = dd_loop_struct{};
  l.do_index = l.br_index = -1;
  l.actual_upper = l.symbol = l.old_symbol = -1;
  l.body = l.loop_end = l.loop_begin = l.loop_trm = l.loop_ctrl = -1;
  l.sibling = l.child = -1;
  l.nlevel = 255;
}

int32_t dd_get_a_loop() {
  int32_t k = dd_next_do;
  dd_init_loop_struct(k);
  if (dd_next_do >= dd_num_dos) dd_initSpace(0, 1);
  dd_next_do++;
  return k;
}

// Numbers follow the next_stmt chain from statement 0, not the array order: a chain 0, 3, 1 gets
// 1, 2, 3. dd_find_scalar_depend compares these numbers to tell which statement comes first, so
// they must be renewed after statements are inserted or moved.
void dd_set_stmtnos() {
  if (dd_last_stmt < 0) return;
  int32_t n = 1;
  int32_t i = 0;
  while (i != -1) {
    dd_stmt_array[i].stmt_no = n++;
    if (i == dd_last_stmt) break;
    i = dd_stmt_array[i].next_stmt;
  }
}

// Reads each item through its first word only, so whatever is stored in a short_list must begin
// with its next pointer and come from dd_getmem.
void free_short_list(short_list &l) {
  struct link {
    link *next;
  };
  for (link *e = static_cast<link *>(l.head); e;) {
    link *n = e->next;
    dd_freemem(e);
    e = n;
  }
  l.head = l.tail = nullptr;
}

// Pushes in front, so the list runs from the newest pair to the oldest. *list must be null or a
// valid list on entry, and both numbers are narrowed to 16 bits.
void add_to_edge_list(dd_edge_type_ptr *list, int32_t level, int32_t distance) {
  auto *e = static_cast<dd_edge_type_ptr>(dd_getmem(sizeof(dd_edge_type)));
  if (!e) dd_error("ERROR : Compiler is out of memory.");
  e->level = int16_t(level);
  e->distance = int16_t(distance);
  e->prev = nullptr;
  e->next = *list;
  if (*list) (*list)->prev = e;
  *list = e;
}

void release_edges(dd_edge_type_ptr *list) {
  for (dd_edge_type_ptr e = *list; e;) {
    dd_edge_type_ptr n = e->next;
    dd_freemem(e);
    e = n;
  }
  *list = nullptr;
}

// ---- the edge tables ----

void dd_alloc(int32_t size, dd_ARRAY_TYPE type_of_struct) {
  // The size is in bytes. The first allocation is zeroed, but the part added by realloc is not, so
  // a new record has to be initialised before use. The table may move as well: pointers and
  // references into it do not survive a call, while indices do.
  void **table = nullptr;
  switch (type_of_struct) {
    case dd_STMT_STRUCT:
      table = reinterpret_cast<void **>(&dd_stmt_array);
      break;
    case dd_STMT_EDGES_STRUCT:
      table = reinterpret_cast<void **>(&dd_stmt_edges);
      break;
    case dd_NODE_EDGES_STRUCT:
      table = reinterpret_cast<void **>(&dd_node_edges);
      break;
    default:
      dd_error("ERROR : dd_alloc called with unknown type of struct.");
  }
  void *p = *table ? std::realloc(*table, size_t(size)) : std::calloc(1, size_t(size));
  if (!p) dd_error("ERROR : Compiler is out of memory.");
  *table = p;
}

// Sets every link to -1, the end mark of the chains, since 0 is a valid record index.
void init_stmt_edge(int32_t index) {
  dd_stmt_edges_struct &r = dd_stmt_edges[index];
  r.source = -1;
  r.node = nullptr;
  r.no_of_edges = 0;
  r.first_edge = r.last_edge = r.next_stmt_edge = -1;
  r.symbol = -1;
}

namespace {

void need_stmt_edges() {
  // Room for two is kept because dd_add_edge may create both a source and a sink record after this
  // single check.
  if (max_no_of_stmt_edges - curr_no_of_stmt_edges >= 2) return;
  int32_t next = max_no_of_stmt_edges + node_step_size;
  dd_alloc(int32_t(size_t(next) * sizeof(dd_stmt_edges_struct)), dd_STMT_EDGES_STRUCT);
  max_no_of_stmt_edges = next;
}

// A new empty statement-edge record linked in front of *head.
int32_t new_stmt_edge(int32_t &head, tree_node_ptr node) {
  int32_t r = curr_no_of_stmt_edges++;
  init_stmt_edge(r);
  dd_stmt_edges[r].next_stmt_edge = head;
  dd_stmt_edges[r].node = node;
  head = r;
  return r;
}

}  // namespace

// Appends one edge to two chains at once: the source statement's, linked by next_src_edge, and the
// sink's, linked by next_sink_edge. Both tables are grown first, so that the references taken
// further down stay valid. A statement uses its first source record for any source node, but has
// one sink record per sink node.
void dd_add_edge(tree_node_ptr source, tree_node_ptr sink, DEP_KIND dep_kind, int32_t level,
                 int32_t source_stmt, int32_t sink_stmt, int16_t threshold, int32_t deletable,
                 int32_t regallocatable) {
  if (curr_no_of_node_edges >= max_no_of_node_edges) {
    int32_t next = max_no_of_node_edges + node_step_size;
    dd_alloc(int32_t(size_t(next) * sizeof(dd_node_edges_struct)), dd_NODE_EDGES_STRUCT);
    max_no_of_node_edges = next;
    node_step_size += 100;
  }
  need_stmt_edges();
  int32_t src_rec = dd_find_source(source_stmt);
  if (src_rec == -1) src_rec = new_stmt_edge(dd_stmt_array[source_stmt].def_edges, source);
  int32_t sink_rec = dd_find_sink(sink_stmt, sink);
  if (sink_rec == -1) sink_rec = new_stmt_edge(dd_stmt_array[sink_stmt].sink_edges, sink);
  int32_t e = curr_no_of_node_edges;
  // Both records count the edge; one still without edges also takes it as its first.
  for (int32_t r : {src_rec, sink_rec}) {
    dd_stmt_edges[r].source = source_stmt;
    dd_stmt_edges[r].no_of_edges++;
    if (dd_stmt_edges[r].first_edge == -1) dd_stmt_edges[r].first_edge = e;
  }
  dd_node_edges_struct &n = dd_node_edges[e];
  n.source_node = source;
  n.sink_node = sink;
  n.sink = sink_stmt;
  n.src = source_stmt;
  n.kind_of_dep = dep_kind;
  n.level = level;
  n.threshold = threshold;
  n.deletable = uint8_t(deletable);
  n.regallocatable = uint8_t(regallocatable);
  n.next_src_edge = n.next_sink_edge = -1;
  dd_stmt_edges_struct &s = dd_stmt_edges[src_rec];
  // The old tail is linked before last_edge moves on; in the other order the edge would point to
  // itself.
  if (s.last_edge != -1) dd_node_edges[s.last_edge].next_src_edge = e;
  s.last_edge = e;
  dd_stmt_edges_struct &k = dd_stmt_edges[sink_rec];
  if (k.last_edge != -1) dd_node_edges[k.last_edge].next_sink_edge = e;
  k.last_edge = e;
  curr_no_of_node_edges++;
}

int32_t dd_find_source(int32_t source) {
  if (source == -1) dd_error("ERROR : dd_find_source called with illegal source");
  return dd_stmt_array[source].def_edges;
}

// Matches by node address, not by content: an equal tree at another address gets a record of its
// own.
int32_t dd_find_sink(int32_t sink, tree_node_ptr sink_node) {
  if (sink == -1) dd_error("ERROR : dd_find_sink called with illegal sink.");
  for (int32_t r = dd_stmt_array[sink].sink_edges; r != -1; r = dd_stmt_edges[r].next_stmt_edge)
    if (dd_stmt_edges[r].node == sink_node) return r;
  return -1;
}

// Moves an edge to the tail of the record in new_stmt that has the same source node. If new_stmt
// has records but none for that node, the edge stays where it is and no count changes. Callers
// walking the old chain must fetch next_src_edge before the call, since it is reset to -1 here.
void dd_move_edge(int32_t new_stmt, int32_t cur_edge, int32_t old_dep_index) {
  dd_node_edges_struct &e = dd_node_edges[cur_edge];
  int32_t r = dd_stmt_array[new_stmt].def_edges;
  int32_t found = -1;
  for (; r != -1; r = dd_stmt_edges[r].next_stmt_edge)
    if (dd_stmt_edges[r].node == e.source_node) {
      found = r;
      break;
    }
  if (found == -1) {
    // A fresh record is made only for a statement that has no source record yet.
    if (dd_stmt_array[new_stmt].def_edges != -1) return;
    need_stmt_edges();
    found = new_stmt_edge(dd_stmt_array[new_stmt].def_edges, e.source_node);
    dd_stmt_edges[found].first_edge = dd_stmt_edges[found].last_edge = cur_edge;
    dd_stmt_edges[found].source = new_stmt;
  } else {
    dd_stmt_edges_struct &f = dd_stmt_edges[found];
    if (f.last_edge != -1)
      dd_node_edges[f.last_edge].next_src_edge = cur_edge;
    else
      f.first_edge = cur_edge;
    f.last_edge = cur_edge;
  }
  // The moved edge ends its new chain.
  e.next_src_edge = -1;
  dd_stmt_edges[found].no_of_edges++;
  // A negative old_dep_index means there is no old record to adjust. Only its count changes here,
  // not its first_edge or last_edge.
  if (old_dep_index >= 0) dd_stmt_edges[old_dep_index].no_of_edges--;
  e.src = new_stmt;
}

// Unlinks the edge from the first record that holds it, searching from source_edge on; nonzero
// def_or_sink follows the source links, zero the sink links. An edge that is not found changes
// nothing.
void find_and_delete_edge(int32_t cur_edge, int32_t source_edge, int32_t def_or_sink) {
  auto next_of = [def_or_sink](int32_t e) -> int32_t & {
    return def_or_sink ? dd_node_edges[e].next_src_edge : dd_node_edges[e].next_sink_edge;
  };
  for (int32_t r = source_edge; r != -1; r = dd_stmt_edges[r].next_stmt_edge) {
    dd_stmt_edges_struct &rec = dd_stmt_edges[r];
    int32_t prev = -1;
    for (int32_t e = rec.first_edge; e != -1; prev = e, e = next_of(e)) {
      if (e != cur_edge) continue;
      if (prev == -1)
        rec.first_edge = next_of(e);
      else
        next_of(prev) = next_of(e);
      // Removing 9 from the chain 4, 7, 9 makes 7 the last edge; removing a lone edge leaves both
      // ends at -1.
      if (rec.last_edge == e) rec.last_edge = prev;
      rec.no_of_edges--;
      return;
    }
  }
}

// Takes the edge out of both its chains: source_edge starts the search on the side def_or_sink
// names, and the edge's own sink or src leads to the other. The entry stays in dd_node_edges, so
// the indices of other edges do not shift.
void dd_delete_edge(int32_t cur_edge, int32_t source_edge, int32_t def_or_sink) {
  const dd_node_edges_struct &e = dd_node_edges[cur_edge];
  if (def_or_sink) {
    find_and_delete_edge(cur_edge, source_edge, 1);
    find_and_delete_edge(cur_edge, dd_stmt_array[e.sink].sink_edges, 0);
  } else {
    find_and_delete_edge(cur_edge, source_edge, 0);
    find_and_delete_edge(cur_edge, dd_stmt_array[e.src].def_edges, 1);
  }
}

void dd_change_edge_info(int32_t sink_stmt, tree_node_ptr ilod_node, tree_node_ptr new_node) {
  if (sink_stmt == -1) return;
  for (int32_t r = dd_stmt_array[sink_stmt].sink_edges; r != -1; r = dd_stmt_edges[r].next_stmt_edge) {
    int32_t e = dd_stmt_edges[r].first_edge;
    for (int32_t k = 0; k < dd_stmt_edges[r].no_of_edges && e != -1; k++, e = dd_node_edges[e].next_sink_edge) {
      dd_node_edges_struct &n = dd_node_edges[e];
      // Only input dependences are redirected, and each match gets its own copy of new_node, so no
      // two edges share one tree.
      if (n.kind_of_dep == dd_INPUT && uc_identical(n.sink_node, ilod_node)) n.sink_node = uc_copy(new_node);
    }
  }
}

tree_node_ptr get_loop_bound(int32_t) { return nullptr; }

// num is a count, whereas dd_getc returns the index of the last subscript and may count more than
// the kMaxSubscripts records it fills. Pointers are cleared so that the records can be filled
// again without referring to released trees.
void dd_release_coeff(dd_subscript *s1, int32_t num) {
  for (int32_t i = 0; i < num; i++) {
    uc_release(s1[i].sub_node);
    uc_release(s1[i].sym_middle);
    s1[i].sub_node = s1[i].sym_middle = nullptr;
    for (dd_coefficient &c : s1[i].coeffs) {
      uc_release(c.sym_coeff);
      c.sym_coeff = nullptr;
    }
  }
}
