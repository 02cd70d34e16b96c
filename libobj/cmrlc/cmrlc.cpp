// Reading compact relocations: the tag header of the .comment section and the
// one-to-three-word entries, every word checked to lie inside what was read.
#include "libobj/cmrlc.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/endian.h"

namespace {

// Loads a section of compact relocations into memory and decodes its entries one at a time.
// Opening reads the bytes, settles the byte order from the first tag and turns the tag pairs into
// an entry pointer and a count. A reset must come next, since each get continues from the cursor
// and previous address held in the record. Entries already in memory can be attached instead and
// then read the same way. Malformed input ends the run through the fatal routine.
constexpr const char *kNoMemory = "get comment section ran out of memory\n";
constexpr const char *kUnknownTag = "Unknown comment section tag %d\n";
constexpr const char *kCantRead = "Can't read comment section\n";
constexpr const char *kBadSection = "Bad comment section: compact relocations lie outside it\n";

cm_msg_fn fatal_hook;

uint32_t word(const cm *c, const unsigned char *p) {
  return c->order == plat::kLittle ? plat::ul32(p) : plat::ub32(p);
}

// Reads exactly n bytes at off; false on a short read or an error.
bool read_at(int fd, unsigned char *buf, size_t n, off_t off) {
  while (n > 0) {
    ssize_t k = ::pread(fd, buf, n, off);
    if (k < 0 && errno == EINTR) continue;
    // A result of 0 means the file ended before n bytes arrived, so it fails like an error.
    if (k <= 0) return false;
    buf += k;
    n -= size_t(k);
    off += k;
  }
  return true;
}

}  // namespace

void cm_set_message_hook(cm_msg_fn fatal) { fatal_hook = fatal; }

void cm_fatal(const char *fmt, ...) {
  char text[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  if (fatal_hook) {
    // The text is already formatted, so passing it through "%s" keeps any percent sign in it from
    // being read as a directive.
    fatal_hook("%s", text);
  } else {
    std::fflush(stdout);
    std::fputs(text, stderr);
  }
  std::exit(1);
}

cm *obj_cm_scn_open(int fd, long offset, long size) {
  struct stat st;
  if (offset < 0 || size < 0 || ::fstat(fd, &st) != 0 || offset > st.st_size ||
      size > st.st_size - offset)
    cm_fatal(kCantRead);
  auto *c = static_cast<cm *>(std::calloc(1, sizeof(cm)));
  // The extra byte keeps the request above zero, so a null result means lack of memory even for an
  // empty section.
  auto *buf = static_cast<unsigned char *>(std::malloc(size_t(size) + 1));
  if (!c || !buf) cm_fatal(kNoMemory);
  c->scn = buf;
  if (!read_at(fd, buf, size_t(size), off_t(offset))) {
    free_cm(c);
    cm_fatal(kCantRead);
  }
  c->end = buf + size;
  // The tags are small numbers, so the first word shows the byte order.
  c->order = plat::kBig;
  // Bytes 01 00 00 00 read as 0x01000000 big-endian but 1 little-endian, so little-endian is
  // chosen. A zero first word stays big-endian.
  if (size >= 4 && plat::ub32(buf) > cmrlc::kTagEntries && plat::ul32(buf) <= cmrlc::kTagEntries)
    c->order = plat::kLittle;
  size_t pos = 0;
  uint32_t entries = 0;
  bool have_entries = false;
  for (;;) {
    if (size_t(size) - pos < 4) {
      free_cm(c);
      cm_fatal(kBadSection);
    }
    uint32_t tag = word(c, buf + pos);
    if (tag == cmrlc::kTagEnd) break;
    if (tag != cmrlc::kTagCount && tag != cmrlc::kTagEntries) {
      free_cm(c);
      cm_fatal(kUnknownTag, int(tag));
    }
    if (size_t(size) - pos < 8) {
      free_cm(c);
      cm_fatal(kBadSection);
    }
    uint32_t value = word(c, buf + pos + 4);
    pos += 8;
    if (tag == cmrlc::kTagCount) {
      c->rlc_no = value;
    } else {
      entries = value;
      have_entries = true;
    }
  }
  // The tag holds a file offset: with the section at 0x1000, a value of 0x1018 puts the first
  // entry at byte 24. Checking after the loop lets the two tags come in either order.
  if (have_entries) {
    // Each entry takes at least one word.
    uint64_t at = uint64_t(entries) - uint64_t(offset);
    if (uint64_t(entries) < uint64_t(offset) || at > uint64_t(size) ||
        uint64_t(c->rlc_no) > (uint64_t(size) - at) / 4) {
      free_cm(c);
      cm_fatal(kBadSection);
    }
    c->rlc_ptr = buf + at;
  }
  return c;
}

void free_cm(cm *c) {
  if (!c) return;
  std::free(c->scn);
  std::free(c);
}

void cm_attach(cm *c, const unsigned char *entries, size_t bytes, uint32_t count, int order) {
  c->scn = nullptr;
  c->rlc_ptr = entries;
  c->rlc_no = count;
  c->end = entries ? entries + bytes : nullptr;
  c->order = order;
}

void obj_cm_rlc_reset(cm *cm) {
  CM_ASSERT(cm);
  CM_ASSERT(cm->rlc_ptr);
  cm->cur_rlc_ptr = cm->rlc_ptr;
  cm->cur_rlc_no = 0;
  cm->prev_vaddr = 0;
}

int obj_cm_rlc_get(cm *cm) {
  CM_ASSERT(cm);
  CM_ASSERT(cm->cur_rlc_ptr);
  CM_ASSERT(cm->cur_rlc_no <= cm->rlc_no);
  if (cm->cur_rlc_no == cm->rlc_no) {
    // A further get without a reset now fails its assertion.
    cm->cur_rlc_ptr = nullptr;
    return 0;
  }
  const unsigned char *p = cm->cur_rlc_ptr;
  size_t left = size_t(cm->end - p);
  if (left < 4) cm_fatal(kBadSection);
  uint32_t w0 = word(cm, p);
  size_t n = 4 + ((w0 & cmrlc::kOffsetFollows) ? 4 : 0) + ((w0 & cmrlc::kAddrFollows) ? 4 : 0);
  if (left < n) cm_fatal(kBadSection);
  cm->type = (w0 >> cmrlc::kTypeShift) & 7;
  cm->dist2lo = ((w0 >> cmrlc::kDist2loShift) & 0xFF) * 4;
  // For example, 0x7FFFF becomes -1 word, which is -4 bytes; the unsigned sums below wrap, so the
  // address moves back.
  uint32_t field = w0 & cmrlc::kDistMask;
  // Sign-extend the 19-bit distance.
  uint32_t dist = ((field ^ 0x40000u) - 0x40000u) * 4;
  const unsigned char *q = p + 4;
  if (w0 & cmrlc::kOffsetFollows) {
    cm->offset = word(cm, q);
    q += 4;
  }
  // With both extra words present the stored address is used as it is and the distance is ignored.
  if (w0 & cmrlc::kAddrFollows)
    cm->vaddr = (w0 & cmrlc::kOffsetFollows) ? word(cm, q) : word(cm, q) + dist;
  else
    cm->vaddr = cm->prev_vaddr + dist;
  cm->cur_rlc_ptr = p + n;
  ++cm->cur_rlc_no;
  cm->prev_vaddr = cm->vaddr;
  return 1;
}
