// marlish's passes and the helpers they share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "libobj/obj.h"

// The whole program: options, then the main sequence or the combining
// mode.  Returns the exit status (fatal errors end the run themselves).
int marlish_main(int argc, char **argv);

// The one dynamic relocation type the checker accepts, and the only one
// whose data word binding adjusts.
inline constexpr uint32_t kDynRelType = 8;

// ------------------------------------------------------------ messages ----
// Ends the run with "check: Fatal: " and status 1, first removing output
// files this run created and had not finished.
[[noreturn]] void die(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// `error` with a fixed text that may end in its own line end.
void error_text(const char *text);
// Binds the object library's messages to the "check: " message unit.
void bind_messages();
// The output file is about to be created: when it does not exist yet,
// remember it for die() and for a failed write.
void note_output(const char *output);
void forget_output(const char *output);
// Closes a rewrite copy, which writes it; a failed write is reported and
// sets the exit code.  Returns false when it failed.
bool close_output(obj *n, const char *output);

// ------------------------------------------------------------- checks ----
void check_dynsyms(obj *o);
void check_dynrels(obj *o);

// --------------------------------------------------- dynamic section ----
struct DynSpan {
  unsigned char *p = nullptr;
  size_t slots = 0;  // entries the section has room for
};
DynSpan dyn_span(obj *o);
unsigned char *dyn_entry(obj *o, int32_t tag);  // the first entry with that tag
// Sets the value of the entry with that tag; a missing entry ends the run.
void set_dyn(obj *o, int32_t tag, uint32_t value, const char *tag_name);
const char *name_of(obj *o);  // shared object name, or file name
long lookup_dynsym(obj *o, const char *name);  // index, -1 when none
// The target's byte order for words of section contents.
const plat::Codec &text_codec(const obj *o);

// ---------------------------------------------------- the text end ----
// Room made at the end of a rewrite copy's text segment.
struct TextRoom {
  uint32_t next = 0, end = 0;
};
TextRoom grow_text(obj *n, uint32_t bytes);
uint32_t take_room(TextRoom &r, uint32_t size);
void update_scnhdr(obj *n, const char *name, uint32_t size, uint32_t address);
// Installs a grown dynamic string table at the end of the text.
void install_strtab(obj *n, const std::vector<char> &table, TextRoom &room);
// Moves an ELF section header that described [old_addr, ...) to a table
// placed elsewhere (the COFF form is update_scnhdr).
void move_elf_section(obj *n, const char *name, uint32_t old_addr, uint32_t size, uint32_t address);

// --------------------------------------------------------- changes ----
struct IversionPlan {
  bool in_place = false;
  uint32_t offset = 0;
};
IversionPlan plan_iversion(obj *o, const char *version);
// In place, or the grown table to install (returned, empty when in place).
std::vector<char> apply_iversion(obj *n, const IversionPlan &plan, const char *version);
void forbid_library_replacement(obj *o);

// ---------------------------------------------------------- combining ----
int makesuper(const char *name);
