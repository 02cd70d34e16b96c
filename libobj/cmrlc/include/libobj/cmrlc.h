// Compact relocations: the record of places a later tool must adjust if it
// moves code, kept in the .comment section of an executable or shared object.
// The entry format is shared by the link editor's writer and by the reader
// below (open, reset, get next), which tools that rework executables use.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cmrlc {
// Word 0 of an entry.
constexpr uint32_t kAddrFollows = 0x80000000u;  // the address is stored whole after it
constexpr uint32_t kOffsetFollows = 0x40000000u;
constexpr int kTypeShift = 27;     // 3 bits
constexpr int kDist2loShift = 19;  // 8 bits, in words
constexpr uint32_t kDistMask = 0x7FFFFu;  // 19 bits, in words, signed
// The section header: tag/value pairs up to tag 0, then the entries.
constexpr uint32_t kTagEnd = 0, kTagCount = 1, kTagEntries = 2;
constexpr uint32_t kHeaderSize = 24;
}  // namespace cmrlc

// A reader of one run of entries.  The words of the section are read in the
// byte order its tag header shows (`order`, 0 big-endian, 1 little-endian);
// the link editor's own entries are big-endian.
struct cm {
  unsigned char *scn;               // the section read by obj_cm_scn_open, else null
  const unsigned char *rlc_ptr;     // first entry
  const unsigned char *cur_rlc_ptr; // next entry; null once the entries are exhausted
  uint32_t rlc_no;                  // number of entries
  uint32_t cur_rlc_no;              // entries decoded so far
  uint32_t prev_vaddr;
  uint32_t type;                    // of the last decoded entry
  uint32_t offset;                  // kept by an entry without an offset word
  uint32_t vaddr;
  uint32_t dist2lo;                 // in bytes
  const unsigned char *end;         // one past the last byte the entries may use
  int order;
};

// The program's fatal-message routine (printf-style, the text ends in a
// newline).  Unbound, messages go bare to standard error.  The run ends with
// status 1 even when the bound routine returns.
using cm_msg_fn = void (*)(const char *fmt, ...);
void cm_set_message_hook(cm_msg_fn fatal);
[[noreturn]] void cm_fatal(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// Reads `size` bytes at `offset` of the file and parses the tag header.  The
// caller then calls obj_cm_rlc_reset.
cm *obj_cm_scn_open(int fd, long offset, long size);
// Frees the section buffer and the record; null is ignored.
void free_cm(cm *c);
void obj_cm_rlc_reset(cm *cm);
// Decodes the next entry into type, offset, vaddr and dist2lo: 1, or 0 when
// every entry has been read (the reader is then exhausted).
int obj_cm_rlc_get(cm *cm);

// Points a reader at entries held in memory (`bytes` bytes, `count` entries,
// words in byte order `order`).  Used by the link editor for its own entries.
void cm_attach(cm *c, const unsigned char *entries, size_t bytes, uint32_t count, int order);

#define CM_ASSERT(e) \
  ((e) ? (void)0 : cm_fatal("assertion failed: " #e " at %s line %d\n", __FILE_NAME__, __LINE__))
