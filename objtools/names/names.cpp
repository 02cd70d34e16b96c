// The name tables of MIPS ABI values, one copy for every dumper.
#include "objtools/names.h"

namespace names {

const char *const reloc_type_name[256] = {
    "NONE", "HALF", "WORD", "RELWORD", "JMPADDR", "HIHALF", "LOHALF", "GPREL", "LITERAL",
    "GOTHALF", "PCHALF",
};

const char *const sym_bind_name[16] = {"LOCAL", "GLOBAL", "WEAK"};

const char *const sym_type_name[16] = {"NOTYPE", "OBJECT", "FUNC", "SECTION", "FILE"};

const char *const liblist_flags_name[4] = {"NONE", "EXACT", "IGNOR"};

}  // namespace names
