// Archive table-of-contents look-up and the link editor's order tests.
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/ldfcn.h"

namespace {

// The table ranhashinit was last given: each name to its slot.  The slots'
// own hashing is not consulted; any name of the table is found.
std::unordered_map<std::string, ranlib> g_table;
const ranlib kAbsent{};

}  // namespace

int ranhashinit(const ranlib *entries, const char *names, long count, size_t names_size) {
  g_table.clear();
  if (count < 0 || (count > 0 && (!entries || !names))) return 1;
  for (long i = 0; i < count; ++i) {
    const ranlib &r = entries[i];
    if (r.ran_off == 0) continue;  // an empty slot
    if (r.ran_strx < 0 || size_t(r.ran_strx) >= names_size) return 1;
    const char *p = names + r.ran_strx;
    const size_t left = names_size - size_t(r.ran_strx);
    size_t n = 0;
    while (n < left && p[n]) ++n;
    if (n == left) return 1;  // the name runs off the string area
    g_table.emplace(std::string(p, n), r);
  }
  return 0;
}

const ranlib *ranlookup(const char *name) {
  if (!name) return &kAbsent;
  auto it = g_table.find(name);
  return it == g_table.end() ? &kAbsent : &it->second;
}

// ---- Order tests -------------------------------------------------------------------

namespace {

// Tables as (offset, bytes); empty tables are passed over.  True when each
// non-empty table starts where the previous one ended.
struct Run {
  bool ok = true;
  bool started = false;
  int64_t next = 0;
  void add(int64_t off, int64_t bytes) {
    if (bytes <= 0) return;
    if (started && off != next) ok = false;
    started = true;
    next = off + bytes;
  }
};

}  // namespace

int ldfsymorder(const HDRR *h, long hdr_offset) {
  if (!h) return 0;
  // Local strings, external strings, file descriptors, relative files and
  // externals (and dense numbers after them) form one run.
  Run a;
  a.add(h->cbSsOffset, h->issMax);
  a.add(h->cbSsExtOffset, h->issExtMax);
  a.add(h->cbFdOffset, int64_t(h->ifdMax) * 72);
  a.add(h->cbRfdOffset, int64_t(h->crfd) * 4);
  a.add(h->cbExtOffset, int64_t(h->iextMax) * 16);
  a.add(h->cbDnOffset, int64_t(h->idnMax) * 8);
  if (!a.ok) return 0;
  if (h->idnMax == 0) {
    // Line numbers, procedures, locals, optimization entries, auxiliaries
    // and local strings form a second run right after the header.
    Run b;
    b.add(hdr_offset, 96);
    b.add(h->cbLineOffset, h->cbLine);
    b.add(h->cbPdOffset, int64_t(h->ipdMax) * 52);
    b.add(h->cbSymOffset, int64_t(h->isymMax) * 12);
    b.add(h->cbOptOffset, int64_t(h->ioptMax) * 12);
    b.add(h->cbAuxOffset, int64_t(h->iauxMax) * 4);
    b.add(h->cbSsOffset, h->issMax);
    if (!b.ok) return 0;
  }
  return 1;
}

long ldfgptorder(const scnhdr *data, const scnhdr *sdata, const scnhdr *sbss, const scnhdr *bss) {
  Run r;
  long total = 0;
  for (const scnhdr *s : {data, sdata, sbss, bss}) {
    if (!s || s->s_nlnno == 0) continue;
    r.add(uint32_t(s->s_lnnoptr), int64_t(s->s_nlnno) * 8);
    total += long(s->s_nlnno) * 8;
  }
  return r.ok ? total : -1;
}

long ldflitorder(const scnhdr *lit8, const scnhdr *lit4) {
  Run r;
  long total = 0;
  for (const scnhdr *s : {lit8, lit4}) {
    if (!s || s->s_size <= 0) continue;
    r.add(uint32_t(s->s_scnptr), s->s_size);
    total += s->s_size;
  }
  return r.ok ? total : -1;
}

int ldfscnorder(const scnhdr *text, const scnhdr *init, const scnhdr *fini, const scnhdr *rdata,
                const scnhdr *xdata, const scnhdr *pdata, const scnhdr *data, const scnhdr *lit8,
                const scnhdr *lit4, const scnhdr *sdata, const scnhdr *lib) {
  Run r;
  for (const scnhdr *s : {text, init, fini, rdata, xdata, pdata, data, lit8, lit4, sdata, lib})
    if (s && s->s_size > 0) r.add(uint32_t(s->s_scnptr), s->s_size);
  // The relocation entries follow the contents directly, in their own order.
  for (const scnhdr *s : {text, init, fini, rdata, xdata, pdata, data, sdata}) {
    if (!s || s->s_nreloc == 0) continue;
    if (s->s_flags & S_NRELOC_OVFL) return 0;
    r.add(uint32_t(s->s_relptr), int64_t(s->s_nreloc) * 8);
  }
  return r.ok ? 1 : 0;
}
