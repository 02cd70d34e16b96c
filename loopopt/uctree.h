// Reading one procedure of binary ucode into statement trees and writing the
// trees back; branch-to-label linking and fresh label numbers.
#pragma once

#include <cstdint>
#include <vector>

#include "ucdefs.h"

// Trees deeper than this are refused: every later walk is recursive.
inline constexpr int kMaxTreeDepth = 5000;

// Reads the next procedure.  1 when the input is finished (Ueof or Ustp),
// 0 after a Uend.
int32_t get_all_stmts();
void get_push_pop(Uopcode opc, int32_t &push, int32_t &pop);
void write_stmt(int32_t i);
void write_ucode(tree_node_ptr node);
void uc_build_branch_info();
int32_t uc_get_label();

// The procedure's records exactly as they were read, kept until it is
// written: a procedure that is abandoned, or whose trees would not give its
// records back in their order, is written from these.
const std::vector<Bcrec> &proc_records();
// True when the procedure must be written as read without analysis: reading
// it met an error, or a statement closed with values of earlier records
// still on the evaluation stack (its trees would reorder the records).
bool proc_as_read();
// True when the input ended inside the procedure just read, after some of
// its records and before its Uend or Ustp.
bool proc_cut_short();
// Set once a new label was asked for when the largest label number read
// left none above it.
extern bool label_overflow;
// Writes the records as read.
void write_as_read();
// Per-procedure release of the reader's storage.
void uc_reader_clear();

extern int32_t cur_label;
inline constexpr size_t kSrcnameLen = 1024;
extern char srcname[kSrcnameLen];

// Back to the state at program start (tests).
void uc_reader_reset_all();
