// Node storage for statement trees, statement records, and zero-filled
// growth of arrays.
#include "ucutil.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "ddstore.h"
#include "globals.h"

namespace {

// Nodes come from fixed blocks so that a procedure's trees cost one
// allocation per thousand nodes; a released node goes on a free chain
// threaded through its lchild.
constexpr size_t kBlockNodes = 1024;

struct NodeStore {
  std::vector<std::unique_ptr<tree_node_struct[]>> blocks;
  size_t block = 0;  // block being carved
  size_t used = 0;   // nodes carved from it
  tree_node_ptr free_chain = nullptr;
  size_t live = 0;
};
NodeStore store;

}  // namespace

tree_node_ptr uc_get_tree_node() {
  tree_node_ptr n = store.free_chain;
  if (n) {
    store.free_chain = n->lchild;
  } else {
    if (store.block < store.blocks.size() && store.used == kBlockNodes) {
      store.block++;
      store.used = 0;
    }
    if (store.block == store.blocks.size()) {
      auto *b = new (std::nothrow) tree_node_struct[kBlockNodes];
      if (!b) dd_error("Error : Compiler is out of memory.");
      store.blocks.emplace_back(b);
      store.used = 0;
    }
    n = &store.blocks[store.block][store.used++];
  }
  *n = tree_node_struct{};
  store.live++;
  return n;
}

tree_node_ptr uc_make_node(Uopcode opc, Datatype dt, tree_node_ptr m) {
  tree_node_ptr n = uc_get_tree_node();
  n->ucode.Opc = opc;
  n->ucode.Dtype = dt;
  n->mchild = m;
  return n;
}

tree_node_ptr uc_make_jump(Uopcode opc, int32_t label, tree_node_ptr cond) {
  tree_node_ptr n = uc_make_node(opc, Jdt, cond);
  n->ucode.I1 = label;
  return n;
}

void uc_release(tree_node_ptr s1) {
  if (!s1) return;
  uc_release(s1->lchild);
  uc_release(s1->mchild);
  uc_release(s1->rchild);
  s1->mchild = s1->rchild = nullptr;
  s1->symbol = -1;
  s1->lchild = store.free_chain;
  store.free_chain = s1;
  store.live--;
}

void uc_nodes_reset() {
  store.block = 0;
  store.used = 0;
  store.free_chain = nullptr;
  store.live = 0;
}

void uc_nodes_free_all() {
  store.blocks.clear();
  uc_nodes_reset();
}

size_t uc_nodes_live() { return store.live; }

uint32_t uc_node_number(const tree_node_struct *node) {
  if (!node) return 0;
  for (size_t b = 0; b < store.blocks.size(); b++) {
    const tree_node_struct *first = store.blocks[b].get();
    if (node >= first && node < first + kBlockNodes) return uint32_t(b * kBlockNodes + size_t(node - first) + 1);
  }
  return 0;
}

void uc_init_stmt(int32_t i) {
  dd_stmt_struct &s = dd_stmt_array[i];
  s = dd_stmt_struct{};
  s.piblock = -1;
  s.bblock = -1;
  s.def_edges = s.sink_edges = -1;
  s.next_stmt = s.prev_stmt = -1;
  s.stmt_no = -1;
  s.do_stmt_index = -1;
}

void uc_init() { uc_frame_reset(); }

void uc_recalloc(size_t old_size, size_t new_size, void **cur_ptr) {
  void *p = std::realloc(*cur_ptr, new_size ? new_size : 1);
  if (!p) {
    // The caller reports the failure; it still holds the old block.
    *cur_ptr = nullptr;
    return;
  }
  if (new_size > old_size) std::memset(static_cast<char *>(p) + old_size, 0, new_size - old_size);
  *cur_ptr = p;
}
