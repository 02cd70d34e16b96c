// What the code conversion asks about addresses and symbols: the section of
// an input or output address, and the value, class and type of an object's
// external symbols.
#pragma once

#include <cstdint>
#include <string>

#include "conv_records.h"

struct EXTR;
struct obj_file;
struct MEXTR;

// The section of the current object whose input range holds addr (a bss
// section also holds its end address), or none.
conv_section *addr_to_scn(uint32_t addr);
// The code section (text, init or fini) holding an input address.  The
// ELF view places every section of an object at 0, so code and data
// addresses overlap: a code address is looked up among the code alone.
conv_section *addr_to_code_scn(uint32_t addr);
// The same over the output ranges of every object of the dynamic object list.
conv_section *newaddr_to_scn(uint32_t addr);
conv_section *symbol_section(const EXTR &ext);

// The merged symbol behind the current object's external number i.
int32_t symbol_value1(int i);
int symbol_class1(int i);
int symbol_type1(int i);

// Moves the object's procedure descriptors with its converted code: before
// the line numbers (moved clear) the frames grow by the gp slot, after them
// (moved set) descriptors without a local symbol take their new address.
void fix_procs(obj_file *o, int moved);
// The same for the procedures of the object's file f alone: the object
// writer moves each file's descriptors once its local symbols are
// relocated and before they are written.
void fix_file_procs(obj_file *o, int f, int moved);

// Bytes from a defined procedure's entry to its first input instruction, less
// the addend: what a jump to it through R_JMPADDR adds to land past the gp
// prologue.
int32_t prologsz(MEXTR *m, int32_t addend);

// Text symbols: text or init with a type, undefined procedures, and static
// procedures without class.
bool is_instruction_symbol(const EXTR &e);

// Pass 1: the entries of the object's procedures that other objects reach by
// name become targets and procedure starts, address-taken unless hidden (or
// the entry point of a main program).
void process_externals(obj_file *o);

// The procedures an ELF object's .symtab gives, or any other object's
// symbolic tables: each starts a procedure, and the words inside one after
// its start are marked so that the conversion never takes them for a
// procedure of their own, nor a procedure start for part of the one before.
void mark_symbol_procedures(obj_file *o);

// The current object's name for messages ("file" or "archive(member)"), and
// the name of the procedure that holds word i of code section s: its
// symbol, the nearest symbol before it with the distance ("name+0x10"), or
// its address ("at 0x40") when no symbol names it.
std::string conv_object_name();
std::string conv_proc_name(const conv_section *s, int i);
// Ends the link (status 1, no output): the procedure holding word i of s
// cannot be converted.  The message names the object, the procedure, the
// instruction when has_word is set, and the reason when one is given.
[[noreturn]] void conv_refuse(const conv_section *s, int i, const char *reason, bool has_word = false,
                              uint32_t word = 0);

// Local symbols follow the converted code: procedures and statics take their
// new addresses, labels and ends their new offsets from the procedure's start.
// No path of the link calls it.
struct SYMR;
void fix_symbols(int count, SYMR *sym);

// A defined procedure's entry offset within its object's input text (or init)
// section: the addend that prologsz looks its procedure up by.
int32_t symbol_text_offset(MEXTR *m);

// List walk over names: the element when it equals the name, else -1.
struct list_node;
long cmp_name(void *element, void *name, list_node *node);

// A procedure that never saves or names its return address.
inline bool is_leaf(const proc_entry *p) { return p->ra_state == RA_NONE; }
