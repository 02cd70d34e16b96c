// The passes and entry points of telmar as its driver and tests call them.
#pragma once

#include <cstdint>

struct MEXTR;
struct list_node;

// The whole run: options, pass 1 per input, layout, pass 2, output.
[[noreturn]] void telmar_main(int argc, char **argv);

int htoi(const char *text);
int getsymbuf(int argc);
void make_dso_magic_sym();
void show_stats();
void onintr(int sig);

// The section-symbol records, by COFF section number.
extern MEXTR *pextscn[13];

// ---- the passes and the services of the dynamic part (stand-ins until
// their own units arrive) ----
void pass1(const char *name);
void layout();
void ucode_layout();
void pass2();
void init_merge_gpt();
void bestGnum();
MEXTR *senter_mext(const char *name);
void reorganize_init();
void do_init_noalias();
int check_quickstart_liblist(list_node *liblist, list_node *full_liblist);
void set_rpath(const char *path);
void stat_labelmap();
// Pass 1's displacement of each storage class's section for the object at
// hand (kept by the merge).
extern int32_t scn_rel[32];
