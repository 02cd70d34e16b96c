// What pellow's listings share: headings, ELF section-index names, the
// section range and name filter, and reads at object offsets.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "pellow.h"

namespace pellow {

void out(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::vprintf(fmt, ap);
  va_end(ap);
}

// Straight into standard output's buffer (the messages flush it before
// they write, so listings and messages keep their order); pellow runs in
// one thread and needs no stream lock.
void out_raw(const char *p, size_t n) { fwrite_unlocked(p, 1, n, stdout); }

void underline(const char *text) {
  if (g.uflag) {
    std::string s;
    for (const char *p = text; *p; ++p) {
      s += "_\b";
      s += *p;
    }
    out_raw(s.data(), s.size());
  } else {
    out_str(text);
  }
  out_str(":\n");
}

namespace {

// Names of the processor-specific section indices from 0xff00 on.
const char *const loproc_tab[] = {"ACOMMON", "TEXT", "DATA"};
char buf[16];

}  // namespace

const char *sect_name(LDFILE *h, unsigned index) {
  index &= 0xffff;
  if (index == 0) return "UNDEF";
  if (index == 0xfff1) return "ABS";
  if (index == 0xfff2) return "COMMON";
  if (index >= 0xff00 && index <= 0xff02) return loproc_tab[index - 0xff00];
  filehdr fh;
  scnhdr sh;
  if (index <= 0xfeff && ldfhread(h, &fh) == LD_SUCCESS && index <= fh.f_nscns &&
      ldshread(h, index, &sh) == LD_SUCCESS) {
    std::memcpy(buf, sh.s_name, 8);
    buf[8] = '\0';
    return buf;
  }
  std::snprintf(buf, sizeof buf, "0x%4x", index);
  return buf;
}

Range section_range(LDFILE *h) {
  int first = 1, last = HEADER(h).f_nscns;
  if (g.dstart) first = last = uint16_t(g.dstart);
  if (g.dstop) {
    last = uint16_t(g.dstop);
    if (!g.dstart) first = 1;
  }
  return {first, last};
}

std::string scn_name(const scnhdr &s) { return std::string(s.s_name, strnlen(s.s_name, 8)); }

bool name_whole(const scnhdr &s) { return !g.name || scn_name(s) == g.name; }

bool name_8(const scnhdr &s) { return !g.name || std::strncmp(s.s_name, g.name, 8) == 0; }

long object_size(LDFILE *h) {
  if (ldfseek(h, 0, SEEK_END) != 0) return 0;
  return std::ftell(IOPTR(h)) - OFFSET(h);
}

bool read_at(LDFILE *h, long offset, void *p, size_t n) {
  if (ldfseek(h, offset, SEEK_SET) != 0) return false;
  return n == 0 || ldfread(p, 1, n, h) == n;
}

}  // namespace pellow
