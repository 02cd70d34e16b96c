// What the rewriting of procedures shares: record fields in place, new
// records at the end of the output buffer, the formal layout and the rule
// for a procedure's own records, and the call integration.
#pragma once

#include <cstdint>

#include "yondle.h"

namespace yondle {

// Word 0 of a record holds Opc, Dtype, Mtype, Lexlev; word 1 I1, word 2
// Length, word 3 offset, word 4 offset2 or Label2.
inline uint8_t f_op(upos p) { return at(p)[0]; }
inline uint8_t f_dtype(upos p) { return at(p)[1]; }
inline uint8_t f_mtype(upos p) { return at(p)[2]; }
inline uint8_t f_lexlev(upos p) { return at(p)[3]; }
inline int32_t f_word(upos p, int i) { return int32_t(word_at(p, i)); }
inline void set_f_word(upos p, int i, int64_t w) { set_word_at(p, i, uint32_t(w)); }

// A record of `words` words at nextu, every byte zero but the opcode;
// nextu is advanced past it.
upos new_record(uint8_t op, int words);
// A 32-bit result of 64-bit offset arithmetic; anything wider ends the run.
int32_t checked32(int64_t v, const char *what);

int64_t roundup(int64_t x, int64_t m);
int64_t rounddown(int64_t x, int64_t m);
int64_t align_to_double(int64_t x);

void fix_parm_offsets();
void gen_pdefs(parm_rec *first, int32_t key);
void gen_stores_from_fsym_init(init_node *first);
void one_instruction(procedure_rec *p);
// Moves an offset that a formal of `formals` covers to the formal's new
// place; others stay.
int32_t moved_offset(int32_t offset, parm_rec *formals);

// Comment record at pos (nextu); returns its length in bytes.
int64_t put_comm(upos pos, const char *text);
// The option and comment pair that tells the readers a new source file
// begins, when a symbol table was given and the file differs.
void note_file(int32_t file, int32_t language);

int32_t map_lab(int32_t l);
void inline_procedure(procedure_rec *caller, upos m, upos c, procedure_rec *callee, uint8_t caller_level,
                      uint8_t callee_level);

}  // namespace yondle
