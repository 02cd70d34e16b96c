// The shared-object location registry ("so_locations"): the address ranges
// given to the shared objects built so far, read from and written back to a
// text file, and the choice of a free place for the next one.
#pragma once

#include <cstdint>
#include <cstdio>

struct list_node;

// A placement: the core fills the name and sizes, registry_map the places.
struct so_request {
  const char *name;
  uint32_t text_address;
  uint32_t data_address;
  uint32_t text_size;  // the whole read-only part
  uint32_t data_size;
  uint32_t bss_size;
};

struct registry_segment {
  uint32_t address;
  uint32_t size;
  const char *section;  // "text", "data" or none
};

struct dso_entry {
  char *text;  // a comment or keyword line as read, or the object's name
  list_node *segments;
  int own;
  int whole_line;  // a comment or keyword line, written back as it was read
};

struct registry {
  char *name;
  list_node *entries;
};

// The settings the file's keywords change.
extern uint32_t segment_size, small_segment_size, stack_limit_address, start_address,
    text_align_size, data_align_size, text_padding, data_padding, data_after_text_flag;
extern list_node *registry_list;
extern registry *update_registry;

// Nonzero when the file was read (mode 0 update: a missing file is created
// empty; 1 check only), 0 when it cannot be opened.
int registry_open(const char *name, int mode);
// The text address chosen (0 when there is no room); the data address goes
// into the request.
uint32_t registry_map(so_request *req);
void registry_update(so_request *req);
void registry_save_file(const char *name);
void registry_list_print();

// Called with the rewritten registry before it replaces the old file; a test
// returns false to make the write fail.
extern bool (*test_registry_write_hook)(FILE *f);
void reset_registry();
