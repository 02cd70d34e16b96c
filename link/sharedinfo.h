// What pass 1 learns from an input shared object: its dynamic tables and
// the libraries it needs.
#pragma once

#include <cstdint>

struct obj;
struct list_node;

struct shared_info {
  obj *o;  // the descriptor the tables point into (ELF), else none
  unsigned char *dynamic, *hash, *dynsym, *conflict, *liblist;
  char *dynstr;
  uint32_t nbucket;
  long nliblist, nconflict;
  const char *soname;  // DT_SONAME, none when absent
  // What the library list records of it: DT_MIPS_TIME_STAMP, DT_MIPS_ICHECKSUM
  // (0 when absent), DT_MIPS_IVERSION and DT_RPATH (none when absent).
  uint32_t time_stamp, ichecksum;
  const char *iversion, *rpath;
  // COFF inputs: sections read into buffers of their own.
  unsigned char *owned[6];
};

// One needed library (an Elf32_Lib of the input's library list).
struct liblist_member {
  char *name;
  uint32_t time_stamp;
  uint32_t checksum;
  char *version;   // none when the entry gives none
  char *so_path;   // COFF inputs: the shared object's path
};

// 1 when the input at `offset` (of `size` bytes) of the open file has
// dynamic information; each needed library is appended to *list.  The
// descriptor names the input by `path`, which must outlive it.  `bytes`,
// when given, are the file's as read at opening, offset + size of them.
int get_shared_info(int fd, long offset, long size, shared_info *info, list_node **list,
                    const char *path, const unsigned char *bytes = nullptr);
void free_shared_info(shared_info *info);
void free_liblist_member(liblist_member *m);
