// The layout of the ucode link's output: a relocatable ucode object whose
// one .ucode section holds the merged ucode, followed by the symbolic
// tables.  The headers are laid out and their buffers made here; pass 2
// writes the ucode and the tables behind them.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include "coffhdr.h"
#include "diag.h"
#include "fdmerge.h"
#include "globals.h"
#include "merge.h"
#include "objfile.h"
#include "output.h"
#include "platform/endian.h"
#include "tables.h"
#include "ucode_link.h"
#include "ucquery.h"

namespace {

constexpr size_t kMaxName = 4096;  // a -p name this long or longer is refused

bool is_white(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

void keep_name(const std::string &name) {
  if (MEXTR *m = slookup_mext(name.c_str())) m->flags |= MF_UREF;
}

// The -p file: names separated by white space, each one found among the
// merged externals kept visible outside the ucode.
void read_keep_list(const char *path) {
  const int f = ::open(path, O_RDONLY | O_CLOEXEC);
  if (f < 0) error(1, "Can't open: %s (%s)\n", path, std::strerror(errno));
  std::string name;
  unsigned char block[65536];
  for (;;) {
    ssize_t n = ::read(f, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int e = errno;
      ::close(f);
      error(1, "Can't open: %s (%s)\n", path, std::strerror(e));
    }
    if (n == 0) break;
    for (ssize_t k = 0; k < n; ++k) {
      const unsigned char c = block[k];
      if (is_white(c)) {
        if (!name.empty()) keep_name(name);
        name.clear();
        continue;
      }
      if (name.size() + 1 >= kMaxName) {
        ::close(f);
        error(1, "Symbol name too long in: %s\n", path);
      }
      name.push_back(char(c));
    }
  }
  if (!name.empty()) keep_name(name);
  ::close(f);
}

// What the link makes of a defined external that nothing outside the ucode
// needs: a static of the same kind.
struct Narrowing {
  int sc;
  const char *class_name;
  const char *complaint;
  int new_sc;
};
constexpr Narrowing kNarrowing[] = {
    {scText, "scText", "with non-stProc symbol type", scText},
    {scData, "scData", "with non-stGlobal symbol type", scData},
    {scSData, "scSData", "with non-stGlobal symbol type", scSData},
    {scCommon, "scCommon", "with non-stGlobal symbol type", scBss},
    {scSCommon, "scSCommon", "with non-stGlobal symbol type", scSBss},
};

void narrow(MEXTR *m) {
  SYMR &s = m->ext.asym;
  const Narrowing *n = nullptr;
  for (const Narrowing &x : kNarrowing)
    if (uint32_t(x.sc) == s.sc) n = &x;
  if (!n) return;
  if (s.sc == scText) {
    if (s.st == stProc || s.st == stStaticProc)
      s.st = stStaticProc;
    else if (s.st != stLabel)
      error(9, "symbol: %s storage class %s %s\n", m->name, n->class_name, n->complaint);
  } else if (s.st == stGlobal || s.st == stStatic) {
    s.st = stStatic;
  } else {
    error(9, "symbol: %s storage class %s %s\n", m->name, n->class_name, n->complaint);
  }
  s.sc = uint32_t(n->new_sc);
  m->flags |= MF_HIDDEN;
}

}  // namespace

void ucode_layout() {
  if (!ptab.empty()) read_keep_list(ptab[0]);
  for (int i = 0; i < imextMax; ++i) {
    MEXTR *m = xmext(i);
    SYMR &s = m->ext.asym;
    if ((s.sc == scUndefined || s.sc == scSUndefined) && (m->flags & MF_UARREF)) s.sc = scNil;
    if (!(m->flags & MF_UREF)) narrow(m);
  }
  sflag = 0;
  xflag = 0;
  outmagic = 0x107;
  relocatable = 1;
  headersex = hostsex;

  if (utab[Ubgn].instlength == 0) uini();
  u_size += uopsize(Ubgn) + uopsize(Ustp);
  const int32_t scnptr = int32_t(FILHSZ + SCNHSZ);
  const int32_t symptr = scnptr + u_size;

  HDRR &h = out_hdrr;
  symbolic_counts(h);
  h.magic = 0x7009;
  h.vstamp = int16_t(vstamp);
  h.idnMax = imdnMax;
  hdrr_Offsets(h, symptr + int32_t(HDRR::kSize));

  filehdr &fh = out_filehdr;
  fh = filehdr{};
  fh.f_magic = targetsex == 1 ? 0x182 : 0x180;
  fh.f_nscns = 1;
  fh.f_timdat = Yflag ? 0 : int32_t(std::time(nullptr));
  fh.f_symptr = symptr;
  fh.f_nsyms = int32_t(HDRR::kSize);
  fh.f_opthdr = 0;
  fh.f_flags = 4;

  scnhdr sh{};
  std::memcpy(sh.s_name, ".ucode", 6);
  sh.s_size = u_size;
  sh.s_scnptr = scnptr;
  sh.s_flags = STYP_UCODE;

  mk_outbuf(&u_outbuf, 0);
  mk_outbuf(&line_outbuf, symptr);
  mk_symbolic_outbufs(h, false);
  if (h.idnMax > 0) mk_outbuf(&dn_outbuf, h.cbDnOffset);

  const plat::Codec &c = plat::codec(headersex == 1 ? 1 : 0);
  unsigned char img[HDRR::kSize];
  h.write(img, c);
  write_outbuf(line_outbuf, img, long(HDRR::kSize));
  fh.write(img, c);
  write_outbuf(u_outbuf, img, long(FILHSZ));
  sh.write(img, c);
  write_outbuf(u_outbuf, img, long(SCNHSZ));
}
