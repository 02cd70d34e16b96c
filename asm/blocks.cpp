// Block nodes in source order: closing a block copies the block summary of
// the buffer into its node.
#include "blocks.h"

#include <cstdlib>

#include "bbinst.h"

std::vector<BlockNode> bb_nodes;
int32_t pfirst = -1, plast = -1, p2first = -1, p2last = -1;
LastBB last_bb;

namespace {
std::vector<char *> pseudo_texts;
}

void keep_pseudo_text(char *p) { pseudo_texts.push_back(p); }

void free_pseudo_texts() {
  for (char *p : pseudo_texts) std::free(p);
  pseudo_texts.clear();
}

void set_closing_record_count(int32_t n) {
  if (plast >= 0) bb_nodes[size_t(plast)].n_records = n;
}

void chain_bb(bool final) {
  if (plast < 0) {
    bb_nodes.clear();
    bb_nodes.emplace_back();
    bb_nodes[0].first = pinst_first;
    pfirst = plast = 0;
    return;
  }
  int32_t fresh = -1;
  if (!final) {
    fresh = int32_t(bb_nodes.size());
    bb_nodes.emplace_back();
  }
  BlockNode &last = bb_nodes[size_t(plast)];
  last.next = fresh;
  last.closed = true;
  last.br_j = br_j;
  last.reorder = reorderflag;
  last.live_in = xbblive;
  last.live_out = xliveout;
  last.regs_defd = regs_defd;
  if (!final) {
    BlockNode &n = bb_nodes[size_t(fresh)];
    n.prev = plast;
    n.first = pinst_first;
    plast = fresh;
  }
}

void reset_blocks() {
  bb_nodes.clear();
  pfirst = plast = p2first = p2last = -1;
  last_bb = LastBB{};
  free_pseudo_texts();
}
