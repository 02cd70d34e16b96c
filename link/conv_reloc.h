// What the code conversion does with an object's relocations: the growth
// estimate the layout reserves, the marking passes before instructions are
// rewritten, the hand-over to the GOT rewrites, and the relocations' move to
// the converted addresses.
#pragma once

#include <cstdint>

#include "conv_records.h"
#include "libobj/records.h"

struct list_node;
struct obj_file;

// The growth estimate in instructions, over the dynamic object list.
extern int relocation_count;
extern obj_file *cur_reloc_obj;

// List walks: an object of the dynamic object list, a section of it.
long count_relocations(void *object, void *arg, list_node *node);
long count_obj_relocations(void *section, void *arg, list_node *node);
// pass 0: every type but R_JMPADDR; pass 1: R_JMPADDR only.
long preprocess_relocations(conv_section *s, int pass);
long process_relocations(conv_section *s);
long post_process_relocations(conv_section *s);

void set_target_info(uint32_t target, bool address_taken, bool is_target, bool is_proc);
void disable_reloc(reloc *r);
void change_to_pcrel(reloc *r);
// Whether a byte offset stays within a 16-bit word offset's reach less margin.
bool offsetinbrange(int64_t offset, int64_t margin);
uint32_t post_load_best_guess_addr(const conv_section *s, const reloc *r);
bool is_no_preempt(const char *name);
bool is_text_ref(const reloc *r);
// A section's relocation count from its header (overflowed counts included).
uint32_t nreloc(const scnhdr *h, const reloc *first);

void reset_conv_reloc();
