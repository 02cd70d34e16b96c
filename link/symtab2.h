// Pass 2's symbolic tables: each object's local symbols and procedures moved
// to the output, every merged file descriptor's tables written once at their
// place in the merged tables, and the runtime procedure and function tables.
#pragma once

#include <cstdint>
#include <vector>

#include "objfile.h"

// Where the next file's tables start in the output's merged tables.
struct SymBases {
  int32_t ipdFirst, ilineBase, cbLineOffset, isymBase, ioptBase, iauxBase, issBase;
  int32_t clines, tlines;  // line bytes produced and written in a sharable link
};
extern SymBases sym_bases;
// The one file descriptor of an output without local symbols (-x); its
// procedure count grows with every procedure written.
extern FDR stripped_fd;

// The runtime function table: the merged .pdata entries (20 bytes each,
// target order), entry 0 zero; pdata_loc counts the entries in use.
extern std::vector<unsigned char> pdata;
extern int32_t pdata_loc;
// The runtime procedure table, irpdMax entries once pass 2 sets it up.
extern std::vector<RPDR> rpd;

// Opens the runtime function table of `size` bytes with its zero entry.
void start_pdata(int32_t size);
// Appends an object's .pdata contents (whole 20-byte entries).
void add_pdata(const unsigned char *contents, int32_t size);
// Closes it: an odd count whose last entry starts at 0xffffffff, sorted by
// address.
void finish_pdata();

// Moves the `count` local symbols at `sym` of cur_obj to the output.
void reloc_sym_tab(SYMR *sym, int32_t count);
// Fills in the output addresses and symbol numbers of the procedures of
// the object's file `ifd` (merged descriptor f), the first of them being
// output procedure `first`, and their runtime procedure entries.
void update_pd_tab(MFDR *f, int32_t first, int ifd);
// The sort orders of the runtime procedure table and the runtime function
// table: by address, unsigned (a .pdata entry's address in target order).
bool rpd_compar(const RPDR &a, const RPDR &b);
bool pdata_compar(const unsigned char *a, const unsigned char *b);
// Copies the object's procedure descriptors into the rpd and .pdata
// tables' places and its symbolic tables into the output (after its
// sections are written).
void write_obj_symbolic();
// The text displacement of cur_obj: output text base + its offset - its
// own text address.
int32_t text_displacement(const obj_file *o);
void reset_symtab2();
// A symbol value of storage class sc as .mdebug gives it in a relocatable
// ELF output that keeps sections apart: from its own section's start.
void rsplit_mdebug_value(uint32_t sc, int32_t *value);

// ---- services of the dynamic part (stand-ins until it arrives) ----
void fix_procs(obj_file *o, int phase);
void fix_file_procs(obj_file *o, int f, int moved);
void sort_procs(obj_file *o);
uint32_t map_text_address(obj_file *o, uint32_t address);
// The size of the `size` bytes at input text address `address` once the
// object's text is converted (`size` for text left as it was).
uint32_t map_text_size(obj_file *o, uint32_t address, uint32_t size);
