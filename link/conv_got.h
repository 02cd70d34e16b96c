// Converted references through the global offset table: which references of
// non-position-independent code must go through it, and the rewrites of
// jumps, high halves, low halves and gp-relative accesses that do so.
#pragma once

#include <cstdint>

#include "conv_records.h"
#include "libobj/records.h"

struct got_reloc;

// The low half of the last GOT displacement computed.
extern int16_t force_to_short;

// 1 when the reference of relocation r (value: what it refers to) must go
// through the GOT.
int use_indirect(const reloc *r, uint32_t value);

// The rewriters: `index` is the relocated instruction's word in s, `rec`
// the relocation's GOT record.  Each stops the link with the frame message
// when the code cannot be rewritten safely.
void indirect_jmp(const reloc *r, conv_section *s, int index, got_reloc *rec);
void indirect_refhi(const reloc *r, conv_section *s, int index, got_reloc *rec);
void indirect_load_store(const reloc *r, conv_section *s, int index, got_reloc *rec);

// A lone low half of a local code address (its high half's lui serves
// another pair): the address comes whole from its GOT slot.
void indirect_code_lo(const reloc *r, conv_section *s, int index, got_reloc *rec);

// The instruction the relocation at hand belongs to (word index of s):
// what a refusal names.
void conv_got_at(const conv_section *s, int index);

void reset_conv_got();
