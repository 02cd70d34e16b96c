// The instruction buffer and the builders through which the code generator
// emits every binasm record.
//
// One buffer of records serves the whole run.  The body grows upward from
// slot 1 (next free slot i_ptr); the prefix grows downward from slot
// ibuffer_size (next free slot d_ptr).  A procedure's code goes to the body;
// what must precede it but is only known afterwards (entry directives,
// prologue, section switches, declarations) goes to the prefix.  The prefix
// is written out top slot first, i.e. in the order it was emitted, then the
// body.  The buffer doubles when the two areas meet and never shrinks.
//
// Every builder clears its slot before filling it, so fields a record does
// not use are zero and the files are reproducible byte for byte.
#pragma once

#include <cstdint>
#include <string_view>

#include "binasm.h"

inline constexpr int32_t initial_ibuffer_size = 65000;

// Slot 1 of the buffer; slot i is ibuffer[i - 1] (see ibuffer_slot).
extern binasm_rec *ibuffer;
extern int32_t ibuffer_size;
extern int32_t i_ptr;  // next free body slot
extern int32_t d_ptr;  // next free prefix slot
extern int32_t old_i_ptr;
extern int32_t old_d_ptr;

inline binasm_rec &ibuffer_slot(int32_t i) { return ibuffer[i - 1]; }

void init_ibuffer();
void clear_ibuffer();
void save_i_ptrs();
void restore_i_ptrs();
void grow_ibuffer();

// Local label n (1 .. 2147483646) as a record's symno: -n.
int32_t create_local_label(int32_t n);

// Copy a record built by the caller into the body / the prefix.
void append_i(const binasm_rec &r);
void append_d(const binasm_rec &r);
// Appends `times` copies of the n records (in emission order) to the
// prefix: a repeated initial value costs a record copy per element, with no
// building or checking per record.
void demit_repeat(const binasm_rec *recs, int32_t n, int64_t times);

// While set, a prefix that fills the buffer is handed to this writer (which
// writes the slots from ibuffer_size down to d_ptr + 1) and emptied instead
// of growing the buffer: the declarations at the end of a run are as large
// as the data they initialise, and nothing patches them once emitted.
// init_ibuffer clears it.
extern void (*prefix_writer)();

// A directive record of the given kind: symbol number, then the two values.
binasm_rec directive_record(unsigned kind, int32_t sym, int32_t m, int32_t n);
// The continuation records of a text announced by the record just appended.
void append_text_i(std::string_view text);
void append_text_d(std::string_view text);

// Instruction builders (kind 23 `code`).  op: binasm_op; r, r1..r3: register
// numbers (xnoreg = none); imm: immediate; sym: symbol number (0 = none);
// lab: local label number.  emit_ writes to the body, demit_ to the prefix.
void emit_rob(unsigned op, unsigned r1, int32_t imm, unsigned r2);
void demit_rob(unsigned op, unsigned r1, int32_t imm, unsigned r2);
void emit_rab(unsigned op, unsigned r1, int32_t imm, int32_t sym, unsigned r2, unsigned tag);
void emit_rllb(unsigned op, unsigned r1, int32_t imm, int32_t lab, unsigned r2);
void emit_ra(unsigned op, unsigned r1, int32_t sym, int32_t imm);
void demit_ra(unsigned op, unsigned r1, int32_t sym, int32_t imm);
void emit_ri(unsigned op, unsigned r1, int32_t imm);
void demit_ri(unsigned op, unsigned r1, int32_t imm);
void emit_rfi(unsigned op, unsigned r1, std::string_view text);
void emit_rrr(unsigned op, unsigned r1, unsigned r2, unsigned r3);
void demit_rrr(unsigned op, unsigned r1, unsigned r2, unsigned r3);
void emit_rri(unsigned op, unsigned r1, unsigned r2, int32_t imm);
void demit_rri(unsigned op, unsigned r1, unsigned r2, int32_t imm);
void emit_rr(unsigned op, unsigned r1, unsigned r2);
void demit_rr(unsigned op, unsigned r1, unsigned r2);
void emit_a(unsigned op, int32_t sym, int32_t imm);
void demit_a(unsigned op, int32_t sym, int32_t imm);
void emit_r(unsigned op, unsigned r1);
void emit_i(unsigned op, int32_t imm);
void demit_i(unsigned op, int32_t imm);
void emit_rrl(unsigned op, unsigned r1, unsigned r2, int32_t sym);
void emit_rrll(unsigned op, unsigned r1, unsigned r2, int32_t lab);
void demit_rrll(unsigned op, unsigned r1, unsigned r2, int32_t lab);
void emit_rl(unsigned op, unsigned r1, int32_t sym);
void emit_rll(unsigned op, unsigned r1, int32_t lab);
void emit_l(unsigned op, int32_t sym);
void emit_ll(unsigned op, int32_t lab);
void emit_ril(unsigned op, unsigned r1, int32_t imm, int32_t sym);
void emit_rill(unsigned op, unsigned r1, int32_t imm, int32_t lab);

// Labels and directives (kind: binasm_kind).
void define_label(int32_t lab);
void ddefine_label(int32_t lab);
void define_exception_label(int32_t sym);
void emit_dir0(unsigned kind, int32_t x);
void demit_dir0(unsigned kind, int32_t sym);
void emit_dir1(unsigned kind, int32_t sym, int32_t m);
void demit_dir1(unsigned kind, int32_t sym, int32_t m);
void emit_dir2(unsigned kind, int32_t sym, int32_t m, int32_t n);
void demit_dir2(unsigned kind, int32_t sym, int32_t m, int32_t n);
void emit_dir_ll(int32_t lab, int32_t offset);
void emit_alias(unsigned kind, unsigned r1, unsigned r2);
void emit_regmask(unsigned kind, uint32_t m1, uint32_t m2);
void demit_regmask(unsigned kind, uint32_t m1, uint32_t m2);
void emit_loopno(int32_t n, int32_t level);
void demit_edata(int32_t sym, int32_t m, int32_t n);
void demit_weakext(int32_t sym, int32_t target);
void emit_vreg(unsigned r, int32_t offset, int32_t sym);
void emit_vers();
