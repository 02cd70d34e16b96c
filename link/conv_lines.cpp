// Line numbers after code conversion: a file's packed lines are unpacked to
// one line per old instruction, carried to the new places through the text's
// map, expanded over the new instructions and packed again.
#include "conv_lines.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "diag.h"
#include "globals.h"
#include "objfile.h"

namespace {

std::vector<PDR *> sorted_proc_table;
int proc_count;
bool have_warned;
std::vector<int32_t> expbase;  // expanded lines, kept across procedures

bool by_adr(const PDR *a, const PDR *b) { return a->adr < b->adr; }

}  // namespace

void reset_lines() {
  sorted_proc_table.clear();
  sorted_proc_table.shrink_to_fit();
  proc_count = 0;
  have_warned = false;
  expbase.clear();
  expbase.shrink_to_fit();
}

void sort_procs(PDR *pd, int count) {
  if (count < 0) count = 0;
  if (sorted_proc_table.size() < size_t(count)) sorted_proc_table.resize(size_t(count));
  for (int k = 0; k < count; ++k) sorted_proc_table[size_t(k)] = pd + k;
  proc_count = count;
  std::stable_sort(sorted_proc_table.begin(), sorted_proc_table.begin() + count, by_adr);
}

void sort_procs(obj_file *o) {
  if (o && o->pd) sort_procs(o->pd, o->hdr.ipdMax);
  else proc_count = 0;
}

const PDR *next_proc(const PDR *p) {
  if (proc_count <= 1) return nullptr;
  auto end = sorted_proc_table.begin() + proc_count;
  auto at = std::lower_bound(sorted_proc_table.begin(), end, p, by_adr);
  // Among equal addresses, start after p itself.
  auto self = at;
  while (self != end && (*self)->adr == p->adr && *self != p) ++self;
  if (self != end && *self == p) at = self;
  if (at == end) return nullptr;
  for (++at; at != end; ++at)
    if ((*at)->lnHigh != -1) return *at;
  return nullptr;
}

long find_nextpd_iline(const FDR *fd, const PDR *first, const PDR *p) {
  long best = fd->cline;
  bool found = false;
  for (int k = 0; k < fd->cpd; ++k) {
    const PDR *q = first + k;
    if (q == p) continue;
    if (q->lnHigh != -1 && q->iline != -1 && q->cbLineOffset == p->cbLineOffset) {
      if (!have_warned) {
        have_warned = true;
        error(7, "cbLineOffset error.  Linenumbers are bad\n");
      }
      return -1;
    }
    if (q->iline > p->iline && (!found || q->iline < best)) {
      best = q->iline;
      found = true;
    }
  }
  return found ? best : fd->cline;
}

int cmp_addrs(const void *a, const void *b) {
  uint32_t x = **static_cast<const uint32_t *const *>(a), y = **static_cast<const uint32_t *const *>(b);
  return x < y ? -1 : (x > y ? 1 : 0);
}

int32_t newfix_lines(FDR *fd, PDR *first, HDRR *symheader, const unsigned char *old_lines, int32_t old_size,
                     unsigned char *outbuf, void *, const conv_section *text, int32_t linesz) {
  if (symheader->ipdMax == 0 || fd->cline == 0) return 0;
  const size_t words = size_t(symheader->ipdMax > 0 ? symheader->ipdMax : 1);
  unsigned long *new_iline = static_cast<unsigned long *>(std::malloc(sizeof(unsigned long) * words));
  if (!new_iline)
    error(1,
          "assertion failed: (new_iline = \\012        (unsigned long*)malloc(sizeof(unsigned "
          "long)*symheader->ipdMax)) != 0 at %s line %d\n",
          __FILE_NAME__, __LINE__);
  unsigned long *new_cbLineOffset = static_cast<unsigned long *>(std::malloc(sizeof(unsigned long) * words));
  if (!new_cbLineOffset) {
    std::free(new_iline);
    error(1,
          "assertion failed: (new_cbLineOffset = \\012        (unsigned long*)malloc(sizeof(unsigned "
          "long)*symheader->ipdMax)) != 0 at %s line %d\n",
          __FILE_NAME__, __LINE__);
  }
  // Held until the file is done: a format error on the way frees them.
  std::vector<int32_t> lines;
  std::vector<const uint32_t *> ptrs;
  struct holder {
    void *a, *b;
    ~holder() {
      std::free(a);
      std::free(b);
    }
  } hold{new_iline, new_cbLineOffset};
  for (size_t k = 0; k < words; ++k) {
    new_iline[k] = static_cast<unsigned long>(-1);
    new_cbLineOffset[k] = 0;
  }
  fd->cbLineOffset = 0;
  fd->ilineBase = 0;
  unsigned char *pbuf = outbuf;
  long running = 0;
  const uint32_t vaddr = uint32_t(text->p_scnhdr->s_vaddr);
  const int ninst = section_count(text);
  const int cpd = std::min<int>(fd->cpd, int(words));

  for (int k = 0; k < cpd; ++k) {
    PDR *pd = first + k;
    if (pd->iline == -1 || pd->lnLow == -1 || pd->lnHigh == -1) continue;
    if (pd->cbLineOffset < 0 || pd->cbLineOffset > old_size)
      error(4, "bad cbLineOffset in procedure table entry\n");
    const unsigned char *p = old_lines + pd->cbLineOffset;
    const unsigned char *pend = old_lines + old_size;
    const PDR *next = next_proc(pd);
    const int64_t start = int64_t(pd->adr) - vaddr;
    int64_t end = next ? int64_t(next->adr) - 4 - vaddr : int64_t(ninst) * 4 - 4;
    // Only the text is converted: a procedure elsewhere keeps no lines.
    if (start < 0 || start % 4 != 0 || start / 4 >= ninst) continue;
    if (end >= int64_t(ninst) * 4) end = int64_t(ninst) * 4 - 4;
    long nl = find_nextpd_iline(fd, first, pd);
    if (nl == -1) break;
    const long n = nl - pd->iline;
    if (n <= 0 || n > fd->cline) error(4, "bad iline in procedure table entry\n");
    new_iline[k] = static_cast<unsigned long>(running);
    new_cbLineOffset[k] = static_cast<unsigned long>(pbuf - outbuf);
    long m = end < start ? 0 : std::min<long>(n, long((end - start) / 4 + 1));

    // Unpack one line per old instruction.
    lines.assign(size_t(n), 0);
    long stored = 0, cur = pd->lnLow;
    while (stored < n) {
      if (p >= pend) error(4, "bad cbLine in file table entry\n");
      const unsigned b = *p++;
      const long count = long(b & 15) + 1;
      long delta = int8_t(uint8_t(b)) >> 4;
      if ((b >> 4) == 8) {
        if (pend - p < 2) error(4, "bad cbLine in file table entry\n");
        delta = int16_t(uint16_t((p[0] << 8) | p[1]));
        p += 2;
      }
      cur += delta;
      if (stored + count > n) error(4, "line_count anomaly %d\n", int(n));
      for (long c = 0; c < count; ++c) lines[size_t(stored++)] = int32_t(cur);
    }

    // The new addresses of the procedure's old instructions, in order.
    if (!(m > 0)) error(1, "assertion failed: addr_index_max > 0 at %s line %d\n", __FILE_NAME__, __LINE__);
    const uint32_t *base = text->map + start / 4;
    ptrs.resize(size_t(m));
    for (long j = 0; j < m; ++j) ptrs[size_t(j)] = base + j;
    std::qsort(ptrs.data(), size_t(m), sizeof(const uint32_t *), cmp_addrs);

    // Expand over the new instructions.
    const uint32_t lo = *ptrs.front(), hi = *ptrs.back();
    const size_t nexp = size_t((hi - lo) / 4 + 1);
    if (expbase.size() < nexp) expbase.resize(nexp);
    for (long j = 0; j < m; ++j) {
      const int32_t line = lines[size_t(ptrs[size_t(j)] - base)];
      const size_t from = (*ptrs[size_t(j)] - lo) / 4;
      const size_t to = j + 1 < m ? (*ptrs[size_t(j) + 1] - lo) / 4 : from + 1;
      for (size_t e = from; e < to; ++e) expbase[e] = line;
    }
    running += long(nexp);

    // Pack in runs of at most nine.
    int32_t prev = pd->lnLow;
    for (size_t e = 0; e < nexp;) {
      size_t len = 1;
      while (e + len < nexp && len < 9 && expbase[e + len] == expbase[e]) ++len;
      const int32_t delta = int32_t(int16_t(expbase[e] - prev));
      const int need = (delta >= -7 && delta <= 7) ? 1 : 3;
      if (!(pbuf + need - 1 < outbuf + linesz))
        error(1, "assertion failed: pbuf <  outbuf+linesz at %s line %d\n", __FILE_NAME__, __LINE__);
      if (need == 1) {
        *pbuf++ = uint8_t((uint32_t(delta) << 4) | uint32_t(len - 1));
      } else {
        *pbuf++ = uint8_t(0x80 | (len - 1));
        *pbuf++ = uint8_t((uint32_t(delta) >> 8) & 0xff);
        *pbuf++ = uint8_t(uint32_t(delta) & 0xff);
      }
      prev = expbase[e];
      e += len;
    }
  }

  for (int k = 0; k < cpd; ++k) {
    first[k].iline = int32_t(new_iline[k]);
    first[k].cbLineOffset = int32_t(new_cbLineOffset[k]);
  }
  const int32_t bytes = int32_t(pbuf - outbuf);
  fd->cbLine = bytes;
  fd->cline = int32_t(running);
  symheader->cbLine = bytes;
  symheader->ilineMax = int32_t(running);
  return bytes;
}
