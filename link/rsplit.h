// The sections a relocatable ELF output keeps apart from the rest of their
// kind: the members of the inputs' section groups (COMDAT) that the link
// keeps, and the LSDA tables (.gcc_except_table), each an ELF section of
// its own under its input name, the groups written again as groups.  A
// later link then drops a group's copy as a whole and finds each LSDA table
// where it ends.
//
// The link lays every kind out as one section; the writer cuts it into
// runs at the kept sections' bounds: the kept sections and the stretches
// of the kind between them, each a section header over its bytes.
// Symbols, relocation entries and the addends of local entries follow
// their run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "objfile.h"

struct OUTBUF;

// Whether the output cuts any kind (planned on first use, after the layout
// has given every object its place).
bool rsplit_active();

// The kind `sn` cut into runs: a section header over each (the first of the
// kind at file offset `off`, named `name`, of type `type` and flags
// `flags`), the first one's index returned; -1 when the kind is not cut.
int rsplit_sections(int sn, const char *name, uint32_t type, uint32_t flags, int64_t off);
// The relocation sections of the runs of kind sn, `relname` for the
// stretches, laid from `at` on in the order the entries are written, each
// index added to `relsecs` (the writer links them to .symtab); false when
// the kind is not cut.  Their entries add up to `count`, the kind's.
bool rsplit_rel_sections(int sn, const char *relname, int64_t at, int64_t count, std::vector<int> &relsecs);
// The group sections, made before any of their members (the writer calls
// this before the first section of a kind).
void rsplit_group_headers();

// Section symbols of the runs after the first of each kind: how many, their
// .symtab indexes from `first` on, and their entries.
uint32_t rsplit_number_symbols(uint32_t first);
void rsplit_write_section_symbols(OUTBUF *symtab);

// A symbol of kind sn at offset *value in the kind: its run's section and
// its value there.
void rsplit_symbol(int sn, uint16_t *shndx, uint32_t *value);
// The same for a symbol of storage class sc (text, data, sdata, rdata, init,
// fini, bss, sbss; others are left as they are).
void rsplit_class_symbol(uint32_t sc, uint16_t *shndx, uint32_t *value);
// A local entry's target: the run of kind sn at offset `value`, its offset
// there, and the .symtab index of its section symbol (once the symbols are
// numbered; 0 when the kind is not cut).
uint32_t rsplit_target(int sn, uint32_t value, uint32_t *offset);
// The same before the symbols are numbered: the run (-1 when the kind is
// not cut), and later its section symbol.
int rsplit_run(int sn, uint32_t value, uint32_t *offset);
uint32_t rsplit_run_symbol(int run);

// Object o's relocation entries of its part of kind sn (the part's
// contents, already relocated, at `start` in the kind): written to `buf`
// with their offsets in their run, local entries naming the run their
// target lies in with the addend in the field made relative to it.
void rsplit_write_relocs(OUTBUF *buf, obj_file *o, int sn, unsigned char *contents, int32_t size, int32_t start,
                         const reloc *relocs, int n);

// The groups' contents, at file offset `at`, naming .symtab `symtab`;
// returns the offset after them.
int64_t rsplit_write_groups(int64_t at, int symtab);

void reset_rsplit();
