// gp tables: the merged small-data and small-bss tables of the link, built
// from each object's tables, written into relocatable outputs, and the best
// -G report computed from them.
#pragma once

#include <cstdint>

#include "libobj/records.h"
#include "platform/gptab.h"

// A table in memory: entry 0 the header {current -G value, 0}, then the
// {g_value, bytes} steps.
struct gpt_desc {
  gp_entry *entries;
  int32_t capacity;
  int32_t count;
};

extern gpt_desc sd_mgpt, sb_mgpt, wgpt;
// Some counted object lacks gp tables / was compiled with -G below 8.
extern int missing_gpts, missing_lits;

// Sets up the three tables (driver, at start-up).
void init_merge_gpt();
// Merges the tables of cur_obj (pass 1, normal link, before merge_lits).
void merge_gpts();
// Merges table `o` of a section of `size` bytes named `name` into `m`, `w`
// being the working table swapped with `m` afterwards.
void merge_gpt(gpt_desc *m, const gpt_desc *o, gpt_desc *w, int32_t size, const char *name);
// The same for a table as an object holds it (s_nlnno records).
void merge_gpt(gpt_desc *m, const gptab *o, int32_t count, gpt_desc *w, int32_t size,
               const char *name);
void check_gpt(const gpt_desc *t, const char *name);
// Writes both tables into a relocatable output; `swapped`: the headers go
// in byte order `order` rather than the host's.
void write_gpts(int swapped, int order);
// The best -G report (end of a normal link under -bestGnum).
void bestGnum();

void reset_gptables();
