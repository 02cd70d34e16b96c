// The records of the inputs and of the merged tables: one input object
// (`obj_file`), a merged external (`MEXTR`) and a merged file descriptor
// (`MFDR`).  The passes that read and merge them fill in their fields.
#pragma once

#include <cstdint>

struct MEXTR;

struct obj_file {
  char *name;       // the file's name (first field: messages print it)
  char *ar_name;    // the archive member's name, none for a plain file
  int is_shared;    // a shared object: messages name no input
  int byte_order;   // 0 big-endian, 1 little-endian
};

struct MEXTR {
  const char *name;
  int32_t value;
  uint8_t st, sc;
  int32_t common_size;
  obj_file *defining;
};

struct MFDR {
  const char *name;
  int32_t ifd;
  obj_file *obj;
};
