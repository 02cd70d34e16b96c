// Assembly of the converted text: the address map, the gp prologues, the
// rebuilt branch offsets, and the gp-relative compact relocations of the
// prologues.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "conv_records.h"

// Phase over one section; returns -1.
long post_process_instructions(conv_section *s);

// Records the gp set-up of instruction `index` of a code section kind; the
// negated kind marks the six-word form.
void make_gprel(int index, int kind);
// Emits the section's recorded set-ups as compact relocations.
void dump_gp_rel(const conv_section *s);

void reset_post();

// Branches the growth of the code puts out of reach.  Before a code
// section's map is made: forgets those of the section before.  After each
// making of the map: marks the branches that no longer reach and gives each
// the words of its rewriting; true when it marked any (the map must be made
// again).
void start_far_branches(const conv_section *s);
bool plan_far_branches(conv_section *s);
// Words placed right before input word i's own place for its rewriting
// (between the words added before it and the word).
int far_words(const conv_section *s, int i);
// Runs of converted words (first index, count) that must keep their order
// and places relative to one another: the jumps of rewritten branches.
void far_runs(const conv_section *s, std::vector<std::pair<int, int>> *runs);
