// pellow, the object dumper: its settings, the listing table, and the
// helpers every listing shares (headings, section choice, output).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/ldfcn.h"

namespace pellow {

// A listing routine: the handle and the display name; 1 when the object
// was listed (or had nothing to list), anything else drops it.
using Printer = int (*)(LDFILE *, const char *);

struct Listing {
  int needs_symtab;
  int selected;
  Printer print;
  const char *letters;
};

constexpr int kListings = 25;
enum : int {
  kA, kF, kO, kH, kS, kR, kL, kZ, kT, kC, kFd, kI, kPd, kRfd, kG, kLib,
  kDyn, kDs, kDr, kDi, kDt, kDc, kDg, kDl, kDh,
};

// Program-wide settings, written by the option parser, read by the
// listings (tbread also turns a lone -t value into the last index).
struct Settings {
  int gflag = 0, vflag = 0, pflag = 0, uflag = 0;
  const char *name = nullptr;
  long dstart = 0, dstop = 0;
  long tstart = 0, tstop = 0;
  const char *zname = nullptr;
  uint16_t zstart = 0, zstop = 0;
  const char *myname = "pellow";
  const char *origname = nullptr;
};
extern Settings g;
extern Listing flag[kListings];
extern const char *const prtitle[kListings];
extern const char *const prvtitle[kListings];
extern const char gtitle[];
void reset_settings();

// ---- options.cpp
int setflags(int count, char **args);
int isnum(const char *text);
void info(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void usage();

// ---- common.cpp
void underline(const char *text);
const char *sect_name(LDFILE *h, unsigned index);
// The section range of the section listings, in 16 bits.
struct Range {
  int first, last;
};
Range section_range(LDFILE *h);
// A section's name as a string (at most 8 characters).
std::string scn_name(const scnhdr &s);
// Whole-name and 8-character comparisons of the -n filter.
bool name_whole(const scnhdr &s);
bool name_8(const scnhdr &s);
// The size of the object the handle reads (its member, for an archive).
long object_size(LDFILE *h);
// Reads `n` bytes at `offset` of the object; false unless all arrived.
bool read_at(LDFILE *h, long offset, void *buf, size_t n);
// Output buffering: listings append here and the buffer goes to standard
// output in large writes.
void out(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void out_raw(const char *p, size_t n);
inline void out_str(const char *s) { out_raw(s, std::char_traits<char>::length(s)); }
// Listing lines built in place and handed to out_raw in one piece (when
// the space is full, or by put): the hot listings use it instead of out's
// format parsing.  Each piece gives the bytes of the printf conversion
// named beside it.
class Line {
 public:
  Line() = default;
  Line(const Line &) = delete;
  Line &operator=(const Line &) = delete;
  ~Line() { put(); }
  Line &str(const char *s) { return raw(s, std::char_traits<char>::length(s)); }  // %s
  Line &ch(char c) {
    if (n_ == sizeof b_) put();
    b_[n_++] = c;
    return *this;
  }
  Line &raw(const char *s, size_t n) {
    if (n > sizeof b_ - n_) return raw_long(s, n);
    std::char_traits<char>::copy(b_ + n_, s, n);
    n_ += n;
    return *this;
  }
  Line &fill(char c, size_t n);
  Line &left(const char *s, int width, int most = -1);  // %-W.Ms (most < 0: %-Ws)
  Line &right(const char *s, int width);                // %Ws
  Line &hex(unsigned long v, int digits = 1);           // %.Dlx
  Line &dec(long v, int width = 0);                     // %Wld
  Line &udec(unsigned long v, int width = 0);           // %Wlu
  void put() {
    if (n_) out_raw(b_, n_);
    n_ = 0;
  }

 private:
  Line &raw_long(const char *s, size_t n);  // more than the space left
  char b_[4096];
  size_t n_ = 0;
};
// A host-order copy of a record the routines give in file order: turned
// back into its image, converted when the object's order differs, decoded.
template <class R>
void to_host(LDFILE *h, R &r, void (*swap)(void *, int)) {
  if (!LDSWAP(h)) return;
  unsigned char img[R::kSize];
  r.write(img, plat::codec(gethostsex()));
  swap(img, gethostsex());
  r.read(img, plat::codec(gethostsex()));
}

// ---- lines.cpp: a source file's name, null when it has none; the name for
// the listings ("<stripped>", "<<bad name>>" when it has none)
const char *file_name(LDFILE *h, const FDR &f);
const char *fd_name(LDFILE *h, const FDR &f);

// ---- the printers
int ahread(LDFILE *, const char *);
int fhread(LDFILE *, const char *);
int ohseek(LDFILE *, const char *);
int shread(LDFILE *, const char *);
int sseek(LDFILE *, const char *);
int rseek(LDFILE *, const char *);
int olseek(LDFILE *, const char *);
int zread(LDFILE *, const char *);
int tbread(LDFILE *, const char *);
int strseek(LDFILE *, const char *);
int fdprint(LDFILE *, const char *);
int symheadprint(LDFILE *, const char *);
int pdprint(LDFILE *, const char *);
int rfdprint(LDFILE *, const char *);
int gtab(LDFILE *, const char *);
int libread(LDFILE *, const char *);
int ar_sym_read(LDFILE *, const char *);
int dynread(LDFILE *, const char *);
int dstrread(LDFILE *, const char *);
int drelread(LDFILE *, const char *);
int drinforead(LDFILE *, const char *);
int dsymread(LDFILE *, const char *);
int dcnflctread(LDFILE *, const char *);
int dgotread(LDFILE *, const char *);
int dliblstread(LDFILE *, const char *);
int dhashread(LDFILE *, const char *);
void dump_strtab(const char *table, size_t size, int reversed);

}  // namespace pellow
