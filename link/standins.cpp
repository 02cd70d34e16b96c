// What the later passes and the dynamic part give the driver and pass 1, as
// stand-ins until their own units replace them (no shared object defines
// anything), and the call of pass 2.
#include "diag.h"
#include "globals.h"
#include "messages.h"
#include "dynlist.h"
#include "layout.h"
#include "relocate.h"
#include "pass2.h"
#include "symtab2.h"
#include "telmar.h"

// Tests that stand in for the layout (inputs that are not objects) leave
// nothing laid out for pass 2 to write.
void pass2() {
  if (!test_layout_hook) pass2_driver();
}
int check_quickstart_liblist(list_node *, list_node *) { return 1; }
void set_rpath(const char *path) { list_add(&rpath_list, const_cast<char *>(path), "rpath", 1); }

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
int is_dsosym(MEXTR *) { return 0; }

// Waiting for the code conversion.
void pic(obj_file *) {}

// The dynamic part's layout steps.
int dso_layout(int hdrsize) { return hdrsize; }
void make_local_data_got() {}
void make_dsoscn() {}
void prepic_fix_got() {}
void *lookup_dsoext(const char *) { return nullptr; }
int dsoacommon(void *) { return 0; }
void add_conflictlist(MEXTR *) {}
int non_hidden(const char *) { return 1; }
void dso_second_layout(int) {}
// Waiting for the dynamic part's relocation services.
void add_relscn(const reloc *, int32_t, int, uint32_t) {}
uint32_t map_address(uint32_t address, int) { return address; }
int32_t map_base_correction(int) { return 0; }
uint32_t map_text_address(obj_file *, uint32_t address) { return address; }

// Waiting for the dynamic part's writer.
void write_dsoscn() {}
