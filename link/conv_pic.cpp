// The driver of the code conversion: the walk over an object's sections,
// pass 1's set-up of each section's conversion state, the phases of one
// object's conversion in their order, and the new places of local text
// addresses for the symbolic tables.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "unwind.h"
#include "abiflags.h"
#include "conv_decode.h"
#include "conv_check.h"
#include "conv_live.h"
#include "conv_map.h"
#include "conv_post.h"
#include "conv_process.h"
#include "diag.h"
#include "dynmsg.h"
#include "globals.h"
#include "lists.h"
#include "objfile.h"
#include "pic.h"
#include "symtab2.h"
#include "telmar.h"

// The relocation phases of the conversion (the relocation unit).
long preprocess_relocations(conv_section *s, int pass);
long process_relocations(conv_section *s);
long post_process_relocations(conv_section *s);

namespace {

long preprocess0(conv_section *s, void *) { return preprocess_relocations(s, 0); }
long preprocess1(conv_section *s, void *) { return preprocess_relocations(s, 1); }
long process_insts(conv_section *s, void *) { return process_instructions(s); }
long keep_t9(conv_section *s, void *) { return keep_t9_across_calls(s); }
long process_rels(conv_section *s, void *) { return process_relocations(s); }
long post_process_insts(conv_section *s, void *) { return post_process_instructions(s); }
long post_process_rels(conv_section *s, void *) { return post_process_relocations(s); }

// The object's contents of a code section take its converted words, which
// the object now owns; the words read from the file go unless they lie in
// a block read in one piece.
void adopt_converted(obj_file *o, ContentIndex k, conv_section *s) {
  if (!s || !s->raw || o->contents[k] == s->raw) return;
  if (o->contents_own[k]) std::free(o->contents[k]);
  o->contents[k] = s->raw;
  o->contents_own[k] = 1;
}

conv_section *record_of(obj_file *o, int type) {
  for (list_node *l : o->conv_lists)
    for (; l; l = l->next) {
      auto *s = static_cast<conv_section *>(l->element);
      if (s && s->type == type) return s;
    }
  return nullptr;
}

// The conversion fills load delays the MIPS I way and knows the MIPS I
// instruction set: later ISAs use a load's result in the next instruction
// and have instructions (branch-likely, conditional moves, ...) whose
// registers and delay slots it would misjudge.  Their code is refused
// before anything is converted.
void refuse_later_isa(const obj_file *o) {
  bool code = false;
  for (int i = 0; i < 15; ++i) {
    const conv_section &s = o->conv_scns[i];
    if (s.p_scnhdr && is_code_section(s.type) && s.p_scnhdr->s_size >= 4) code = true;
  }
  if (!code) return;
  const Elf_MIPS_ABIFlags_v0 f = input_abiflags(o);
  if (f.isa_level <= 1) return;
  char isa[32];
  if (f.isa_rev > 1)
    std::snprintf(isa, sizeof isa, "MIPS%ur%u", unsigned(f.isa_level), unsigned(f.isa_rev));
  else
    std::snprintf(isa, sizeof isa, "MIPS%u", unsigned(f.isa_level));
  std::string name = o->name ? o->name : "";
  if (o->ar_name) name += std::string("(") + o->ar_name + ")";
  error(1, "%s: %s code cannot be converted for a dynamic link (MIPS I code only: -march=mips1)\n",
        name.c_str(), isa);
}

}  // namespace

long telmar_foreach_section(section_fn fn, obj_file *o, void *arg) {
  for (list_node *l : o->conv_lists)
    for (; l; l = l->next) {
      long r = fn(static_cast<conv_section *>(l->element), arg);
      if (r != -1) return r;
    }
  return -1;
}

long initialize_change(conv_section *s, void *) {
  if (s && s->p_scnhdr && !s->change && !s->has_rel) setup_conv_section(s);
  return -1;
}

void pic(obj_file *o) {
  cur_obj = o;
  if (!o || !o->conv_scns) return;
  conv_order = o->target_order;
  refuse_later_isa(o);
  // A code section with words but no contents read has nothing to convert.
  for (int i = 0; i < 15; ++i) {
    conv_section &s = o->conv_scns[i];
    if (s.p_scnhdr && is_code_section(s.type) && !s.change) setup_conv_section(&s);
    TELMAR_ASSERT(!(s.p_scnhdr && is_code_section(s.type) && s.p_scnhdr->s_size >= 4 && !s.raw));
  }
  // Words past MIPS I that the phases cannot take are refused before any of
  // them runs, and the branch-likely words are marked for their rewrite.
  conv_interlocked = 0;
  for (int i = 0; i < 15; ++i)
    if (screen_words(&o->conv_scns[i])) conv_interlocked = 1;
  // The code's own damage (branches and relocations that name no place of
  // it) is refused before any phase reads it.
  check_code(o);
  // Each phase is done for every section before the next begins.
  if (pic_verbose) Info("verbose: preprocessing relocation information\n");
  telmar_foreach_section(preprocess0, o, nullptr);
  telmar_foreach_section(preprocess1, o, nullptr);
  start_proc_table(o);
  reset_process();
  reset_liveness();
  if (pic_verbose) Info("verbose: processing instructions\n");
  telmar_foreach_section(process_insts, o, nullptr);
  telmar_foreach_section(keep_t9, o, nullptr);
  if (pic_verbose) Info("verbose: processing relocation information\n");
  telmar_foreach_section(process_rels, o, nullptr);
  telmar_foreach_section(unwind_reload_gp, o, nullptr);
  if (pic_verbose) Info("verbose: post-processing instructions\n");
  telmar_foreach_section(post_process_insts, o, nullptr);
  if (pic_verbose) Info("verbose: post-processing relocations\n");
  telmar_foreach_section(post_process_rels, o, nullptr);
  // proc stays valid only while this object's table lives.
  proc = nullptr;
  reset_liveness();

  adopt_converted(o, C_TEXT, record_of(o, R_SN_TEXT));
  adopt_converted(o, C_INIT, record_of(o, R_SN_INIT));
  adopt_converted(o, C_FINI, record_of(o, R_SN_FINI));
}

uint32_t map_text_address(obj_file *o, uint32_t address) {
  const scnhdr *h = o->scn[S_TEXT];
  const uint32_t vaddr = uint32_t(h->s_vaddr), size = uint32_t(h->s_size);
  const conv_section *t = o->conv_scns ? record_of(o, R_SN_TEXT) : nullptr;
  // The text's size has grown by now: the input words are those the map has.
  if (t && t->map && t->change) {
    const uint32_t in = size - uint32_t(t->extra);
    // The section's end address is the converted text's end.
    if (address == vaddr + in) return address + uint32_t(t->extra) + uint32_t(o->text_start) - vaddr;
    if (address - vaddr < in) return map_address(address, t) - uint32_t(t->cum_extra) + uint32_t(o->text_start) - vaddr;
  }
  return address + uint32_t(o->text_start) - vaddr;
}

uint32_t map_text_size(obj_file *o, uint32_t address, uint32_t size) {
  const conv_section *t = o->conv_scns ? record_of(o, R_SN_TEXT) : nullptr;
  return t && t->map && t->change ? map_code_size(t, address, size) : size;
}
