// Library-private helpers of the symbolic-table navigation.
#pragma once

#include "libobj/symnav.h"

// One symbol, whichever table holds it.
struct NavSym {
  enum Kind { kNone, kLocal, kExternal, kUser } kind = kNone;
  int st = 0, sc = 0;
  long value = 0;
  long index = kIndexNil;  // the 20-bit index field (a user symbol: its type number)
  long ifd = -1;           // local file number, -1 none
  bool cobol_main = false;
  const char *name = nullptr;
  long file_first = 0, file_count = 0, type_base = 0;  // of a local symbol's file
};

bool nav_hdr(obj *o, HDRR &h);
bool nav_fdr(obj *o, const HDRR &h, long k, FDR &f);
bool nav_pdr(obj *o, const HDRR &h, long k, PDR &p);
bool nav_symr(obj *o, const HDRR &h, long k, SYMR &s);
bool nav_extr(obj *o, const HDRR &h, long k, EXTR &e);
bool nav_aux(obj *o, const HDRR &h, long k, int kind, AUXU &a);
const char *nav_local_string(obj *o, const HDRR &h, const FDR &f, long iss);
const char *nav_ext_string(obj *o, const HDRR &h, long iss);
bool nav_symbol(obj *o, long isym, NavSym &s);
long nav_rfd_file(obj *o, const HDRR &h, const FDR &f, long rfd);
long nav_scope_start(obj *o, const NavSym &end);
bool nav_user_symbol(long isym, int &st, int &sc, long &value, long &type, const char *&name);
uint32_t nav_user_type(long itype, long offset);
