// Placement of dynamic executables and shared objects: the ABI segment
// order, the shared-object registry's addresses, the GOT model, the second
// layout after code conversion and the -init/-fini call stubs.
#pragma once

#include <cstdint>

struct MEXTR;
struct conv_section;

// The "__rld_obj_head" symbol of a dynamic executable (none when absent).
extern MEXTR *prld_obj_head;
extern uint32_t first_t_base;
extern int relocation_count;
extern int elf_warning_produced;

// The layout's first dynamic step: the loader-defined symbols a dynamic
// executable needs and the bases the second layout starts from again.
void dso_layout_start();
int dso_layout(int hdrsize);
// Dynamic-symbol order, conversion, second layout and call stubs.
void dso_second_layout(int hdrsize);
// Sorting order of merged-external indices for .dynsym.
int ext_cmp(int a, int b);
// The stub area: entry 0, then one stub per undefined procedure.
void fix_ext(int nmext, conv_section *stubs, uint32_t address);
// The 16 words of an -init/-fini call stub at address `at` (target order).
void make_init_stub(unsigned char out[64], uint32_t at, const MEXTR *proc);
// The restart's argument vector: the run's own, then the option and value.
// Returns false when this run was itself started again.
bool restart_arguments(int argc, char **argv, int observed, char ***out);

void reset_dso_layout();
