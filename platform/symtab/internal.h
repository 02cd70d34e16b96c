// What the symbol-table routines share among their source files.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "platform/symtab.h"

namespace symtab_detail {

// An append-only string table addressed by byte offset.  Bytes never move
// once stored, so a name handed out stays valid while the table lives.
class StrTab {
 public:
  int32_t size() const { return size_; }
  // Replaces the contents by n bytes taken as they are, shared with
  // `owner` (files of a linked object may share one string area).
  void assign(std::shared_ptr<char[]> owner, const char *p, size_t n);
  // Appends s and its NUL; the offset, or -1 when the table is full.
  int32_t add(const char *s);
  // The NUL-terminated string at off, null unless it ends inside the table.
  const char *at(int64_t off) const;
  void append_to(std::vector<unsigned char> &out) const;

 private:
  struct Seg {
    int32_t base;
    int32_t len;
    int32_t cap;  // appends go only into a segment of this table's own
    std::shared_ptr<char[]> owner;
    char *data;
  };
  std::vector<Seg> segs_;
  int32_t size_ = 0;
};

// The current table.
struct Table {
  CHDRR h{};
  std::deque<CFDR> files;
  std::vector<DNR> dn;
  std::vector<EXTR> ext;
  StrTab ssext;
  long cur = -1;            // current file, -1 none
  std::vector<long> stack;  // files that st_filebegin interrupted

  void sync();
  CFDR *file(long ifd) { return ifd >= 0 && ifd < long(files.size()) ? &files[size_t(ifd)] : nullptr; }
};

// The current table, made empty when there is none yet.
Table &tab();
// Makes t the current table; the old one is kept until exit, so that
// names handed out from it stay valid.
void install(std::unique_ptr<Table> t);
// Tables replaced by later reads stay alive while names and records taken
// from them may still be held; a caller that holds none (a fuzzing harness
// between inputs) frees them here.
void drop_retired();

// Loads the tables whose header is at `hdrpos` of an image; offsets count
// from `filebase`.  0, or -1 when something was unsound (what was sound is
// loaded).
long load_image(const unsigned char *img, size_t size, uint64_t hdrpos, int64_t filebase, Table &t);

}  // namespace symtab_detail
