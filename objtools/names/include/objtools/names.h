// Names of MIPS ABI values shared by the object dumpers: relocation types,
// symbol bindings and types, library-list flags.  An entry without a name
// is null; callers choose what to print for it.
#pragma once

#include <cstdint>

namespace names {

extern const char *const reloc_type_name[256];   // by the low byte of r_info
extern const char *const sym_bind_name[16];      // by st_info >> 4
extern const char *const sym_type_name[16];      // by st_info & 15
extern const char *const liblist_flags_name[4];  // by the flags word

// Bounds-checked look-ups: null for a value outside the table or unnamed.
inline const char *reloc_type(uint32_t t) { return t < 256 ? reloc_type_name[t] : nullptr; }
inline const char *sym_bind(uint32_t b) { return b < 16 ? sym_bind_name[b] : nullptr; }
inline const char *sym_type(uint32_t t) { return t < 16 ? sym_type_name[t] : nullptr; }
inline const char *liblist_flags(uint32_t f) { return f < 4 ? liblist_flags_name[f] : nullptr; }

}  // namespace names
