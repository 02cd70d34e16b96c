// Pass 1: finding each input (library search), reading archives through
// their table of contents, and merging every object taken into the link.
#pragma once

#include <cstdint>

struct input_file;

void pass1(const char *argument);
// 1 with a member's record made at *offset, 0 past the last member (under
// -all), -1 for an excluded member (*offset then moves past it).
int load_member(const char *archive, const input_file &file, int64_t *offset);
void merge(const char *path);
int exclude(const char *name);
int is_ABI_library(const char *argument);
// A fresh string holding its arguments, up to the first null, one after the other.
char *mkstr(const char *first, ...);
// The current object's section starts, from the running totals.
void save_starts();

// Frees what the input-object records hold, before the tables are reset.
void release_objects();
void release_member_names();
void reset_pass1();
