// The platform's symbol-table routines.  A process has one current table:
// the MIPS symbolic tables (header, files with their symbols, procedures,
// auxiliary and optimization entries, strings, lines and relative file
// indices, then dense numbers, externals and external strings), loaded from
// a symbol-table file or an object, built up through the adding routines,
// and written out at a descriptor's position.
//
// Numbering: files and externals count from 0; a file's symbols, auxiliary
// entries, procedures and lines count from 0 within the file; local string
// indices are byte offsets within the file's strings and external string
// indices within the external strings (offset 0 is the empty name in tables
// started here).  Dense number 0 is never handed out; st_filebegin and
// st_idn_index_fext hand out the next one.
//
// Pointers handed out point into the library's memory and may be changed
// in place; they stay valid until an addition of the same kind (a symbol,
// procedure, ...) to the same table.  Names stay valid until the program
// exits.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "libobj/symrec.h"

namespace symtab_detail {
class StrTab;
}

// One file of the current table.  The counts of *pfd (csym, cline, cpd,
// caux, copt, crfd, cbSs) are kept current; the pointer fields are
// refreshed by every addition.
struct CFDR {
  FDR *pfd;     // the file descriptor
  SYMR *psym;   // csym local symbols
  AUXU *paux;   // caux auxiliary entries
  OPTR *popt;   // copt optimization entries
  LINER *pline; // cline lines, one per instruction word
  RFDT *prfd;   // crfd relative file indices
  PDR *ppd;     // cpd procedure descriptors

  // Storage (the library's).
  FDR fd{};
  std::vector<SYMR> sym;
  std::vector<AUXU> aux;
  std::vector<OPTR> opt;
  std::vector<LINER> line;
  std::vector<RFDT> rfd;
  std::vector<PDR> pd;
  std::unique_ptr<symtab_detail::StrTab> ss;

  CFDR();
  ~CFDR();
  CFDR(const CFDR &) = delete;
  CFDR &operator=(const CFDR &) = delete;
  void sync();
};

// The table as a whole is a CHDRR (symrec.h), shared with the classic
// object-reading routines.

// ---------------------------------------------------------- load / start ----
// Loads a symbol-table file as the current table.  0 on success; -2 when the
// file cannot be opened or read (errno tells why); -1 when its contents are
// not a sound symbol table (the sound part is kept as the current table).
// The mode is 'r' or 'a'; every table can be extended, so both load alike.
long st_readbinary(const char *path, int mode);
// Loads the tables whose header is at the descriptor's position; the
// header's table offsets count from `filebase` in the same file.  `pchdr`
// and `flags` are accepted as callers pass them (null, -1).  0 on success,
// non-zero on failure (the sound part is kept, as for st_readbinary).
long st_readst(int fd, int mode, long filebase, CHDRR *pchdr, long flags);
// Starts an empty current table.
void st_cuinit();

// ---------------------------------------------------------------- files ----
// Begins a file: a new file descriptor with that source name, language,
// merge flag and debugging level, and its file symbol.  Returns the file
// symbol's dense number, -1 for a null name.  The new file becomes the
// current one; st_fileend returns to the one before.  A negative language
// or merge flag takes the program's st_lang or st_merge.
long st_filebegin(const char *name, long lang, long merge, long glevel);
long st_fileend(long idn);
void st_setfd(long ifd);
long st_currentifd();
long st_ifdmax();
long st_iextmax();
CHDRR *st_currentpchdr();
CFDR *st_pcfd_ifd(long ifd);

// ------------------------------------------------------------- additions ----
// Each returns the new entry's index (-1 when there is no current file).
long st_symadd(long iss, long value, long st, long sc, long index);
long st_extadd(long iss, long value, long st, long sc, long index);
long st_pdadd(long isym);
long st_lineadd(long line);
long st_stradd(const char *s);
long st_extstradd(const char *s);
// A new dense number for (current file, index), or (external, index) when
// fext is non-zero.
long st_idn_index_fext(long index, long fext);

// --------------------------------------------------------------- lookups ----
// The value -1 as a name pointer: "no name".
inline char *st_noname() { return reinterpret_cast<char *>(intptr_t(-1)); }
char *st_str_idn(long idn);                 // st_noname() when there is none
char *st_str_ifd_iss(long ifd, long iss);   // null when out of range
char *st_str_extiss(long iss);              // null when out of range
long st_fglobal_idn(long idn);              // 1 for an external
DNR *st_pdn_idn(long idn);
SYMR *st_psym_ifd_isym(long ifd, long isym);
AUXU *st_paux_ifd_iaux(long ifd, long iaux);
EXTR *st_pext_iext(long iext);
// The procedure descriptor whose symbol is isym of file ifd, null when none.
PDR *st_ppd_ifd_isym(long ifd, long isym);
// The local variable or parameter at `offset` in the procedure named by
// the dense number idn, null when none.
SYMR *st_psym_idn_offset(long idn, long offset);

// --------------------------------------------------------------- writing ----
// Writes the symbolic header and every table at the descriptor's position,
// big-endian, with file offsets counted from the start of the file.
// `flags` is accepted as callers pass it.  0 on success, -1 when writing
// failed or the table cannot be represented (too many procedures before a
// file for its 16-bit first-procedure field).
long st_writest(int fd, long flags);
// Creates (truncating) an object file for writing and reading; the
// descriptor or -1.
int st_openobj(const char *name);
long st_sizeofsymhdr();

// ---------------------------------------------------------------- dumping ----
// Mask bits of the table kinds a dump prints (-1: all).
enum : long {
  ST_PEXTS = 0x1, ST_PSYMS = 0x2, ST_PLINES = 0x4, ST_PDNS = 0x10, ST_PRFDS = 0x40,
  ST_PPDS = 0x100, ST_PFDS = 0x200, ST_PAUXS = 0x400,
};
void st_dump(FILE *fp, long mask);               // every file, then the table-wide parts
void st_printfd(FILE *fp, long ifd, long mask);  // one file
void st_setmsgname(const char *name);

// Names by value: storage classes (32), symbol types (64), languages (32).
extern const char *const st_msc_ascii[32];
extern const char *const st_mst_ascii[64];
extern const char *const st_mlang_ascii[32];

// ------------------------------------------------------ program's hooks ----
// Each program may define these; the library's defaults are used
// otherwise.  st_feinit is called whenever a table is started.  The
// library reports its own misuse through st_internal and goes on with a
// safe value when that returns.  Defaults: st_feinit does nothing;
// st_error and st_internal print "<name>: Error: " / "<name>: Internal: "
// and the message on standard error and end the program with status 1;
// st_warning prints "<name>: Warning: " and the message and returns;
// st_printf_2/_3 print the formatted text on standard error.
void st_feinit();
void st_error(const char *fmt, ...);
void st_warning(const char *fmt, ...);
void st_internal(const char *fmt, ...);
void st_printf_2(const char *fmt, ...);
void st_printf_3(const char *fmt, ...);
// The program's language code and merge flag (defaults 0).
extern int st_lang;
extern int st_merge;
