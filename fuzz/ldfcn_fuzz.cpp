// The classic object routines on arbitrary bytes: every archive member in
// turn, its headers, sections and relocation counts, the symbolic tables,
// symbols with their names and types, procedures and their line numbers.
#include <cstring>

#include "harness.h"
#include "platform/ldfcn.h"

namespace {

// Stores the input as a file, opens it through the classic object routines and throws away what
// they return. run hands one member after another to walk_object, which goes from headers to
// sections to the symbolic tables and gives up where a needed table cannot be read. fuzz::guarded
// brings an exit during the walk back to the harness.
constexpr long kCap = 1024;  // entries visited per table

void walk_object(LDFILE *h) {
  filehdr fh;
  if (ldfhread(h, &fh) != LD_SUCCESS) return;
  aouthdr ah;
  (void)ldohread(h, &ah);
  unsigned char buf[64];
  for (unsigned i = 1; i <= fh.f_nscns && i <= 64; ++i) {
    scnhdr sh;
    if (ldshread(h, i, &sh) != LD_SUCCESS) continue;
    (void)ldnreloc(h, &sh);
    if (ldsseek(h, i) == LD_SUCCESS) (void)ldfread(buf, 1, sizeof buf, h);
    if (ldrseek(h, i) == LD_SUCCESS) (void)ldfread(buf, 1, sizeof buf, h);
  }
  scnhdr named;
  (void)ldnshread(h, ".text", &named);
  (void)ldnsseek(h, ".data");
  (void)ldnrseek(h, ".text");
  if (ldtbseek(h) != LD_SUCCESS) return;
  if (ldreadst(h, -1) != LD_SUCCESS || !SYMTAB(h)) return;
  const HDRR &hdr = SYMTAB(h)->hdr;
  // Local and external symbols share one index range: with isymMax 10 and iextMax 3, i runs from 0
  // to 12.
  long nsym = long(hdr.isymMax) + long(hdr.iextMax);
  static char text[1024];
  for (long i = 0; i < nsym && i < kCap; ++i) {
    SYMR s;
    if (ldtbread(h, i, &s) != LD_SUCCESS) break;
    (void)ldgetname(h, &s);
    (void)ldgetsymstr(h, &s, i, text);
    (void)ld_ifd_symnum(h, i);
  }
  for (long p = 0; p < hdr.ipdMax && p < kCap; ++p) {
    PDR pd;
    if (ldgetpd(h, p, &pd) != LD_SUCCESS) break;
    if (ldlinit(h, pd.isym) == LD_SUCCESS) {
      LINENO ln;
      for (unsigned k = 0; k < 8; ++k) (void)ldlitem(h, unsigned(pd.lnLow) + k, &ln);
    }
  }
  // Runs from -1 through crfd itself, so the index on either side of the table is asked for too.
  for (long r = -1; r <= hdr.crfd && r < kCap; ++r) (void)ldgetrfd(h, r);
}

int run(void *arg) {
  const char *path = static_cast<const char *>(arg);
  LDFILE *h = ldopen(path, nullptr);
  if (!h) return 1;
  if (TYPE(h) == ARTYPE) {
    ARCHDR ar;
    (void)ldarsymread(h, &ar);
  }
  int members = 0;
  // A 0 from ldclose means h now stands at the next archive member, so the same handle is walked
  // again, 64 members at most.
  do {
    ARCHDR ar;
    if (TYPE(h) == ARTYPE) (void)ldahread(h, &ar);
    walk_object(h);
  } while (ldclose(h) == 0 && ++members < 64);
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string path = fuzz::put_file("input.o", data, size);
  fuzz::guarded(run, const_cast<char *>(path.c_str()));
  return 0;
}
