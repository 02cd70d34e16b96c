// Merging each object's file descriptors into the output's one table (equal
// descriptors of one source file shared), their related-file lists, and the
// dense numbers of the ucode link.
#include "fdmerge.h"

#include <cstring>
#include <vector>

#include "diag.h"
#include "globals.h"
#include "platform/endian.h"
#include "tables.h"

// Gives the file descriptors of each object a number in one output-wide table. merge_fd works on
// cur_obj: it looks a descriptor up among those already entered, enters it if none matches, and
// notes the merged number in the file map. It then translates the related-file lists of the new
// entries through that map. merge_dn reads the same map, so it has to follow merge_fd for an
// object. write_mfi and write_mdn write the finished lists.
OUTBUF *fi_outbuf, *dn_outbuf;

namespace {

// Mergeable descriptors chained by the hash of their base names, each chain
// in index order, so a look-up visits only the candidates of one name.
constexpr uint32_t kBuckets = 4096;
// Links are indexes into the merged table, with -1 ending a chain. The bucket vectors stay empty
// until the first mergeable descriptor is entered.
std::vector<int> bucket_head, bucket_tail, next_same;

uint32_t bucket_of(const char *s) {
  uint32_t h = 2166136261u;
  for (; *s; ++s) h = (h ^ uint8_t(*s)) * 16777619u;
  return h % kBuckets;
}

const char *base_name(const char *name) {
  const char *slash = std::strrchr(name, '/');
  // A name ending in "/" is its own base name.
  return slash && slash[1] ? slash + 1 : name;
}

// Words written through a block, in the byte order `order`.
struct WordWriter {
  WordWriter(OUTBUF *b, int o) : buf(b), order(o) {}
  OUTBUF *buf;
  int order;
  unsigned char block[4096];
  size_t used = 0;
  // The block holds 1024 words exactly, so the equality test cannot step over its end. There is no
  // destructor to write the rest: callers finish with flush.
  void put(int32_t v) {
    plat::wr32(order, block + used, uint32_t(v));
    used += 4;
    if (used == sizeof block) flush();
  }
  void flush() {
    if (used && buf) write_outbuf(buf, block, long(used));
    used = 0;
  }
};

}  // namespace

// The name's offset inside the descriptor's own string block, or -1 without a name. The descriptor
// is identified by its address, so it must be an element of cur_obj's table; a copy is rejected.
// With issBase 100 and the name at ss + 105 the result is 5.
int32_t FDSTR_TO_ISS(const FDR *fdr) {
  obj_file *o = cur_obj;
  if (!o || !o->fdr || fdr < o->fdr || fdr >= o->fdr + o->hdr.ifdMax)
    error(3, "bad pointer to FDSTR_TO_ISS\n");
  const char *name = o->fd_names[fdr - o->fdr];
  if (!name) return -1;
  const char *block = o->ss + fdr->issBase;
  if (name < block || name >= block + fdr->cbSs)
    error(3, "bad rss in file table entry in FDSTR_TO_ISS\n");
  return int32_t(name - block);
}

int lookup_mfd(const FDR &f, const char *name) {
  if (bflag || !f.fMerge || !name) return -1;
  const int32_t len = int32_t(std::strlen(name));
  const char *base = base_name(name);
  if (bucket_head.empty()) return -1;
  for (int k = bucket_head[bucket_of(base)]; k >= 0; k = next_same[size_t(k)]) {
    const MFDR *m = xmfd(k);
    const FDR &g = m->fdr;
    if (!g.fMerge || !m->name) continue;
    // The name's length is taken out of the string size, so one header reached by two paths still
    // matches: 120 bytes with "/usr/include/a.h" (16) and 111 with "inc/a.h" (7) both leave 104.
    if (g.cbSs - m->namelen != f.cbSs - len || g.cline != f.cline || g.csym != f.csym ||
        g.cpd != f.cpd || g.caux != f.caux || g.lang != f.lang || g.copt != f.copt)
      continue;
    if (std::strcmp(m->basename, base) == 0) return k;
  }
  return -1;
}

int enter_mfd(const FDR &f, const char *name) {
  const int k = allo_mfd();
  MFDR *m = xmfd(k);
  m->fdr = f;
  if (name) {
    m->name = save_mssfd(name);
    m->namelen = int32_t(std::strlen(name));
    m->basename = base_name(m->name);
  }
  // Must take the address of f, not of the copy in m, because FDSTR_TO_ISS locates the name by the
  // descriptor's place in the object's table.
  m->fdr.rss = FDSTR_TO_ISS(&f);
  m->written = 0;
  if (f.fMerge && name) {
    if (bucket_head.empty()) {
      bucket_head.assign(kBuckets, -1);
      bucket_tail.assign(kBuckets, -1);
    }
    // Descriptors that cannot be merged use up indexes too, so k may lie well past the end; the
    // gap is filled with -1.
    if (next_same.size() <= size_t(k)) next_same.resize(size_t(k) + 1, -1);
    next_same[size_t(k)] = -1;
    const uint32_t b = bucket_of(m->basename);
    if (bucket_tail[b] < 0)
      bucket_head[b] = k;
    else
      next_same[size_t(bucket_tail[b])] = k;
    bucket_tail[b] = k;
  }
  return k;
}

void merge_fd() {
  obj_file *o = cur_obj;
  const int n = o->hdr.ifdMax;
  const int old = imfdMax;
  const int base = allo_fdmap(n);
  o->fdmap_base = base;
  for (int i = 0; i < n; ++i) {
    int k = lookup_mfd(o->fdr[i], o->fd_names[i]);
    if (k < 0) k = enter_mfd(o->fdr[i], o->fd_names[i]);
    set_fdmap(base + i, k);
  }
  // A second pass, since a list may name a file that comes later in the object. Only entries new
  // with this object are visited; shared ones already had their lists translated.
  for (int k = old; k < imfdMax; ++k) {
    FDR &f = xmfd(k)->fdr;
    // Without a list, file numbers are the object's own, so the whole map becomes the list: three
    // files merged as 5, 2 and 6 give the list 5, 2, 6.
    if (f.crfd == 0) {
      const int first = allo_mfi(n);
      for (int j = 0; j < n; ++j) set_mfi(first + j, get_fdmap(base + j));
      f.crfd = n;
      f.rfdBase = first;
      continue;
    }
    // The related files come from the object's relative-file table: each
    // entry and the file it names must exist.
    if (f.crfd < 0 || f.rfdBase < 0 || f.rfdBase > o->hdr.crfd || f.crfd > o->hdr.crfd - f.rfdBase)
      error(4, "bad rfdBase in file table entry\n");
    const int first = allo_mfi(f.crfd);
    for (int j = 0; j < f.crfd; ++j) {
      const int32_t file = o->rfd[f.rfdBase + j];
      if (file < 0 || file >= n) error(4, "bad rfd in file indirect table\n");
      set_mfi(first + j, get_fdmap(base + file));
    }
    // Replaced only after the loop, which still reads through the object's own base.
    f.rfdBase = first;
  }
}

void write_mfi(int swap) {
  WordWriter w(fi_outbuf, swap ? headersex : hostsex);
  for (int i = 0; i < imfiMax; ++i) w.put(get_mfi(i));
  w.flush();
}

int enter_mdn(int32_t rfd, int32_t index) {
  const int k = allo_mdn();
  MDNR *d = xmdn(k);
  d->rfd = rfd;
  d->index = index;
  return k;
}

void merge_dn() {
  obj_file *o = cur_obj;
  const int n = o->hdr.idnMax;
  const int base = allo_dnmap(n);
  o->dnmap_base = base;
  for (int i = 0; i < n; ++i) {
    const DNR &d = o->dn[i];
    if (d.rfd == kExtIfd) {
      if (d.index < 0 || d.index >= o->hdr.iextMax) error(4, "bad index in dense number");
      MEXTR *m = get_extmap(o->extmap_base + d.index);
      if (!m) {
        set_dnmap(base + i, 0);
        continue;
      }
      // A merged external gets one dense number, made at its first use (-1 until then) and shared
      // by later references. Entries against a file get a new one each time.
      if (m->dn == -1) m->dn = enter_mdn(kExtIfd, mextx(m));
      set_dnmap(base + i, m->dn);
      continue;
    }
    if (d.rfd < 0 || d.rfd >= o->hdr.ifdMax) error(4, "bad rfd in dense number");
    set_dnmap(base + i, enter_mdn(get_fdmap(o->fdmap_base + d.rfd), d.index));
  }
}

void write_mdn() {
  WordWriter w(dn_outbuf, hostsex);
  for (int i = 0; i < imdnMax; ++i) {
    const MDNR *d = xmdn(i);
    w.put(d->rfd);
    w.put(d->index);
  }
  w.flush();
}

void reset_fdmerge() {
  bucket_head.clear();
  bucket_tail.clear();
  next_same.clear();
  fi_outbuf = dn_outbuf = nullptr;
}
