// Library-private pieces shared by the descriptor's source files.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "libobj/obj.h"

// One block of memory the descriptor's pointers may point into.
struct obj_region {
  unsigned char *p;
  size_t n;
};

struct obj_extra {
  std::vector<obj_region> regions;  // image first, then owned buffers
  bool owned_desc = false;          // the library allocated the descriptor
  bool mapped = false;              // o_praw came from mmap
  size_t map_len = 0;
  uint32_t text_fileoff = 0;        // file offset of text_start (mode 1)
  unsigned char *dyn_end = nullptr;  // end of the dynamic section for the next walk
  // Asked for by the inspecting readers (obj_read_from_fd): a damaged dynamic
  // entry or symbolic header is dropped, as if absent, instead of refusing
  // the whole object; whoever uses the entry finds it missing or reports it.
  bool keep_damaged = false;
  std::vector<uint32_t> needed;     // DT_NEEDED name offsets
  std::vector<unsigned char> built_libl;  // library list built from DT_NEEDED
  std::string name_store;           // owned copy behind o_name
  std::unique_ptr<obj_parse> parse;  // a reader's parse of this image's headers
  // Sections of this image its readers pass over as if absent (a section
  // group's copy that a link keeps from an earlier object), by index.
  std::vector<bool> left_out;

  // A rewrite copy (mode 3) owns each header table and buffer separately.
  // Buffer addresses the classic layout kept in 32-bit header words are
  // kept here instead, beside the headers.
  std::vector<unsigned char> hdrbuf;       // COFF or ELF headers (the header area)
  std::vector<unsigned char> shdrbuf;      // ELF section headers
  std::vector<unsigned char *> seg_buf;    // per ELF program header (0 when none)
  std::vector<size_t> seg_len;
  std::vector<unsigned char *> sec_buf;    // per section: contents outside the segments
  std::vector<size_t> sec_len;
  unsigned char *coff_text = nullptr, *coff_data = nullptr;
  size_t coff_text_len = 0, coff_data_len = 0;
  std::vector<unsigned char> shstr;        // ELF section name table (mode 3)
  // Symbolic tables of a rewrite copy.
  std::vector<unsigned char> sym_hdr, sym_fd, sym_pd, sym_sym, sym_ext, sym_aux, sym_line,
      sym_opt, sym_dn, sym_rfd;
  std::vector<char> sym_ss, sym_ssext;
  std::vector<unsigned char *> mallocs;    // buffers freed at close
  bool write_failed = false;
  std::string final_name;   // set when the output replaces an input in place
  std::string tmp_name;     // where it is written until then
};

obj_extra *objx(obj *o);  // creates the bookkeeping on first use
void obj_reset_regions(obj *o);
void obj_add_region(obj *o, unsigned char *p, size_t n);
void obj_bump_generation();  // list contents changed: drop remembered answers

// Message hooks.
void obj_msg_error(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void obj_msg_fatal(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// Reading a record or word the descriptor points at; false when it does not
// lie inside the descriptor's storage.
template <class R>
inline bool obj_get(const obj *o, const unsigned char *p, R &r) {
  if (!obj_contains(o, p, R::kSize)) return false;
  r.read(p, obj_codec(o));
  return true;
}
inline bool obj_get32(const obj *o, const unsigned char *p, uint32_t &v) {
  if (!obj_contains(o, p, 4)) return false;
  v = obj_codec(o).r32(p);
  return true;
}
inline bool obj_put32(obj *o, unsigned char *p, uint32_t v) {
  if (!obj_contains(o, p, 4)) return false;
  obj_codec(o).w32(p, v);
  return true;
}
// Bytes from p to the end of the storage block that holds it (0: none).
size_t obj_extent(const obj *o, const void *p);
// The NUL-terminated string at p when it ends inside the storage block that
// holds p, else 0.
char *obj_cstr(const obj *o, const char *p);

// Symbolic header fields by word (0: magic and version stamp).
enum HdrWord {
  HW_ilineMax = 1, HW_cbLine, HW_cbLineOffset, HW_idnMax, HW_cbDnOffset, HW_ipdMax,
  HW_cbPdOffset, HW_isymMax, HW_cbSymOffset, HW_ioptMax, HW_cbOptOffset, HW_iauxMax,
  HW_cbAuxOffset, HW_issMax, HW_cbSsOffset, HW_issExtMax, HW_cbSsExtOffset, HW_ifdMax,
  HW_cbFdOffset, HW_crfd, HW_cbRfdOffset, HW_iextMax, HW_cbExtOffset
};
long obj_hdr_word(const obj *o, int w);  // 0 when there is no symbolic header
void obj_set_hdr_word(obj *o, int w, long v);
bool obj_map_symbolic(obj *o, unsigned char *hdr, unsigned char *base);

// Sections: the header of section i (COFF or ELF), 0 when out of range.
unsigned char *obj_shdr_at(obj *o, int i);
int obj_section_count(obj *o);
// Text and data mapping of an image read into memory.
unsigned char *obj_image_vtop(obj *o, uint32_t address);
// The same for a rewrite copy's private buffers.
unsigned char *obj_copy_vtop(obj *o, uint32_t address);
// Pointer fields that point into [old, old + n) move to the same offset in
// fresh storage.
void obj_rebase_pointers(obj *o, unsigned char *old, size_t n, unsigned char *fresh);
