// The symbol-table file reader (.T files, as palvin and rumbel load them)
// on arbitrary bytes, then everything loaded walked as rumbel's dump walks
// it, and the look-ups the code generator makes.
#include <cstdio>

#include "harness.h"
#include "platform/symtab.h"
#include "../platform/symtab/internal.h"

namespace {

int run(void *arg) {
  if (st_readbinary(static_cast<const char *>(arg), 'r') != 0) return 1;
  st_dump(stdout, -1);
  for (long idn = 0; idn < 512; ++idn) {
    if (!st_pdn_idn(idn)) break;
    (void)st_str_idn(idn);
    (void)st_fglobal_idn(idn);
    (void)st_psym_idn_offset(idn, 0);
  }
  for (long e = 0; e < st_iextmax() && e < 512; ++e) (void)st_pext_iext(e);
  for (long f = 0; f < st_ifdmax() && f < 64; ++f) {
    (void)st_pcfd_ifd(f);
    (void)st_str_ifd_iss(f, 1);
    (void)st_psym_ifd_isym(f, 0);
    (void)st_paux_ifd_iaux(f, 0);
  }
  std::fflush(stdout);
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz::setup();
  st_setmsgname("rumbel");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string path = fuzz::put_file("input.T", data, size);
  fuzz::guarded(run, const_cast<char *>(path.c_str()));
  // Each input's table replaces the one before; nothing of it is held now.
  symtab_detail::drop_retired();
  return 0;
}
