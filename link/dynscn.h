// The dynamic sections of a dynamic output: their sizes for the layout and
// their contents for pass 2 (.got, .dynamic, .rel.dyn, .conflict, .dynstr,
// .dynsym, .hash), and the conflict and hidden-symbol tests they use.
#pragma once

#include <cstdint>

struct MEXTR;
struct obj_file;

extern int gotsymno, numsym;
extern uint32_t ssdso_size, hash_size, dsoname_index, checksum;
extern int ndyn, dynentries, nconflictlist;

void make_dsoscn();
void write_dsoscn();
uint32_t save_ssdso(const char *s);
const char *get_sym_name(uint32_t index);
uint32_t alignment_size(uint32_t size);
// The first dynamic symbol that is not local (.dynsym's sh_info and
// DT_MIPS_UNREFEXTNO), gotsymno when every symbol is local.
int first_global_dynsym();
// The bytes a dynamic section's header names: its entries without the
// padding its room was rounded up with.
uint32_t dynscn_exact_size(const char *name, uint32_t room);
// The interface checksum of the names and common sizes written.
uint32_t interface_checksum(uint32_t common_sizes, const char *names, uint32_t n);

// Frees an object's conversion state (its GOT records and local table go
// with the run's state).
void release_conv_state(obj_file *object);
void release_dynamic_state(obj_file *object);

int non_hidden(const char *name);
void add_conflictlist(MEXTR *m);
int is_conflict(const MEXTR *m);

void reset_dynscn();
