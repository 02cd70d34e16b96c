// What the later passes and the dynamic part give the driver and pass 1, as
// stand-ins until their own units replace them: layout and pass 2 write
// nothing, and no shared object defines anything.
#include "diag.h"
#include "globals.h"
#include "messages.h"
#include "dynlist.h"
#include "relocate.h"
#include "pass2.h"
#include "symtab2.h"
#include "telmar.h"

const bool layout_ready = false;
void layout() {}
void ucode_layout() {}
void pass2() {}
void reorganize_init() {}
void do_init_noalias() {}
int check_quickstart_liblist(list_node *, list_node *) { return 1; }
void set_rpath(const char *path) { list_add(&rpath_list, const_cast<char *>(path), "rpath", 1); }
void stat_labelmap() {}

// Waiting for the dynamic part.
void add_dyn_symtab(int, shared_info *) {}
void add_liblist(int, const char *, shared_info *) {}
uint32_t *alloc_got(obj_file *, got_reloc **relocs, int *local_count) {
  *relocs = nullptr;
  *local_count = 0;
  return nullptr;
}
long telmar_foreach_section(section_fn, obj_file *, void *) { return -1; }
long initialize_change(scnhdr *, obj_file *, void *) { return -1; }
void process_externals(obj_file *) {}
int is_dsosym(MEXTR *) { return 0; }

// Waiting for the code conversion.
void pic(obj_file *) {}

// Waiting for the dynamic part's relocation services.
void add_relscn(const reloc *, int32_t, int, uint32_t) {}
uint32_t map_address(uint32_t address, int) { return address; }
int32_t map_base_correction(int) { return 0; }
int32_t prologsz(MEXTR *) { return 0; }
void fix_procs(obj_file *, int) {}
void sort_procs(obj_file *) {}
uint32_t map_text_address(obj_file *, uint32_t address) { return address; }

// Waiting for the COFF header writer, the ucode link's relocation, the ELF
// writer and jump optimisation.
void check_shlib(const libscn *, const char *) {}
void ucode_relocate(unsigned char *, int32_t) {}
void write_dsoscn() {}
void write_elfsym(MEXTR *) {}
void jmpopt() {}
