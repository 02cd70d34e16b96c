// The link editor's growable tables: an index of fixed-size segments (or of
// string chunks) that doubles when full, so entries never move once made and
// are reached both by address and by a dense global index.
#pragma once

#include <cstddef>
#include <cstdint>

#include "objfile.h"

struct SegDesc {
  unsigned char *start;  // the segment, none until first used
  unsigned char *end;
  int used;              // entries taken in it
  MEXTR **hash;          // the merged externals' table: its hash slots
};

class SegTable {
 public:
  SegTable(size_t entry_size, int per_segment, bool zeroed, int hash_slots, int *count,
           const char *oom);
  SegTable(const SegTable &) = delete;
  SegTable &operator=(const SegTable &) = delete;
  ~SegTable() { clear(); }

  void *take_one();      // one entry (style A); its global index is the old count
  int take_run(int n);   // n entries with consecutive indices (style B); the first
  void *at(int i) const { return index_[i / per_].start + size_t(i % per_) * esize_; }
  bool valid(int i) const { return i >= 0 && i < *count_; }
  int segment_of(const void *p) const;  // -1 outside every segment
  int index_of(const void *p) const;    // global index, -1 outside
  bool remove(void *p);                 // the entry taken last, zeroed
  SegDesc &desc(int k) { return index_[k]; }
  // Segment k, made (with its hash slots) when it does not exist yet.
  SegDesc &ensure(int k);
  int per_segment() const { return per_; }
  int allocated() const { return nindex_; }
  int segments_used() const;
  long entries_used() const;
  size_t entry_size() const { return esize_; }
  void clear();

 private:
  void grow_index();
  void fill_segment(SegDesc &d);

  size_t esize_;
  int per_;
  bool zeroed_;
  int hash_slots_;
  int *count_;
  const char *oom_;
  SegDesc *index_ = nullptr;
  int nindex_ = 0;
};

// A string space: chunks of at least 1024 characters.  With `full_flag` a
// chunk too small for a text is closed at once, so texts stay in the order
// stored; without it a later short text may fill an earlier chunk's rest.
class StringSpace {
 public:
  StringSpace(bool store_nul, bool full_flag, const char *oom);
  StringSpace(const StringSpace &) = delete;
  StringSpace &operator=(const StringSpace &) = delete;
  ~StringSpace() { clear(); }

  char *save(const char *text, size_t length);
  struct Chunk {
    char *data;
    int used;
    int size;
    int full;
  };
  int allocated() const { return nindex_; }
  const Chunk &chunk(int k) const { return index_[k]; }
  int chunks_used() const;
  long bytes_used() const;
  void clear();

 private:
  bool nul_, full_flag_;
  const char *oom_;
  Chunk *index_ = nullptr;
  int nindex_ = 0;
};

// ---- the instances ----
extern int iobj_fileMax, imfdMax, imfiMax, ifdmapMax, imextMax, imssExtMax, iextmapMax, imdnMax,
    idnmapMax;

constexpr int kMextHashSlots = 2048;
constexpr int kMextPerSegment = 1024;

struct MDNR {
  int32_t rfd;
  int32_t index;
};

obj_file *allo_obj_file();
obj_file *xobj_file(int i);
void rm_obj_file(obj_file *p);

int allo_mfd();
MFDR *xmfd(int i);

int allo_mfi(int n);
void set_mfi(int i, int32_t v);
int32_t get_mfi(int i);

char *save_mssfd(const char *s);

int allo_fdmap(int n);
void set_fdmap(int i, int32_t v);
int32_t get_fdmap(int i);

// A fresh merged external in the segment `*seg` receives (the hash look-up
// places it); the segment's hash slots through mext_hash.
MEXTR *allo_mext(int *seg);
MEXTR **mext_hash(int seg);
int mext_segments();
// The hash slots of segment `seg`, the segment made when it is the next one;
// *used receives the records it holds.
MEXTR **mext_segment(int seg, int *used);
MEXTR *xmext(int i);
int mextx(const MEXTR *p);

char *save_mssext(const char *s);
const StringSpace &mssext_space();

int allo_extmap(int n);
void set_extmap(int i, MEXTR *v);
MEXTR *get_extmap(int i);

int allo_mdn();
MDNR *xmdn(int i);

int allo_dnmap(int n);
void set_dnmap(int i, int32_t v);
int32_t get_dnmap(int i);

// The undefined-external list: three-word nodes from a free list.
struct extlink {
  extlink *prev;
  extlink *next;
  MEXTR *data;
};
extern extlink used_list;
extlink *add_mextlink(MEXTR *record);
void delete_mextlink(extlink *node);

void stat_obj_file();
void stat_mfd();
void stat_mfi();
void stat_mssfd();
void stat_fdmap();
void stat_mext();
void stat_mssext();
void stat_extmap();
void stat_extlink();
void stat_mdn();
void stat_dnmap();

void reset_tables();
