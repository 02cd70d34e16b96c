// ELF inputs seen through COFF: relocation entries turned into COFF ones,
// and the long-name table of an archive.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "objfile.h"

struct input_file;

// The COFF local relocation section of each ELF section of object `o`
// (o->scnmap), once.
void elf_map_sections(obj_file *o);
// Converts `count` ELF relocation entries of object `o` (raw, target order)
// into COFF entries in host order.  An entry against a local symbol becomes
// one against its section; its r_reserved, which no COFF entry made here
// uses otherwise, keeps what the symbol's st_other said of its code (see
// local_code_mode); relocation clears it.
void Coff_Reloc(const unsigned char *raw, long count, obj_file *o, reloc *out);
// r_reserved of such an entry: the target's code when the symbol said it
// is MIPS16 or microMIPS, else 0 (standard code, or a section symbol).
constexpr uint32_t kLocalMips16 = 2, kLocalMicroMips = 3;
constexpr uint32_t elf_local_code_mode(uint8_t sto) {
  return sto == STO_MIPS16 ? kLocalMips16 : sto == STO_MICROMIPS ? kLocalMicroMips : 0;
}
// The code (STO_MIPS16 or STO_MICROMIPS) of the local target an entry's
// r_reserved records; -1 when it is not known.
constexpr int local_code_mode(uint32_t reserved) {
  return reserved == kLocalMips16 ? STO_MIPS16 : reserved == kLocalMicroMips ? STO_MICROMIPS : -1;
}
// Pass 1, after the object's externals are merged: the globals it defines
// in MIPS16 or microMIPS code get that code mode (MEXTR::code_mode).
void elf_note_code_modes(obj_file *o);
// The merged external that the global .symtab entry `symndx` of an ELF
// input names (its externals merged), or null.
MEXTR *elf_symbol_external(obj_file *o, uint32_t symndx);
// The .mdebug externals (pass 1) and local symbols (pass 2, o->sym) of an
// ELF object count from their own sections; they take the storage class of
// their section's kind and move to its place inside that kind.
void elf_place_externals(obj_file *o);
void elf_place_locals(obj_file *o);

// A procedure that a relocatable ELF object's .symtab defines (STT_FUNC):
// its code section (R_SN_TEXT, R_SN_INIT or R_SN_FINI), its offset inside
// that section as the COFF view joins the object's sections, its size in
// bytes and its name (inside the object's image).
struct elf_procedure {
  int32_t section;
  uint32_t offset;
  uint32_t size;
  std::string_view name;
};
// The procedures of a relocatable ELF object by its .symtab (with or
// without .mdebug: the procedure symbols of .mdebug are not read before
// pass 2); none for any other input.
std::vector<elf_procedure> elf_procedures(obj_file *o);

// A symbol of a relocatable ELF object's .symtab that is not global and
// names no section: its name (inside the object's image), its type and
// other byte, its size, and where it lies: the COFF section number of its
// section's kind with its offset inside that kind as the view joins the
// object's sections, or section 0 for an absolute symbol and a file's
// name (its value then as .symtab has it).  Symbols of sections the view
// does not place (debugging, the procedure descriptors of .pdr, literal
// pools merged by value) are left out.  `temporary` marks an assembler's
// local label (named "$..." or ".L...") in a section whose contents a
// link may merge by value (gcc's strings and constants): a relocatable
// link keeps it for the relocations that name it, a program has no use
// for it.
struct elf_local {
  std::string_view name;
  uint8_t type, other;
  int32_t section;
  uint32_t value, size;
  bool temporary;
};
std::vector<elf_local> elf_local_symbols(obj_file *o);

// What a relocatable ELF object's .symtab says of one of its externals:
// its size, type, binding and other byte (named clear when .symtab has no
// global symbol of the external's name).
struct elf_attributes {
  uint32_t size;
  uint8_t type, bind, other, named;
};
// The attributes of each of the object's externals (o->ext, matched by
// name to .symtab's global symbols), into `out` (o->hdr.iextMax entries);
// `out` is left empty for an object that is not ELF.
void elf_external_attributes(obj_file *o, std::vector<elf_attributes> &out);

// The long-name table of the archive being read: `size` bytes at the
// file's offset `offset`.
void elf_read_ar_strtab(const input_file &file, long offset, long size);
void elf_free_ar_strtab();
// The long name of a member named "/N", a fresh copy; none otherwise.
char *get_ar_name(const char *name);
