// Assembly of the converted text: the address map, the gp prologues, the
// rebuilt branch offsets, and the gp-relative compact relocations of the
// prologues.
#pragma once

#include <cstdint>

#include "conv_records.h"

// Phase over one section; returns -1.
long post_process_instructions(conv_section *s);

// Records the gp set-up of instruction `index` of a code section kind; the
// negated kind marks the six-word form.
void make_gprel(int index, int kind);
// Emits the section's recorded set-ups as compact relocations.
void dump_gp_rel(const conv_section *s);

void reset_post();
