// The symbols of the inputs that are not global, kept in the .symtab of an
// ELF output: procedures, objects, labels and file names, each with its
// name, type, size and section, its value moved with its section (and with
// its code where the link converts it).  A later link of a relocatable
// output finds its procedures' bounds by them; nm, debuggers and profilers
// name a program's static procedures by them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "libobj/records.h"
#include "libobj/symrec.h"

struct obj_file;
struct OUTBUF;

// One object's kept symbols, noted in pass 1 (the object's own values: its
// section's offset inside the object's section of that kind) and written
// in pass 2.
struct input_locals {
  struct Sym {
    uint32_t name;    // offset in `names`
    uint32_t value, size;
    uint8_t type, other;
    int8_t section;   // COFF section number, 0 for an absolute symbol or a file
  };
  std::vector<Sym> syms;
  std::string names;  // each name followed by its NUL
};

// Whether this link keeps them: an ELF output with its symbols (no -s, no
// -x).
bool keeping_input_locals();
// Pass 1, once the object's externals are merged: the object's symbols that
// are not global, from .symtab for an ELF object (a program leaves out the
// assembler's labels of sections merged by value), from its symbolic
// tables (`sym`, its local symbols as read) for any other, whose global
// procedures also take their sizes there; nothing unless
// keeping_input_locals().
void note_input_locals(obj_file *o, const std::vector<SYMR> &sym);
// Layout (the output's sections made): how many of the noted symbols the
// output holds (those whose section it has) and the bytes of their names.
void count_input_locals(uint32_t *count, uint32_t *name_bytes);
// Layout: where they go, .symtab's entries from `sym` and their names from
// `str`, the first at .strtab offset `first_name`.
void place_input_locals(OUTBUF *sym, OUTBUF *str, uint32_t first_name);
// Pass 2: the object's symbols, after its sections have their places.
void write_input_locals(obj_file *o);
void free_input_locals(obj_file *o);
void reset_input_locals();
