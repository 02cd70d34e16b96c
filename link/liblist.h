// The library list of a dynamic output (.liblist, DT_NEEDED), the run-time
// search path and the quickstart check after the last input.
#pragma once

#include <cstddef>
#include <cstdint>

struct list_node;
struct shared_info;

// One .liblist record of the output, its strings kept until .dynstr is made.
struct liblist_entry {
  char *name;     // DT_SONAME of the shared object, else the name it was given by
  uint32_t time_stamp, checksum;
  char *version;  // last ":" component of DT_MIPS_IVERSION, none when absent
  uint32_t flags;
  uint32_t name_index, version_index;  // .dynstr offsets, set by save_liblist_strings
};

extern list_node *p_liblist_head;     // the output's records, command-line order
extern list_node *p_allliblist_head;  // libraries the linked shared objects need
extern char *rpath;                   // none until set

char *get_last_version(const char *s, const char *separators);
size_t walk_rpath(const char *path);
int find_rpath(const char *component, size_t len);
void append_nrpath(const char *component, size_t len);
// Appends the components of one search path that rpath lacks, in order.
void merge_one_rpath(const char *path);
// Merges the DT_RPATH of every linked shared object, command-line order.
void merge_rpath();
long compare_liblist(void *mine, void *needed, list_node *);
long obj_name_not_specified(void *needed, void *liblist, list_node *);

// Enters each record's name and version into .dynstr, in list order.
void save_liblist_strings();
// The records as 20-byte Elf32_Lib images in target order, list order.
void write_liblist(unsigned char *out, int targetsex);
void reset_liblist();
