// The global offset table of a dynamic output: what each object's
// relocations need of it (pass 1), the page entries and the slots of the
// local entries (layout), and the words pass 2 writes.
#pragma once

#include <cstdint>

#include "libobj/records.h"

struct obj_file;
struct MEXTR;

// One relocation entry of an object's text, init, fini, rdata, data or
// sdata, as the GOT sees it.
struct got_reloc {
  uint32_t value;      // the address or operand the entry refers to
  int32_t got_offset;  // the slot's byte offset in the GOT; a low half's new bits after fixing
  uint8_t flags;       // GOT_ bits
  uint8_t section;     // the local entry's section number, 0 for an external
  uint32_t spare;
};
enum : uint8_t {
  GOT_EXTERN = 1,
  GOT_DATA_LO = 2,
  GOT_NOSLOT = 4,
  GOT_DATA_HI = 8,
  // An entry the marking passed over (a null entry, a type it leaves alone):
  // it counts as flagged and its value as 0.
  GOT_UNSET = 0x80,
};
constexpr int MAX_GOT_SIZE = 0x2000;

extern int got_rdpage_entries;
// The entries of .rel.dyn (its leading null entry included), and of them
// those for words of code or read-only data.
extern int nrefword;
extern int nrefword_ro;
extern uint32_t refhi[30];

// Pass 1: the object's records and local table (count in *local_count).
uint32_t *alloc_got(obj_file *object, got_reloc **relocs, int *local_count);
// Pass 1: refuses an object whose data alone takes more page entries
// than a GOT has.
void check_got_pages(const obj_file *object);
// Layout: reserves the page entries; returns how many.
int make_local_data_got();
// Layout, before the conversion: every object's local data halves and slots.
void prepic_fix_got();
long fix_local_data_got(void *object, void *arg, struct list_node *node);
// The output address of input address x in section `section` of the object.
uint32_t fixed_immed(uint32_t section, uint32_t x, const obj_file *object);
// Whether the low-half entry rel[j] has no high half of its own: the entry
// before it is no high half of the same symbol.  Compilers let two low
// halves share one lui; the assembler pairs the lui's entry with one of them.
bool lone_lo(const reloc *rel, int j);
// The high half such a low half completes: the lui (its immediate << 16)
// of the same symbol that sets the register the low half adds to (contents:
// the section's words in byte order `order`, at input address scn_addr,
// size bytes).  With the object o, the luis that reach the low half on
// every way the code's flow shows (a lui in the delay slot of a branch to
// it, say) when they agree; otherwise, and without o, the nearest before it
// in the section.  False when none is found.
bool shared_high_half(const reloc *rel, int n, int j, const unsigned char *contents, int32_t scn_addr,
                      int32_t size, int order, uint32_t *hi, const obj_file *o = nullptr);
void put_prevrefhi(uint32_t page, uint32_t section);
uint32_t get_prevrefhi(uint32_t section);
// Layout, after the conversion: the local table's values become output addresses.
long fix_got(void *object, void *arg, struct list_node *node);
// Pass 2: the object's local entries go to the GOT buffer.
long dump_got(void *object, void *arg, struct list_node *node);
// Pass 2: entry 0, the page entries and every object's local entries.
void write_local_got();
// The value of a dynamic symbol's global entry.
uint32_t global_got_value(const MEXTR *e);
// The number of symbols with a global entry.
int got_symbol_count();
// Whether the merged external is text for the conversion.
bool is_instruction_symbol(const MEXTR *e);

void reset_got();
