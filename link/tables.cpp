// The segmented tables and string spaces, their eleven instances, the
// undefined-external links and the statistics of the -q report.
#include "tables.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "diag.h"
#include "globals.h"

namespace {
constexpr int kFirstIndex = 400;
constexpr int kChunk = 1024;
}  // namespace

// ------------------------------------------------------------ SegTable ----

SegTable::SegTable(size_t entry_size, int per_segment, bool zeroed, int hash_slots, int *count,
                   const char *oom)
    : esize_(entry_size), per_(per_segment), zeroed_(zeroed), hash_slots_(hash_slots),
      count_(count), oom_(oom) {}

void SegTable::grow_index() {
  int n = nindex_ ? nindex_ * 2 : kFirstIndex;
  auto *p = static_cast<SegDesc *>(std::realloc(index_, size_t(n) * sizeof(SegDesc)));
  if (!p) error(1, "%s", oom_);
  std::memset(p + nindex_, 0, size_t(n - nindex_) * sizeof(SegDesc));
  index_ = p;
  nindex_ = n;
}

void SegTable::fill_segment(SegDesc &d) {
  size_t bytes = size_t(per_) * esize_;
  d.start = static_cast<unsigned char *>(zeroed_ ? std::calloc(1, bytes) : std::malloc(bytes));
  if (!d.start) error(1, "%s", oom_);
  d.end = d.start + bytes;
  d.used = 0;
  if (hash_slots_) {
    d.hash = static_cast<MEXTR **>(std::calloc(size_t(hash_slots_), sizeof(MEXTR *)));
    if (!d.hash) error(1, "Ran out of memory for symbol table\n");
  }
}

void *SegTable::take_one() {
  for (int k = 0;; ++k) {
    if (k == nindex_) grow_index();
    SegDesc &d = index_[k];
    if (!d.start) fill_segment(d);
    if (d.used < per_) {
      void *p = d.start + size_t(d.used) * esize_;
      ++d.used;
      ++*count_;
      return p;
    }
  }
}

SegDesc &SegTable::ensure(int k) {
  while (k >= nindex_) grow_index();
  if (!index_[k].start) fill_segment(index_[k]);
  return index_[k];
}

int SegTable::take_run(int n) {
  int first = *count_;
  int left = n;
  for (int k = 0; left > 0; ++k) {
    if (k == nindex_) grow_index();
    SegDesc &d = index_[k];
    if (!d.start) {
      fill_segment(d);
      if (left >= per_) {
        d.used = per_;
        left -= per_;
        continue;
      }
    }
    int room = per_ - d.used;
    if (room == 0) continue;
    int take = std::min(left, room);
    d.used += take;
    left -= take;
  }
  *count_ += n;
  return first;
}

int SegTable::segment_of(const void *p) const {
  auto *b = static_cast<const unsigned char *>(p);
  for (int k = 0; k < nindex_ && index_[k].start; ++k)
    if (b >= index_[k].start && b < index_[k].end) return k;
  return -1;
}

int SegTable::index_of(const void *p) const {
  int k = segment_of(p);
  if (k < 0) return -1;
  size_t off = size_t(static_cast<const unsigned char *>(p) - index_[k].start);
  if (off % esize_) return -1;
  int i = k * per_ + int(off / esize_);
  return i < *count_ ? i : -1;
}

bool SegTable::remove(void *p) {
  int k = segment_of(p);
  if (k < 0) return false;
  --index_[k].used;
  --*count_;
  std::memset(p, 0, esize_);
  return true;
}

int SegTable::segments_used() const {
  int n = 0;
  while (n < nindex_ && index_[n].start) ++n;
  return n;
}

long SegTable::entries_used() const {
  long n = 0;
  for (int k = 0; k < nindex_; ++k) n += index_[k].used;
  return n;
}

void SegTable::clear() {
  for (int k = 0; k < nindex_; ++k) {
    std::free(index_[k].start);
    std::free(index_[k].hash);
  }
  std::free(index_);
  index_ = nullptr;
  nindex_ = 0;
  *count_ = 0;
}

// --------------------------------------------------------- StringSpace ----

StringSpace::StringSpace(bool store_nul, bool full_flag, const char *oom)
    : nul_(store_nul), full_flag_(full_flag), oom_(oom) {}

char *StringSpace::save(const char *text, size_t length) {
  size_t need = length + (nul_ ? 1 : 0);
  for (int k = 0;; ++k) {
    if (k == nindex_) {
      int n = nindex_ ? nindex_ * 2 : kFirstIndex;
      auto *p = static_cast<Chunk *>(std::realloc(index_, size_t(n) * sizeof(Chunk)));
      if (!p) error(1, "%s", oom_);
      std::memset(p + nindex_, 0, size_t(n - nindex_) * sizeof(Chunk));
      index_ = p;
      nindex_ = n;
    }
    Chunk &c = index_[k];
    if (!c.data) {
      size_t size = std::max<size_t>(kChunk, need);
      c.data = static_cast<char *>(std::malloc(size));
      if (!c.data) error(1, "%s", oom_);
      c.size = int(size);
      c.used = 0;
    }
    if (c.full) continue;
    if (size_t(c.size - c.used) < need) {
      if (full_flag_) c.full = 1;
      continue;
    }
    char *dst = c.data + c.used;
    std::memcpy(dst, text, length);
    if (nul_) dst[length] = '\0';
    c.used += int(need);
    return dst;
  }
}

int StringSpace::chunks_used() const {
  int n = 0;
  while (n < nindex_ && index_[n].data) ++n;
  return n;
}

long StringSpace::bytes_used() const {
  long n = 0;
  for (int k = 0; k < nindex_; ++k) n += index_[k].used;
  return n;
}

void StringSpace::clear() {
  for (int k = 0; k < nindex_; ++k) std::free(index_[k].data);
  std::free(index_);
  index_ = nullptr;
  nindex_ = 0;
}

// ----------------------------------------------------------- instances ----

int iobj_fileMax, imfdMax, imfiMax, ifdmapMax, imextMax, imssExtMax, iextmapMax, imdnMax,
    idnmapMax;

namespace {

SegTable obj_fileseg(sizeof(obj_file), 16, true, 0, &iobj_fileMax,
                     "Ran out of memory for obj_file tables\n");
SegTable mfdseg(sizeof(MFDR), 128, true, 0, &imfdMax, "Ran out of memory for mfd tables\n");
SegTable mfiseg(sizeof(int32_t), 8192, true, 0, &imfiMax, "Ran out of memory for mfi tables\n");
StringSpace mssfdseg(true, false, "Ran out of memory for mssfd tables\n");
SegTable fdmapseg(sizeof(int32_t), 256, true, 0, &ifdmapMax,
                  "Ran out of memory for fdmap tables\n");
SegTable mextseg(sizeof(MEXTR), kMextPerSegment, true, kMextHashSlots, &imextMax,
                 "Ran out of memory for mext tables\n");
StringSpace mssextseg(true, true, "Ran out of memory for mssext tables\n");
SegTable extmapseg(sizeof(MEXTR *), 1024, true, 0, &iextmapMax,
                   "Ran out of memory for extmap tables\n");
SegTable mdnseg(sizeof(MDNR), 1024, false, 0, &imdnMax, "Ran out of memory for mdn tables\n");
SegTable dnmapseg(sizeof(int32_t), 1024, true, 0, &idnmapMax,
                  "Ran out of memory for dnmap tables\n");

int32_t &word(SegTable &t, int i) { return *static_cast<int32_t *>(t.at(i)); }

void stat3(const SegTable &t, const char *head, const char *used, const char *size) {
  std::printf(head, t.segments_used(), t.allocated(), t.per_segment());
  std::printf(used, int(t.entries_used()));
  std::printf(size, int(t.entry_size()));
}

}  // namespace

obj_file *allo_obj_file() { return static_cast<obj_file *>(obj_fileseg.take_one()); }
obj_file *xobj_file(int i) {
  if (!obj_fileseg.valid(i)) error(3, "bad obj_file index in xobj_file()\n");
  return static_cast<obj_file *>(obj_fileseg.at(i));
}
void rm_obj_file(obj_file *p) {
  if (!obj_fileseg.remove(p)) error(3, "bad pointer to rm_obj_file()\n");
}

int allo_mfd() {
  mfdseg.take_one();
  return imfdMax - 1;
}
MFDR *xmfd(int i) {
  if (!mfdseg.valid(i)) error(3, "bad imfd index in xmfd()\n");
  return static_cast<MFDR *>(mfdseg.at(i));
}

int allo_mfi(int n) { return mfiseg.take_run(n); }
void set_mfi(int i, int32_t v) {
  if (!mfiseg.valid(i)) error(3, "bad index in set_mfi()\n");
  word(mfiseg, i) = v;
}
int32_t get_mfi(int i) {
  if (!mfiseg.valid(i)) error(3, "bad index in get_mfi()\n");
  return word(mfiseg, i);
}

char *save_mssfd(const char *s) { return mssfdseg.save(s, std::strlen(s)); }

int allo_fdmap(int n) { return fdmapseg.take_run(n); }
void set_fdmap(int i, int32_t v) {
  if (!fdmapseg.valid(i)) error(3, "bad index in set_fdmap()\n");
  word(fdmapseg, i) = v;
}
int32_t get_fdmap(int i) {
  if (!fdmapseg.valid(i)) error(3, "bad index in get_fdmap()\n");
  return word(fdmapseg, i);
}

MEXTR *allo_mext(int *seg) {
  auto *p = static_cast<MEXTR *>(mextseg.take_one());
  if (seg) *seg = (imextMax - 1) / kMextPerSegment;
  return p;
}
MEXTR **mext_hash(int seg) { return mextseg.desc(seg).hash; }
int mext_segments() { return mextseg.segments_used(); }
MEXTR **mext_segment(int seg, int *used) {
  SegDesc &d = mextseg.ensure(seg);
  *used = d.used;
  return d.hash;
}
MEXTR *xmext(int i) {
  if (!mextseg.valid(i)) error(3, "bad imext index in xmext()\n");
  return static_cast<MEXTR *>(mextseg.at(i));
}
int mextx(const MEXTR *p) {
  int i = mextseg.index_of(p);
  if (i < 0) error(3, "bad pointer to mextx()\n");
  // Relocations of a non-static output name the symbol by its output number.
  return sharable ? p->outnum : i;
}

const StringSpace &mssext_space() { return mssextseg; }
char *save_mssext(const char *s) {
  size_t n = std::strlen(s);
  char *p = mssextseg.save(s, n);
  imssExtMax += int(n + 1);
  return p;
}

int allo_extmap(int n) { return extmapseg.take_run(n); }
void set_extmap(int i, MEXTR *v) {
  if (!extmapseg.valid(i)) error(3, "bad index in set_extmap()\n");
  *static_cast<MEXTR **>(extmapseg.at(i)) = v;
}
MEXTR *get_extmap(int i) {
  if (!extmapseg.valid(i)) error(3, "bad index in get_extmap()\n");
  return *static_cast<MEXTR **>(extmapseg.at(i));
}

int allo_mdn() {
  mdnseg.take_one();
  return imdnMax - 1;
}
MDNR *xmdn(int i) {
  if (!mdnseg.valid(i)) error(3, "bad imdn index in xmdn()\n");
  return static_cast<MDNR *>(mdnseg.at(i));
}

int allo_dnmap(int n) { return dnmapseg.take_run(n); }
void set_dnmap(int i, int32_t v) {
  if (!dnmapseg.valid(i)) error(3, "bad index in set_dnmap()\n");
  word(dnmapseg, i) = v;
}
int32_t get_dnmap(int i) {
  if (!dnmapseg.valid(i)) error(3, "bad index in get_dnmap()\n");
  return word(dnmapseg, i);
}

// ------------------------------------------------------------- extlink ----

extlink used_list{&used_list, &used_list, nullptr};

namespace {
constexpr int kLinkBlock = 64;
extlink free_list{&free_list, &free_list, nullptr};
struct LinkBlock {
  LinkBlock *next;
  extlink nodes[kLinkBlock];
};
LinkBlock *link_blocks;

void unlink_node(extlink *n) {
  n->prev->next = n->next;
  n->next->prev = n->prev;
}
void insert_after(extlink *where, extlink *n) {
  n->prev = where;
  n->next = where->next;
  where->next->prev = n;
  where->next = n;
}
int ring_length(const extlink &head) {
  int n = 0;
  for (const extlink *p = head.next; p != &head; p = p->next) ++n;
  return n;
}
}  // namespace

extlink *add_mextlink(MEXTR *record) {
  if (free_list.next == &free_list) {
    auto *b = static_cast<LinkBlock *>(std::calloc(1, sizeof(LinkBlock)));
    if (!b) error(1, "Ran out of memory for mextlinks\n");
    b->next = link_blocks;
    link_blocks = b;
    for (auto &n : b->nodes) insert_after(&free_list, &n);
  }
  extlink *n = free_list.next;
  unlink_node(n);
  n->data = record;
  insert_after(used_list.prev, n);
  return n;
}

void delete_mextlink(extlink *node) {
  unlink_node(node);
  node->data = nullptr;
  insert_after(&free_list, node);
}

// ---------------------------------------------------------- statistics ----

void stat_obj_file() {
  stat3(obj_fileseg, "Number of obj_fileseg segments used = %d allocated = %d (%d per segment)\n",
        "\tnumber of obj_file entries used = %d\n", "\tsize of obj_file entry = %d\n");
}
void stat_mfd() {
  stat3(mfdseg, "Number of mfdseg segments used = %d allocated = %d (%d per segment)\n",
        "\tnumber of MFDR entries used = %d\n", "\tsize of MFDR = %d\n");
}
void stat_mfi() {
  stat3(mfiseg, "Number of mfiseg segments used = %d allocated = %d (%d per segment)\n",
        "\tnumber of MFIT entries used = %d\n", "\tsize of MFIT = %d\n");
}
void stat_fdmap() {
  stat3(fdmapseg, "Number of fdmapseg segments used = %d allocated = %d (%d per segment)\n",
        "\tnumber of fdmap entries used = %d\n", "\tsize of fdmap entry = %d\n");
}
void stat_extmap() {
  stat3(extmapseg, "Number of extmapseg segments used = %d allocated = %d (%d per segment)\n",
        "\tnumber of extmap entries used = %d\n", "\tsize of extmap entry = %d\n");
}
void stat_mdn() {
  stat3(mdnseg, "Number of mdnseg segments used = %d allocated = %d (%d per segment)\n",
        "\tnumber of mdn entries used = %d\n", "\tsize of mdn = %d\n");
}
void stat_dnmap() {
  stat3(dnmapseg, "Number of dnmapseg segments used = %d allocated = %d (%d per segment)\n",
        "\tnumber of dnmap entries used = %d\n", "\tsize of dnmap entry = %d\n");
}
void stat_mssfd() {
  std::printf("Number of mssfdseg segments used = %d allocated = %d (%d per segment)\n",
              mssfdseg.chunks_used(), mssfdseg.allocated(), kChunk);
  std::printf("\tnumber of mssfd characters used = %d\n", int(mssfdseg.bytes_used()));
}
void stat_mssext() {
  std::printf("Number of mssextseg segments used = %d allocated = %d (%d per segment)\n",
              mssextseg.chunks_used(), mssextseg.allocated(), kChunk);
  std::printf("\tnumber of mssext characters used = %d\n", int(mssextseg.bytes_used()));
}
void stat_mext() {
  std::printf("Number of mextseg segments used = %d allocated = %d\n", mextseg.segments_used(),
              mextseg.allocated());
  std::printf("\t(%d MEXTR entries per segment)\n", kMextPerSegment);
  std::printf("\t(%d hash entries per segment)\n", kMextHashSlots);
  std::printf("\tnumber of MEXTR and hash entries used = %d (each)\n", int(mextseg.entries_used()));
  std::printf("\tsize of MEXTR = %d\n", int(sizeof(MEXTR)));
  std::printf("\tsize of hash entry = %d\n", int(sizeof(MEXTR *)));
}
void stat_extlink() {
  std::printf("Number of extlink entries allocated = %d (%d per segment)\n",
              ring_length(used_list) + ring_length(free_list), kLinkBlock);
  std::printf("\tsize of extlink entry = %d\n", int(sizeof(extlink)));
}

void reset_tables() {
  obj_fileseg.clear();
  mfdseg.clear();
  mfiseg.clear();
  mssfdseg.clear();
  fdmapseg.clear();
  mextseg.clear();
  mssextseg.clear();
  imssExtMax = 0;
  extmapseg.clear();
  mdnseg.clear();
  dnmapseg.clear();
  while (link_blocks) {
    LinkBlock *n = link_blocks->next;
    std::free(link_blocks);
    link_blocks = n;
  }
  used_list.prev = used_list.next = &used_list;
  free_list.prev = free_list.next = &free_list;
}
