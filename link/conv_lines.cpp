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

void warn_once(const char *text) {
  if (have_warned) return;
  have_warned = true;
  error(7, "%s", text);
}

// Reads a procedure's packed entries: each gives a count of instructions and
// the line they carry.  Bytes that end early are a format error, never a read
// past the object's line bytes.
struct LineReader {
  const unsigned char *p, *pend;
  long cur;
  long next() {
    if (p >= pend) error(4, "bad cbLine in file table entry\n");
    const unsigned b = *p++;
    long delta = int8_t(uint8_t(b)) >> 4;
    if ((b >> 4) == 8) {
      if (pend - p < 2) error(4, "bad cbLine in file table entry\n");
      delta = int16_t(uint16_t((p[0] << 8) | p[1]));
      p += 2;
    }
    cur += delta;
    return long(b & 15) + 1;
  }
};

// Writes `len` (1 to 9) instructions of one line, `delta` after the previous
// run: one byte when the delta fits in the nibble, else the escape and the
// delta in 16 bits.
unsigned char *put_run(unsigned char *pbuf, int32_t delta, size_t len, const unsigned char *outbuf,
                       int32_t linesz) {
  delta = int32_t(int16_t(delta));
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
  return pbuf;
}

}  // namespace

conv_section *converted_text(const obj_file *o) {
  if (!o || !o->conv_scns) return nullptr;
  for (int i = 0; i < 15; ++i) {
    conv_section *s = &o->conv_scns[i];
    if (s->type == R_SN_TEXT && s->p_scnhdr && s->map) return s;
  }
  return nullptr;
}

int64_t line_buffer_size(const obj_file *o, const conv_section *text) {
  const int64_t words = text ? int64_t(text->p_scnhdr->s_size) / 4 : 0;
  return 2 * int64_t(o->hdr.cbLine) + 3 * (words > 0 ? words : 0);
}

int old_instruction_count(const conv_section *text) {
  const int64_t bytes = int64_t(text->p_scnhdr->s_size) - text->extra;
  return bytes > 0 ? int(bytes / 4) : 0;
}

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
      warn_once("cbLineOffset error.  Linenumbers are bad\n");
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
  const int ninst = old_instruction_count(text);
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
    // Each byte of packed lines stands for at most 16 instructions: a count
    // beyond what the bytes left can hold is no count of this file's lines.
    if (n <= 0 || n > fd->cline || n > 16 * (pend - p)) error(4, "bad iline in procedure table entry\n");
    new_iline[k] = static_cast<unsigned long>(running);
    new_cbLineOffset[k] = static_cast<unsigned long>(pbuf - outbuf);
    long m = end < start ? 0 : std::min<long>(n, long((end - start) / 4 + 1));

    // Unpack one line per old instruction.
    lines.assign(size_t(n), 0);
    LineReader in{p, pend, pd->lnLow};
    for (long stored = 0; stored < n;) {
      const long count = in.next();
      if (stored + count > n) error(4, "line_count anomaly %d\n", int(n));
      for (long c = 0; c < count; ++c) lines[size_t(stored++)] = int32_t(in.cur);
    }

    // The new addresses of the procedure's old instructions, in order.
    if (!(m > 0)) error(1, "assertion failed: addr_index_max > 0 at %s line %d\n", __FILE_NAME__, __LINE__);
    const uint32_t *base = text->map + start / 4;
    ptrs.resize(size_t(m));
    for (long j = 0; j < m; ++j) ptrs[size_t(j)] = base + j;
    // Where two old instructions share a new place, the one whose word lies
    // there must fill it, so it sorts last: an instruction the conversion
    // deleted shares the next one's place, a nop the rescheduler removed the
    // previous one's.
    auto deleted = [text](const uint32_t *a) {
      return text->change && chg_type(&text->change[a - text->map]) == DELETE;
    };
    std::sort(ptrs.begin(), ptrs.end(), [&](const uint32_t *a, const uint32_t *b) {
      const int c = cmp_addrs(&a, &b);
      if (c != 0) return c < 0;
      if (deleted(a) != deleted(b)) return deleted(a);
      return a > b;
    });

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
      pbuf = put_run(pbuf, expbase[e] - prev, len, outbuf, linesz);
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

int32_t fix_lines(obj_file *o, const conv_section *text, unsigned char *outbuf, int32_t linesz) {
  HDRR &h = o->hdr;
  if (!o->fdr || !o->pd || !o->line || h.ipdMax <= 0 || h.cbLine <= 0 || !text || !text->map) return 0;
  const uint32_t vaddr = uint32_t(text->p_scnhdr->s_vaddr);
  const int ninst = old_instruction_count(text);
  // map[n] is the new text's last word.
  const uint32_t new_end = text->map[ninst] + 4;
  std::vector<int32_t> new_iline, new_offset;
  unsigned char *pbuf = outbuf;
  long total = 0;
  for (int f = 0; f < h.ifdMax; ++f) {
    FDR &fd = o->fdr[f];
    if (fd.cline == 0 || fd.ilineBase == -1 || fd.ipdFirst == ipdFirstNil || fd.cpd == 0) continue;
    if (fd.cbLineOffset < 0 || fd.cbLineOffset > h.cbLine) error(4, "bad cbLineOffset in file table entry");
    if (fd.cbLine < 0 || fd.cbLine > h.cbLine - fd.cbLineOffset) error(4, "bad cbLine in file table entry");
    if (int(fd.ipdFirst) + fd.cpd > h.ipdMax) error(4, "bad cpd in file table entry");
    const unsigned char *old_lines = o->line + fd.cbLineOffset;
    PDR *first = o->pd + fd.ipdFirst;
    new_iline.assign(size_t(fd.cpd), -1);
    new_offset.assign(size_t(fd.cpd), 0);
    unsigned char *const file_start = pbuf;
    long running = 0;
    for (int k = 0; k < fd.cpd; ++k) {
      PDR *pd = first + k;
      if (pd->iline == -1 || pd->lnLow == -1 || pd->lnHigh == -1) continue;
      if (pd->cbLineOffset < 0 || pd->cbLineOffset > fd.cbLine)
        error(4, "bad cbLineOffset in procedure table entry\n");
      const int64_t start = int64_t(pd->adr) - vaddr;
      if (start < 0 || start % 4 != 0 || start / 4 >= ninst) continue;
      const long nl = find_nextpd_iline(&fd, first, pd);
      if (nl == -1) break;
      const long n = nl - pd->iline;
      if (n <= 0 || n > fd.cline) error(4, "bad iline in procedure table entry\n");
      unsigned char *const proc_start = pbuf;
      LineReader in{old_lines + pd->cbLineOffset, old_lines + fd.cbLine, pd->lnLow};
      long prev = pd->lnLow, lines = 0;
      int i = int(start / 4);
      bool hosed = false;
      for (long stored = 0; stored < n && !hosed;) {
        const long count = in.next();
        if (stored + count > n) error(4, "line_count anomaly %d\n", int(n));
        stored += count;
        // The map gives the first word each old instruction became (its
        // inserted words, itself unless deleted, its appended words), so
        // the distance to the next one's counts them all.
        long newcount = 0;
        if (i < ninst) {
          const int last = int(std::min<long>(i + count, ninst));
          const uint32_t to = last < ninst ? text->map[last] : new_end;
          newcount = long((int64_t(to) - int64_t(text->map[i])) / 4);
        }
        i += int(count);
        if (newcount < 0) {
          // Moved out of order: these runs no longer describe the code.
          hosed = true;
          break;
        }
        if (!(count > newcount || newcount - count < MAXINST * (count + 2)))
          error(1,
                "assertion failed: (long)count > newcount || \\012\t\t\tnewcount - (long)count < "
                "MAXINST*(count + 2) at %s line %d\n",
                __FILE_NAME__, __LINE__);
        for (long left = newcount; left > 0;) {
          const long len = std::min<long>(left, 9);
          pbuf = put_run(pbuf, int32_t(in.cur - prev), size_t(len), outbuf, linesz);
          prev = in.cur;
          left -= len;
        }
        lines += newcount;
      }
      if (hosed) {
        warn_once("Linenumbers are hosed\n");
        pbuf = proc_start;
        continue;
      }
      new_iline[size_t(k)] = int32_t(running);
      new_offset[size_t(k)] = int32_t(proc_start - file_start);
      running += lines;
    }
    for (int k = 0; k < fd.cpd; ++k) {
      first[k].iline = new_iline[size_t(k)];
      first[k].cbLineOffset = new_offset[size_t(k)];
    }
    fd.cbLineOffset = int32_t(file_start - outbuf);
    fd.ilineBase = int32_t(total);
    fd.cbLine = int32_t(pbuf - file_start);
    fd.cline = int32_t(running);
    total += running;
  }
  h.cbLine = int32_t(pbuf - outbuf);
  h.ilineMax = int32_t(total);
  return h.cbLine;
}
