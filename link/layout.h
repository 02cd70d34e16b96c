// The layout between the passes: section sizes and addresses, the gp value,
// the loader-defined symbols, every merged external's final value and the
// undefined-symbol report; the header writer ends it.
#pragma once

#include <cstdint>

#include "objfile.h"
#include "tables.h"

// v rounded up to a multiple of the power of two a.
inline uint32_t round(uint32_t v, uint32_t a) { return (v + a - 1) & ~(a - 1); }
// Section sizes come from the objects: added together they wrap as the
// target's addresses do.
template <class... T>
inline uint32_t size_sum(T... v) {
  return (uint32_t(v) + ...);
}

void layout();
void setldsym(MEXTR *sym, uint32_t value, int sclass);
int32_t find_init_fini(const char *name, MEXTR **proc);
void build_rpss();
void save_rpss(const char *text);
// The runtime procedure string space, chunk by chunk.
const StringSpace &rpss_space();

// Section addresses of static outputs (dynamic ones go to dso_layout).
int do_layout(int hdrsize);
void calc_gp_value();
void check_overlap(int hdrsize);

// The loader-defined symbols the layout looked up (null: absent or not
// looked up in this kind of link).
struct ldsyms {
  MEXTR *_etext, *etext, *_edata, *edata, *_end, *end, *_ftext, *_fdata, *_fpdata,
      *_fpdata_size, *_fbss, *_gp, *_procedure_table, *_procedure_table_size,
      *_procedure_string_table, *_cobol_main, *data_init_table, *_DYNAMIC, *_DYNAMIC_LINK,
      *_BASE_ADDRESS, *_GOT_OFFSET;
};
extern ldsyms ld;

// The -init/-fini bytes of a static output (no dynamic call stub there):
// a call of the procedure through t9 and a return.
void make_static_stub(unsigned char out[64], uint32_t target);

void reset_layout();

// ---- the dynamic part's steps (stand-ins until it arrives) ----
int dso_layout(int hdrsize);
int make_local_data_got();
void make_dsoscn();
void prepic_fix_got();
void add_conflictlist(MEXTR *record);
int non_hidden(const char *name);
// Dynamic-symbol order, code conversion, the second layout and the call
// stubs of a dynamic output.
void dso_second_layout(int hdrsize);
