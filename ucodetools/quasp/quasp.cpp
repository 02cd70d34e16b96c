// quasp: merges two text ucode listings of one program into one side-by-side
// listing, pairing the lines of each procedure by their source locations,
// and closes with the number of ucode lines of each file.
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "optab.h"
#include "platform/rt.h"
#include "ucode.h"

namespace quasp {
namespace {

constexpr const char *kUsage = "Usage: quasp ucode_file1 ucode_file2 outfile";
constexpr const char *kInvalidOpcode = "Invalid opcode: ";
constexpr const char *kCountLead = "- - -";
constexpr const char *kCount1 = " OF UCODE LINES IN 1ST UCODE FILE";
constexpr const char *kCount2 = " OF UCODE LINES IN 2ND UCODE FILE";
// What an unknown mnemonic stands for: a line the table can still print.
constexpr Uopcode kUnknownOpcode = Unop;
// A file past its END: both location values at their ceiling.
constexpr int64_t kPastEnd = 0x7fffffff;
constexpr int kLeftWidth = 41;
constexpr int kCutColumn = 40;
constexpr int kLocColumns = 17;  // two 8-column numbers and the blank between

struct Name {
  char text[kIdentnameLen];
  int length = 0;  // 0: the line had no name field
};

// The reading state of one input file.
struct Side {
  rt::Text file;
  Name nam;
  int indent = 0;
  Uopcode opc = Unop;
  int64_t locval = 0;    // 64 bits: a file number above 21474 overflows 32
  int64_t loccount = 0;
  int64_t numline = 0;
  // The input ended where a line was expected: the file counts as having
  // reached its END (inside a procedure) or its STP (outside), and prints
  // nothing more.  Without this an input cut short would be read as
  // endless empty lines.
  bool ended = false;

  // Where the walk outside procedures stops: an ENT or the STP.
  bool at_stop() const { return ended || opc == Uent || opc == Ustp; }
  bool at_end() const { return ended || opc == Uend; }
};

Side side1, side2;
rt::Text list;
char mnem[4];

bool in_name_set(Uopcode o) { return o == Uclab || o == Ulab || o == Uldef; }
bool uncounted(Uopcode o) { return o == Ucomm || o == Uloc || o == Uoptn || o == Uswp || o == Uvreg; }

int mnemtoopc(const char name[4]) {
  int slot = find_slot(name);
  if (slot >= 0) return optab[slot].opc;
  rt::Text &e = rt::err();
  rt::write_string(e, kInvalidOpcode);
  rt::write_string(e, name, 4, 4);
  rt::writeln(e);
  return kUnknownOpcode;
}

bool blank(int c) { return c == ' '; }
// A name or mnemonic also ends at the end of the line or of the file.
bool field_end(int c) { return c < 0 || c == ' ' || c == '\n'; }

void skip_blanks(rt::Text &f) {
  while (blank(rt::peek_char(f))) rt::next_char(f);
}

int64_t getint(rt::Text &f) {
  skip_blanks(f);
  bool neg = false;
  int c = rt::peek_char(f);
  if (c == '-' || c == '+') {
    neg = c == '-';
    rt::next_char(f);
  }
  int64_t v = 0;
  while ((c = rt::peek_char(f)) >= '0' && c <= '9') {
    rt::next_char(f);
    if (v < 100000000000LL) v = v * 10 + (c - '0');  // bounded: no overflow
  }
  return neg ? -v : v;
}

void readnam(rt::Text &f, Name &n) {
  skip_blanks(f);
  std::memset(n.text, ' ', sizeof n.text);
  int len = 0;
  while (len < int(kIdentnameLen) && !field_end(rt::peek_char(f))) n.text[len++] = char(rt::next_char(f));
  if (len == int(kIdentnameLen))
    while (!field_end(rt::peek_char(f))) rt::next_char(f);
  n.length = len;
}

void getop(Side &s) {
  rt::Text &f = s.file;
  if (s.ended || rt::eof(f)) {
    s.ended = true;
    s.locval = s.loccount = kPastEnd;
    return;
  }
  s.indent = 0;
  s.nam.length = 0;
  if (!blank(rt::peek_char(f))) readnam(f, s.nam);
  while (blank(rt::peek_char(f))) {
    rt::next_char(f);
    s.indent++;
  }
  for (char &m : mnem) m = rt::eoln(f) ? ' ' : char(rt::next_char(f));
  s.opc = Uopcode(mnemtoopc(mnem));
  if (s.opc == Uloc) {
    int64_t a = getint(f);
    int64_t b = getint(f);
    s.locval = a * 100000 + b;
    s.loccount++;
  } else if (s.opc == Uend) {
    s.locval = s.loccount = kPastEnd;
  }
}

// Prints the head of the current line (name, indentation, mnemonic, LOC
// numbers) and returns the columns it took.
int print_head(const Side &s) {
  int cols = s.indent + 4;
  if (in_name_set(s.opc) && s.nam.length > 0) {
    rt::write_string(list, s.nam.text, s.nam.length, s.nam.length);
    cols += s.nam.length;
  }
  utabrec utabr;
  getutabrec(s.opc, utabr);
  rt::write_blanks(list, s.indent);
  rt::write_string(list, utabr.opcname, 4, 4);
  if (s.opc == Uloc) {
    int64_t rest = s.locval % 100000;
    rt::write_integer(list, s.locval / 100000, 8);
    rt::write_char(list, ' ');
    rt::write_integer(list, rest < 0 ? -rest : rest, 8);
    cols += kLocColumns;
  }
  return cols;
}

void count_line(Side &s) {
  if (!uncounted(s.opc)) s.numline++;
}

void put_copied(int c) { rt::write_char(list, c == '\t' ? ' ' : char(c)); }

void empty_left() {
  rt::write_blanks(list, kLeftWidth);
  rt::write_char(list, '/');
}

// The left half: 41 columns, cut after 40 copied columns, then "/".
void copyline() {
  Side &s = side1;
  rt::Text &f = s.file;
  if (s.ended) return empty_left();
  int count = print_head(s);
  bool cut = count <= kCutColumn;
  while (!rt::eoln(f) && !(cut && count == kCutColumn)) {
    put_copied(rt::next_char(f));
    count++;
  }
  if (count < kLeftWidth) rt::write_blanks(list, kLeftWidth - count);
  rt::readln(f);
  rt::write_char(list, '/');
  count_line(s);
}

// The right half: the whole line, then the end of the listing line.
void copyline2() {
  Side &s = side2;
  rt::Text &f = s.file;
  if (s.ended) return rt::writeln(list);
  print_head(s);
  while (!rt::eoln(f)) put_copied(rt::next_char(f));
  rt::readln(f);
  rt::writeln(list);
  count_line(s);
}

// Prints the current lines of both files as one listing line; a file that
// has ended contributes an empty half.
void pair_lines() {
  if (!side1.ended) {
    copyline();
    if (!side2.ended) copyline2();
    else rt::writeln(list);
  } else if (!side2.ended) {
    empty_left();
    copyline2();
  }
}

void oneproc() {
  pair_lines();
  side1.locval = side2.locval = 0;
  side1.loccount = side2.loccount = 0;
  getop(side1);
  getop(side2);
  while (!(side1.at_end() && side2.at_end())) {
    if (side1.loccount == side2.loccount) {
      if (side1.locval == side2.locval) {
        copyline();
        getop(side1);
        copyline2();
        getop(side2);
      } else {
        copyline();
        rt::writeln(list);
        getop(side1);
        side1.loccount--;
      }
    } else if (side1.loccount < side2.loccount) {
      copyline();
      rt::writeln(list);
      getop(side1);
    } else {
      empty_left();
      copyline2();
      getop(side2);
    }
  }
  pair_lines();
}

// A folder opens for reading and then reads as an empty file: named as an
// input it is refused the way a file that cannot be opened is.
void open_input(rt::Text &f, const char *padded_name, size_t cap) {
  const std::string name(rt::padded(padded_name, cap));
  struct stat st;
  if (stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", name.c_str(), std::strerror(EISDIR));
    rt::exit(1);
  }
  rt::reset(f, padded_name, cap);
}

void openfiles() {
  openstdout(rt::err());
  if (rt::argc() < 3) {
    rt::write_string(rt::err(), kUsage);
    rt::writeln(rt::err());
    rt::flush(rt::err());
    rt::exit(2);
  }
  static Filename filenam1, filenam2, listname;
  rt::get_arg(1, filenam1, sizeof filenam1);
  rt::get_arg(2, filenam2, sizeof filenam2);
  if (rt::argc() > 3) {
    rt::get_arg(3, listname, sizeof listname);
  } else {
    rt::pad_copy(listname, sizeof listname, "out:");
  }
  open_input(side1.file, filenam1, sizeof filenam1);
  open_input(side2.file, filenam2, sizeof filenam2);
  rt::rewrite(list, listname, sizeof listname);
}

void closing_count(int64_t n, const char *what) {
  rt::write_string(list, kCountLead);
  rt::write_integer(list, n, 12);
  rt::write_string(list, what);
  rt::writeln(list);
}

}  // namespace
}  // namespace quasp

int main(int argc, char **argv) {
  using namespace quasp;
  rt::init_args(argc, argv);
  initialize();
  openfiles();
  uini();
  side1.numline = side2.numline = 0;
  while (!side1.ended && !rt::eof(side1.file)) {
    getop(side1);
    getop(side2);
    while (!side1.at_stop()) {
      copyline();
      getop(side1);
      if (!side2.at_stop()) {
        copyline2();
        getop(side2);
      } else {
        rt::writeln(list);
      }
    }
    while (!side2.at_stop()) {
      empty_left();
      copyline2();
      getop(side2);
    }
    if (!side1.ended && side1.opc == Uent) oneproc();
    else pair_lines();
  }
  closing_count(side1.numline, kCount1);
  closing_count(side2.numline, kCount2);
  rt::close(list);
  rt::exit(0);
}
