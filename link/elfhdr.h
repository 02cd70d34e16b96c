// telmar's ELF output: the bytes before the first section, the ELF and
// program headers, the section header table with its name table, the
// register information, the ELF symbols and the relocation entries of a
// relocatable ELF output.
#pragma once

#include <cstdint>
#include <vector>

#include "libobj/records.h"

struct MEXTR;
struct OUTBUF;

// The bytes everything in front of the first section takes, rounded to 16.
int Elf_hdr_size();
// Builds and writes the headers, fixes every output buffer's offset.
void melf_hdr(int first_offset, int num_undefs, int nscns);
// Appends a section header (name: its offset in the name table, 0 for
// none); returns its index.
int new_section(uint32_t name, uint32_t type, uint32_t flags, uint32_t address, uint32_t offset,
                uint32_t size, uint32_t link, uint32_t info, uint32_t alignment,
                uint32_t entry_size);
// The header of section ndx, made by new_section (a writer completes it
// once what it names is numbered).
Elf32_Shdr &section_header(int ndx);
// Appends a name to the section-name table; returns its offset.
uint32_t strtab(const char *name);
// The ELF symbol of one merged external, appended to .symtab.
void write_elfsym(MEXTR *e);
// The ELF symbols of the n merged externals in output order, the local
// ones first.
void write_elfsyms(int n);
int elfsymbol_type(const MEXTR *e);
// Turns the output's COFF relocation entries (host order) into ELF ones.
void Elf_Reloc(const reloc *in, int n, Elf32_Rel *out);
// Writes n COFF entries to a relocation buffer of an ELF output as ELF
// entries in the header byte order.
void write_elf_relocs(OUTBUF *buf, const reloc *in, int n);

// The .symtab indices of the section symbols of a relocatable output, by
// COFF section number (0: none).
extern int elf_section_sym[13];
// .symtab's entries, the null symbol included.
extern uint32_t elf_symbol_count;
// ELF wants the local symbols of .symtab before the others (sh_info names
// the first global): the .symtab index of each merged external, 0 for one
// left out (the section symbol of a section the output does not have).
extern std::vector<uint32_t> elf_symndx;
// Section indices .symtab's entries refer to.
extern int t_ndx, i_ndx, f_ndx, rd_ndx, d_ndx, sd_ndx, sb_ndx, b_ndx, l8_ndx, l4_ndx;
extern OUTBUF *symtab_outbuf;

void reset_elfhdr();
