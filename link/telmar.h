// The passes and entry points of telmar as its driver and tests call them.
#pragma once

#include <cstdint>

struct MEXTR;
struct list_node;
struct obj_file;
struct scnhdr;
struct shared_info;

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
void pass2();
void init_merge_gpt();
void bestGnum();
MEXTR *senter_mext(const char *name);
void reorganize_init();
void do_init_noalias();
int check_quickstart_liblist(list_node *liblist, list_node *full_liblist);
void set_rpath(const char *path);

// ---- what pass 1 calls in the literal-pool and gp-table unit ----
void merge_gpts();
void merge_lits();

// ---- what pass 1 calls in the dynamic part ----
void add_dyn_symtab(int fd, shared_info *info);
void add_liblist(int fd, const char *name, shared_info *info);
// The object's local global-offset-table entries, its GOT relocation
// records and its local count, for build_dyn_objlist (dynlist.h).
struct got_reloc;
uint32_t *alloc_got(obj_file *object, got_reloc **relocs, int *local_count);
// The conversion's walk over an object's section records, list by list;
// a call that returns other than -1 ends it with that value.
struct conv_section;
using section_fn = long (*)(conv_section *section, void *arg);
long telmar_foreach_section(section_fn fn, obj_file *object, void *arg);
long initialize_change(conv_section *section, void *arg);
void process_externals(obj_file *object);
// Whether a linked shared object defines the record's name.
int is_dsosym(MEXTR *record);

// Pass 1's displacement of each storage class's section for the object at
// hand (kept by the merge).
extern int32_t scn_rel[32];
