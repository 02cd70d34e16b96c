// The assembler's side of the symbolic tables: the unit's file entry, its
// symbols turned into table entries, procedure descriptors from the procedure
// directives, line numbers, register variables and weak aliases.
#pragma once

#include <cstdint>

extern int32_t asidn;   // dense number of the first-pass file entry (-1 none)
extern int32_t asifd;
extern const int32_t map_glevel[4];

void st_asinit(const char *name, int32_t level);
void st_asend();
int32_t st_fixdef(int32_t mode, int32_t iss, int32_t value, char kind);
void st_fixweakext(int32_t weak, int32_t strong);
int32_t idn_for_undef(const char *name);
int32_t idn_for_data();
// A new undefined external of that name, as a symbol record.
int32_t enter_undef_sym(const char *name);
// Enters the assembler's symbols into the table (after layout).
void emit_symbols();
void reset_stglue();
