// yondle's routines, by module: command line, files, output buffer and
// record walking, procedure table.
#pragma once

#include <cstdint>
#include <cstdio>

#include "globals.h"

namespace yondle {

// ---- command line (options.cpp) ----
void get_command_line(int argc, char **argv);

// ---- files (files.cpp) ----
void get_ufile(unsigned char **start, unsigned char **end);
void put_ufile(const unsigned char *start, const unsigned char *end);
void get_feedback_file(unsigned char **start, unsigned char **end);
void read_inlinefile(const char *path);
int dont_inline(const char *name);
int force_inline(const char *name);
void close_forcefiles();
[[noreturn]] void fatal(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// A message on standard error, then the flushing exit with status 1.
[[noreturn]] void fail(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// Checked allocation: a failure ends the run with the message naming what.
void *xalloc(size_t bytes, const char *what);
template <class T>
T *make(const char *what) {
  return new (xalloc(sizeof(T), what)) T();
}

// ---- output buffer and record walking (ubuffer.cpp) ----
// The bytes at a position (input array or buffer).
unsigned char *at(upos p);
uint32_t word_at(upos p, int i);
void set_word_at(upos p, int i, uint32_t w);
int64_t ulen(upos p);
upos next_u(upos p);
upos input_pos(const unsigned char *p);
// Checks every record from the first through the Ustp: opcodes in the
// table and every record inside the array.  Returns the Ustp's position;
// a damaged input ends the run.
upos check_records();
void init_output();
void grow_ubuffer(upos *p);
void copy_to(upos p);
void inline_copy_to(upos *p);
upos modify(upos *p);
upos uoutput(upos rec);
upos change_to_nops(upos p);
// Room for k more bytes at nextu, growing as often as needed.
void make_room(int64_t k, upos *p);

// ---- procedure table (proctab.cpp) ----
uint32_t hash_bucket(int32_t key);
procedure_rec *search_procedure(int32_t key);
procedure_rec *find_procedure(int32_t key);
void add_edge(procedure_rec *caller, int32_t line, procedure_rec *callee, uint8_t caller_level,
              uint8_t callee_level);
int32_t powerten(int32_t n);
parm_rec *find_parm(int32_t offset, parm_rec *list);
void write_asciz(FILE *f, const char *text);
void write_procedure(const procedure_rec *p);
void debug_dump();

// ---- call graph (callgraph.cpp) ----
void build_call_graph();
parm_rec *add_to_parmlist(upos rec, parm_rec **formals, bool no_promote);
void no_promotion(parm_rec *formals);
void process_parm_parm_tab();

// ---- symbol records (symbols.cpp) ----
void def_sym(upos rec);
sym_rec *find_sym(int32_t key);
sym_rec *find_sym1(int32_t key);
void delete_syms();

// ---- feedback (feedback.cpp) ----
void add_feedback();
long path_blockno(const char *text, uint32_t length);
long checkforproc(long ifd, long isym, const char *const *components);
int32_t bitcount(uint32_t word);

// ---- decisions (decisions.cpp) ----
void build_postorder();
void postorder_walk(procedure_rec *p);
void estimate_inline(edge_rec *e);
bool is_leaf(const procedure_rec *p);
bool become_leaf(const procedure_rec *p, const edge_rec *except);
bool multiple_callers(const procedure_rec *p);
void set_inline(edge_rec *e);
uint32_t threshold(uint32_t a, uint32_t b);
void pack_knapsack();

// ---- inline pass (inline_pass.cpp) ----
void inline_pass();

// ---- the driver (driver.cpp) ----
int yondle_main(int argc, char **argv);

}  // namespace yondle
