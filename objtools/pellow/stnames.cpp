// The symbol-table library's names of storage classes, symbol types and
// languages, reached from a unit of their own: its header and the
// object-reading routines' header each define the symbolic-table state.
#include "platform/symtab.h"

namespace pellow {

const char *sc_name(unsigned sc) { return st_msc_ascii[sc & 31]; }
const char *st_name(unsigned st) { return st_mst_ascii[st & 63]; }
const char *lang_name(unsigned lang) { return st_mlang_ascii[lang & 31]; }

}  // namespace pellow
