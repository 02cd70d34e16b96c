// The line walk over one procedure's packed line numbers in an open object.
#include <cstdint>

#include "libobj/obj.h"
#include "libobj/symrec.h"
#include "platform/gptab.h"

namespace {

symrec::LineReader g_reader;
int32_t g_line = -1;

// A record of type R at file offset `off`, index `i`, if it lies inside
// the image.
template <class R>
bool record_at(const obj *o, int64_t off, int64_t i, R &out) {
  if (off < 0 || i < 0 || uint64_t(off) > o->o_size) return false;
  if (uint64_t(i) >= (o->o_size - uint64_t(off)) / R::kSize) return false;
  out.read(o->o_praw + off + i * int64_t(R::kSize), plat::codec(o->o_order));
  return true;
}

}  // namespace

void set_line_stream(const unsigned char *packed, size_t length, long base) {
  g_reader = symrec::LineReader(packed, packed ? length : 0, int32_t(base));
  g_line = int32_t(base);
}

int set_line(obj *o, long ifd, long ipd, long iline) {
  set_line_stream(nullptr, 0, -1);
  if (!o || !o->o_praw || !o->o_phdrr) return -1;
  // The header itself must lie in the image.
  if (o->o_phdrr < o->o_praw || size_t(o->o_phdrr - o->o_praw) > o->o_size ||
      o->o_size - size_t(o->o_phdrr - o->o_praw) < HDRR::kSize)
    return -1;
  HDRR h;
  h.read(o->o_phdrr, plat::codec(o->o_order));
  long fi = ifd - o->o_file_base, pi = ipd - o->o_procedure_base;
  if (fi < 0 || fi >= h.ifdMax || pi < 0 || pi >= h.ipdMax) return -1;
  FDR fd;
  PDR pd;
  if (!record_at(o, h.cbFdOffset, fi, fd) || !record_at(o, h.cbPdOffset, pi, pd)) return -1;
  g_line = pd.lnLow;
  if (iline < 0 || pd.iline < 0 || fd.cline <= 0) return -1;
  // The file's packed lines must lie inside the table, the table inside
  // the image; the procedure's stream runs to the end of the file's.
  int64_t table = h.cbLineOffset, tsize = h.cbLine;
  if (table < 0 || tsize < 0 || uint64_t(table) > o->o_size || uint64_t(tsize) > o->o_size - uint64_t(table))
    return -1;
  int64_t fstart = fd.cbLineOffset, flen = fd.cbLine;
  if (fstart < 0 || flen < 0 || fstart > tsize || flen > tsize - fstart) return -1;
  int64_t pstart = pd.cbLineOffset;
  if (pstart < 0 || pstart > flen) return -1;
  // The stream ends where the file's next stream starts.
  int64_t pend = flen;
  for (int64_t k = 0; k < fd.cpd; ++k) {
    PDR other;
    if (int64_t(fd.ipdFirst) + k >= h.ipdMax || !record_at(o, h.cbPdOffset, fd.ipdFirst + k, other)) break;
    if (other.iline >= 0 && other.cbLineOffset > pstart && other.cbLineOffset < pend) pend = other.cbLineOffset;
  }
  set_line_stream(o->o_praw + table + fstart + pstart, size_t(pend - pstart), pd.lnLow);
  return 0;
}

long next_line() {
  int32_t line;
  if (g_reader.next(line)) g_line = line;
  return g_line;
}
