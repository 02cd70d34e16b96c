// ostrel's main program: the settings and their command line, the first
// record that decides how the symbol table begins, the block loop over the
// statement reader, the checks at the end, the object and the exit status.
#pragma once

#include <cstdint>

extern char binasm_input_name[1024];
extern char symtab_name[1024];
extern int32_t strttime, parsetime, reorgtime, admintime;
extern int32_t currfunc_sym;

// Defaults, the command line (argument 1 to argc - 1) and the derived
// settings, the tables and the gp tables.
void initialize(int argc, char **argv);
void init1();
void settime(int32_t &t);
void do_symfile();
void no_symfile();
void check_fixups();
void init_pool_symbol(int32_t &symbol, int segment);
// The whole run; returns the exit status.
int ostrel_main(int argc, char **argv);
