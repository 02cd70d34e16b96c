// Navigation of an object's symbolic tables: files, procedures, symbols and
// auxiliary entries numbered globally across an object list, the questions
// a debugger or a performance report asks of them, the type walker, and the
// name searches.
//
// Numbers: local symbol k of an object is symbol base + k, external k is
// external base + k; files, procedures and auxiliary entries add the file,
// procedure and type bases.  Symbols, types and procedures a program adds
// at run time have the negative numbers -2, -3, ...
// Routines answer -1 (numbers) or 0 (pointers) for "none" and print
// nothing; a number or index that the tables do not hold is "none".
#pragma once

#include <cstdint>

#include "libobj/obj.h"
#include "libobj/symrec.h"

constexpr long kIndexNil = 0xfffff;  // a 20-bit symbol or type index naming nothing

// ---------------------------------------------------------------- files ----
long symbol_to_file(obj *o, long isym);
long type_to_file(obj *o, long iaux);
long procedure_to_file(obj *o, long ipd);
unsigned char *file_pfd(obj *o, long ifd);
long file_symbol(obj *o, long ifd);
long file_lineindex(obj *o, long ifd);
long file_cline(obj *o, long ifd);
long file_cbLineOffset(obj *o, long ifd);
int file_lang(obj *o, long ifd);
int file_glevel(obj *o, long ifd);
long file_symbol_count(obj *o, long ifd);
long file_type_base(obj *o, long ifd);
long file_string_base(obj *o, long ifd);
const char *file_name(obj *o, long ifd);
using rfd_fn = int (*)(obj *, long file, void *a, void *b, void *c);
int foreach_rfd(obj *o, long ifd, rfd_fn fn, void *a, void *b, void *c);
long address_to_file(obj *o, uint32_t address);

// -------------------------------------------------------------- symbols ----
int symbol_type(obj *o, long isym);
int symbol_class(obj *o, long isym);
long symbol_value(obj *o, long isym);
long symbol_iaux(obj *o, long isym);
long symbol_isym(obj *o, long isym);
long symbol_value_iaux(obj *o, long isym);
long symbol_value_isym(obj *o, long isym);
const char *symbol_name(obj *o, long isym);
long end_symbol(obj *o, long isym);
long procedure_end_symbol(obj *o, long isym);
long symbol_to_outer_scope_symbol(obj *o, long isym);
long real_address_to_symbol(obj *o, uint32_t address);
long address_to_symbol(objList *list, uint32_t address);

// Symbols of the program's own, numbered -2 down to -511.
long newsymbol(const char *name, int type, int sclass, uint32_t type_of, long value);
void modify_user_symbol(long n, int type, int sclass, uint32_t type_of, long value);
long find_user_symbol(const char *name, int exact);  // kIndexNil when none
void user_symbol_free();

// ----------------------------------------------------------- procedures ----
long procedure_symbol(obj *o, long ipd);
unsigned char *procedure_ppd(obj *o, long ipd);
long procedure_address(obj *o, long ipd);
long procedure_iline(obj *o, long ipd);
long procedure_lnLow(obj *o, long ipd);
long procedure_lnHigh(obj *o, long ipd);
long procedure_cbLineOffset(obj *o, long ipd);
long address_to_procedure(obj *o, uint32_t address);
int foreach_obj_procedure(obj *o, int (*fn)(obj *, long ipd, void *), void *arg);
int foreach_procedure(obj *o, long ifd, int (*fn)(obj *, long ipd, void *), void *arg);
long newprocedure(uint32_t address, long isym, long iline, long lnLow, long lnHigh);

// ---------------------------------------------------------------- types ----
// The walk over one type description.  A caller sets `start` (negative for
// a program's own type) and clears the rest; the routines fill it.
struct type_walker {
  long start;
  long iaux;          // the entry read next
  uint32_t ti;        // the current type information word, host form
  int bt;             // its basic type
  int width;          // bit width when the bit-field flag is set, else -1
  long sym;           // symbol of a structure, union, enumeration or typedef
  long index_type;    // index type of a range or array
  long low, high;     // bounds of a range or array
  long elem_width;    // element width of an array
  int tq;             // the qualifier most recently returned
  int nq;             // qualifiers of the current word consumed
  int started;
  long array_end;     // where the entries of the current run of arrays end
  int run_first;      // qualifier position where that run began
};

enum { tqNil = 0, tqPtr = 1, tqProc = 2, tqArray = 3, tqFar = 4, tqVol = 5, tqConst = 6 };
enum { btStruct = 12, btUnion = 13, btEnum = 14, btTypedef = 15, btRange = 16, btSet = 17,
       btIndirect = 20 };

// Entry `entry` of o's auxiliary table in host form; kind 0 type
// information, 1 relative index, other a plain word.  0 when outside.
bool AUX(AUXU *out, obj *o, const unsigned char *entry, int kind);
long get_aux(obj *o, long iaux);   // the plain word, -1 when none
long aux_isym(obj *o, long iaux);  // the word as a symbol of its file
void set_paux(obj *o, type_walker *w, long iaux);
int type_deref(obj *o, type_walker *w);
void set_bt(obj *o, type_walker *w);
long get_rndx(obj *o, type_walker *w, int for_type);
void get_range(obj *o, long iaux, type_walker *w);
int next_tq(obj *o, type_walker *w);
int symbol_check_enum(obj *o, long isym);

// ------------------------------------------------------------- searches ----
long scope_name_search(obj *o, long isym, const char *name, int exact, int want_file);
long file_scope_name_search(obj *o, long ifd, const char *name, int exact, int want_file);
long search_externals(obj *o, const char *name, int exact);
long search_cobol_main(obj *o);
long search_procedures(obj *o, const char *name, int exact);
long search_files(obj *o, const char *name, int keep_suffix, int exact, int base_only);
long find_symbol(obj *o, long isym, const char *name, int exact, int want_file);
int case_strcmp(const char *a, const char *b);
int case_streq(const char *a, const char *b, int exact);
