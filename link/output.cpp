// The output file's life and the output buffers.  The output is written
// under a temporary name beside its final name and renamed into place when
// the link ends, so a failed or interrupted link leaves every existing file
// as it was.
#include "output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "diag.h"
#include "globals.h"
#include "messages.h"
#include "platform/endian.h"
#include "platform/pending.h"

OUTBUF *hdr_outbuf, *dso_outbuf, *rd_outbuf, *seg_outbuf[2], *t_outbuf, *i_outbuf, *f_outbuf,
    *d_outbuf, *sd_outbuf, *got_outbuf, *l4_outbuf, *l8_outbuf;
OUTBUF *eh_outbuf;
OUTBUF *sd_gpt_outbuf, *sb_gpt_outbuf;
// Every buffer in creation order. The list owns them; the slots above only point into it.
OUTBUF *firstlink, *lastlink;

namespace {

plat::PendingFile pending;
// Has to equal the size of OUTBUF::data, since the room left in a buffer is worked out from it.
constexpr int32_t kBufSize = 1024;
constexpr int kFillSize = 4096;

long out_write(const void *p, unsigned long n) {
  if (test_write_fn) return test_write_fn(fd, p, n);
  return long(::write(fd, p, n));
}

// Writes n bytes at file offset `at`, seeking only when the file position
// is elsewhere; a short write ends the run.
void write_at(int32_t at, const void *p, long n) {
  // Keeps lastoffset equal to the real file position, so regions written back to back need no
  // lseek.
  if (n <= 0) return;
  if (lastoffset != at) ::lseek(fd, at, SEEK_SET);
  long done = 0;
  while (done < n) {
    long w = out_write(static_cast<const char *>(p) + done, (unsigned long)(n - done));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      // A write of 0 bytes sets no errno, so one is supplied for the message.
      if (w == 0) errno = ENOSPC;
      error(1, msg::kWriteFailed, std::strerror(errno));
    }
    done += w;
  }
  lastoffset = at + int32_t(n);
}

// Moves offset on by what it empties, so buf_end gives the same value before and after.
void flush(OUTBUF *b) {
  write_at(b->offset, b->data, b->nbytes);
  b->offset += b->nbytes;
  b->nbytes = 0;
}

// Each piece restarts the pattern; as kFillSize is a multiple of 4, a repeated 4-byte word runs on
// unbroken. 10000 bytes go out as 4096, 4096 and 1808.
void append_fill(OUTBUF *b, const unsigned char *pattern, int32_t n) {
  while (n > 0) {
    int32_t k = std::min<int32_t>(n, kFillSize);
    write_outbuf(b, pattern, k);
    n -= k;
  }
}

int32_t buf_end(const OUTBUF *b) { return b->offset + b->nbytes; }

void pad_segments() {
  if (outmagic != 0x10b && outmagic != 0x123) return;
  OUTBUF *text = nullptr;
  // The last slot in use wins, so this list has to follow the order of the regions in the file.
  for (OUTBUF *b : {hdr_outbuf, dso_outbuf, rd_outbuf, seg_outbuf[0], seg_outbuf[1], t_outbuf,
                    i_outbuf, f_outbuf, eh_outbuf})
    if (b) text = b;
  if (z_tsize != 0 && text) {
    uint32_t v = fflag;
    if (targetsex != hostsex) v = plat::bswap16(uint16_t(v & 0xffff));
    static unsigned char pattern[kFillSize];
    for (int i = 0; i < kFillSize; i += 4) plat::pb32(pattern + i, v);
    // Text is measured from file offset 0: with z_tsize 0x3000 and an end of 0x2f10, 0xf0 bytes of
    // pattern follow.
    int32_t end = buf_end(text);
    if (end < int32_t(z_tsize)) append_fill(text, pattern, int32_t(z_tsize) - end);
  }
  if (z_dsize != 0) {
    OUTBUF *data = nullptr;
    int32_t best = 0;
    // Data is measured from z_tsize, and the buffer reaching furthest is taken whatever its place
    // in the list. With z_dsize 0x2000 and a furthest end of 0x1e40, 0x1c0 zeros are added.
    for (OUTBUF *b : {d_outbuf, sd_outbuf, got_outbuf, l4_outbuf, l8_outbuf}) {
      if (!b) continue;
      int32_t e = buf_end(b) - int32_t(z_tsize);
      if (e > best) {
        best = e;
        data = b;
      }
    }
    // With no data buffer past z_tsize, the text buffer, by now filled up to there, takes the
    // zeros.
    if (!data) data = text;
    if (data && best < int32_t(z_dsize)) {
      static const unsigned char zeros[kFillSize] = {};
      append_fill(data, zeros, int32_t(z_dsize) - best);
    }
  }
}

}  // namespace

void open_output() {
  // umask can only be read by setting it, hence the second call to restore it.
  mode_t mask = ::umask(0);
  ::umask(mask);
  finalmode = int(~mask & ((Aflag || sharable == 2) ? 0666 : 0777));
  const std::string target = oflag ? outputfile : default_output_name;
  // An executable file already under the target name passes its permissions on to the new output.
  struct stat st;
  if (::stat(target.c_str(), &st) == 0 && (st.st_mode & 0111) && !Aflag)
    finalmode = int(st.st_mode & 07777);
  // The temporary gets no execute bits; close_output adds them if the link succeeds.
  if (!pending.create(target, mode_t(finalmode & 0666)))
    error(1, msg::kCantCreate, std::strerror(errno));
  fd = pending.fd();
  lastoffset = 0;
}

void mk_outbuf(OUTBUF **slot, int32_t offset) {
  auto *b = static_cast<OUTBUF *>(std::malloc(sizeof(OUTBUF)));
  if (!b) error(1, msg::kOutbufMemory);
  b->nbytes = 0;
  b->offset = offset;
  b->next = nullptr;
  if (lastlink)
    lastlink->next = b;
  else
    firstlink = b;
  lastlink = b;
  *slot = b;
}

// Pending bytes are flushed before newer ones to keep file order. With 1000 bytes held, 100 more
// don't fit the 24 left: the 1000 are flushed and the 100 buffered. A block over 1024 bytes is
// written straight from the caller's memory.
void write_outbuf(OUTBUF *buf, const void *data, long n) {
  if (n <= 0) return;
  if (n <= kBufSize - buf->nbytes) {
    std::memcpy(buf->data + buf->nbytes, data, size_t(n));
    buf->nbytes += int32_t(n);
    return;
  }
  flush(buf);
  if (n <= kBufSize) {
    std::memcpy(buf->data, data, size_t(n));
    buf->nbytes = int32_t(n);
    return;
  }
  write_at(buf->offset, data, n);
  buf->offset += int32_t(n);
}

// Moves forward only. A gap of up to 1024 bytes becomes buffered zeros; a longer one just advances
// offset, leaving a hole that reads as zeros once later bytes are written.
void lseek_outbuf(OUTBUF *buf, int32_t target) {
  int32_t end = buf_end(buf);
  if (target == end) return;
  if (target < end) error(3, msg::kBadLseek);
  int32_t gap = target - end;
  if (gap <= kBufSize - buf->nbytes) {
    std::memset(buf->data + buf->nbytes, 0, size_t(gap));
    buf->nbytes += gap;
    return;
  }
  flush(buf);
  if (gap <= kBufSize) {
    std::memset(buf->data, 0, size_t(gap));
    buf->nbytes = gap;
  } else {
    buf->offset += gap;
  }
}

void close_output() {
  if (fd == -1) return;
  // Padding is appended through the buffers, so it has to come before the flush.
  pad_segments();
  for (OUTBUF *b = firstlink; b; b = b->next)
    if (b->nbytes) flush(b);
  if (sharable != 0 && !sflag && out_filehdr.f_symptr != 0) {
    unsigned char img[HDRR::kSize];
    // headersex decides the byte order unless it is 2, then targetsex; if both are 2, order 0
    // (big-endian) is used.
    int order = headersex != 2 ? headersex : (targetsex != 2 ? targetsex : 0);
    out_hdrr.write(img, plat::codec(order));
    write_at(out_filehdr.f_symptr, img, long(sizeof img));
  }
  // Execute bits only for a complete executable.
  int mode = (errors == 0 && relocatable == 0) ? finalmode : (finalmode & 0666);
  ::fchmod(fd, mode_t(mode));
  // Copied before publish, for use in the failure message.
  std::string temp = pending.temp_name();
  fd = -1;
  if (!pending.publish())
    error(1, msg::kCantLink, temp.c_str(), pending.final_name().c_str(), std::strerror(errno));
  outputfile = pending.final_name();
}

const char *output_temp_name() { return pending.temp_name(); }

void discard_output() {
  pending.discard();
  fd = -1;
}

void discard_output_from_signal() { plat::discard_pending_from_signal(); }

// Frees the buffers without flushing them, then clears the slots, which would otherwise point at
// freed memory.
void reset_output() {
  pending.discard();
  fd = -1;
  lastoffset = 0;
  while (firstlink) {
    OUTBUF *n = firstlink->next;
    std::free(firstlink);
    firstlink = n;
  }
  lastlink = nullptr;
  hdr_outbuf = dso_outbuf = rd_outbuf = seg_outbuf[0] = seg_outbuf[1] = t_outbuf = i_outbuf =
      f_outbuf = d_outbuf = sd_outbuf = got_outbuf = l4_outbuf = l8_outbuf = nullptr;
  sd_gpt_outbuf = sb_gpt_outbuf = eh_outbuf = nullptr;
}
