// The dynamic object list: objects join it in pass 1 with their GOT records
// and conversion section lists; layout marks their output addresses, runs
// the conversion over them and moves their text by what it added.
#include "dynlist.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "abiflags.h"
#include "conv_dump.h"
#include "diag.h"
#include "dynscn.h"
#include "globals.h"
#include "lists.h"
#include "objfile.h"
#include "pic.h"
#include "telmar.h"

list_node *p_objlist_head;
got_reloc *immed_table;

namespace {

int32_t cum_total;  // text growth of the objects already moved

// The eight sections a conversion looks at: their list, their kind, their
// storage class and the sections whose GOT records come before theirs.
struct ListedSection {
  int list;
  ScnIndex scn;
  int reloc;  // RelocIndex, -1 for the sections without relocations
  ContentIndex contents;
  int type;
  int sc;
  int records_before;  // how many of text, init, fini, rdata, data precede
};
constexpr ListedSection kListed[] = {
    {0, S_RDATA, R_RDATA_I, C_RDATA, 2, scRData, 3},
    {1, S_TEXT, R_TEXT_I, C_TEXT, 1, scText, 0},
    {2, S_INIT, R_INIT_I, C_INIT, 7, scInit, 1},
    {12, S_FINI, R_FINI_I, C_FINI, 12, scFini, 2},
    {3, S_DATA, R_DATA_I, C_DATA, 3, scData, 4},
    {6, S_SDATA, R_SDATA_I, C_SDATA, 4, scSData, 5},
    {7, S_SBSS, -1, C_N, 5, scSBss, 0},
    {8, S_BSS, -1, C_N, 6, scBss, 0},
};

conv_section *record_of(obj_file *o, int type) {
  for (int i = 0; i < 8; ++i)
    if (kListed[i].type == type) return &o->conv_scns[i];
  return nullptr;
}

long prn_obj(void *, void *, list_node *) { return -1; }

}  // namespace

void build_dyn_objlist(uint32_t *got_tbl, got_reloc *got_relocs, int local_count) {
  obj_file *o = cur_obj;
  list_add(&p_objlist_head, o, "object list", 1);
  o->local_got_count = local_count;
  o->local_got_table = got_tbl;
  o->got_relocs = got_relocs;
  o->first_local_got = igotMax - got_page_entries - local_count;
  o->conv_scns = static_cast<conv_section *>(std::calloc(15, sizeof(conv_section)));
  if (!o->conv_scns) error(1, "Ran out of memory.\n");
  // GOT records run text, init, fini, rdata, data, sdata.
  static constexpr RelocIndex kOrder[] = {R_TEXT_I, R_INIT_I, R_FINI_I, R_RDATA_I, R_DATA_I};
  for (int i = 0; i < 8; ++i) {
    const ListedSection &l = kListed[i];
    conv_section &r = o->conv_scns[i];
    if (l.reloc >= 0) {
      r.nrel = o->nreloc[l.reloc];
      r.rel = o->relocs[l.reloc];
      r.raw = o->contents[l.contents];
      for (int k = 0; k < l.records_before; ++k) r.first_rel += o->nreloc[kOrder[k]];
    }
    r.p_scnhdr = o->scn[l.scn];
    r.type = l.type;
    r.extra = 0;
    r.scn_rel = scn_rel[l.sc];
    o->conv_lists[l.list] = nullptr;
    list_add(&o->conv_lists[l.list], &r, "adding section", 1);
  }
}

long mark_p_addr(void *section, void *object, list_node *) {
  auto *r = static_cast<conv_section *>(section);
  auto *o = static_cast<obj_file *>(object);
  uint32_t at;
  switch (r->type) {
    case 1: at = t_base + uint32_t(o->text_start); break;
    case 2: at = rd_base + uint32_t(o->rdata_start); break;
    case 3: at = d_base + uint32_t(o->data_start); break;
    case 4: at = sd_base + uint32_t(o->sdata_start); break;
    case 5: at = sb_base + uint32_t(o->sbss_start); break;
    case 6: at = b_base + uint32_t(o->bss_start); break;
    case 7: at = i_base + uint32_t(o->init_start); break;
    case 12: at = f_base + uint32_t(o->fini_start); break;
    default: return -1;
  }
  // An absent section's header is shared by every object: nothing of it
  // lies in the output, so it keeps its zeros.
  if (r->p_scnhdr && r->p_scnhdr->s_size != 0) r->p_scnhdr->s_paddr = int32_t(at);
  return -1;
}

long mark_addr(void *object, void *, list_node *) {
  auto *o = static_cast<obj_file *>(object);
  for (list_node *l : o->conv_lists) foreach(l, mark_p_addr, o);
  return -1;
}

long pic_(void *object, void *, list_node *) {
  auto *o = static_cast<obj_file *>(object);
  cur_obj = o;
  immed_table = o->got_relocs;
  pic(o);
  if (o->contents[C_TEXT])
    cum_total_extra = total_extra;
  else if (o->contents[C_INIT])
    cum_init_extra = total_init_extra;
  return -1;
}

// The conversion knows standard MIPS I code: MIPS16 and microMIPS code
// has other instructions, lengths and relocations.  Such objects are
// refused before any object is converted.
static long refuse_compressed(void *object, void *, list_node *) {
  const auto *o = static_cast<const obj_file *>(object);
  if (const char *code = compressed_code(o)) {
    std::string name = o->name ? o->name : "";
    if (o->ar_name) name += std::string("(") + o->ar_name + ")";
    error(1, "%s: %s code cannot be converted for a dynamic link (standard MIPS I code only)\n", name.c_str(),
          code);
  }
  return -1;
}

void picie() {
  foreach(p_objlist_head, refuse_compressed, nullptr);
  foreach(p_objlist_head, pic_, nullptr);
  if (!reorginfo) return;
  // With nothing converted there is no increase to speak of; a rescheduler
  // that saved more than the conversion added gives a negative one.
  double grew = origtotal ? 100.0 * (double(totalout) - double(origtotal)) / double(origtotal) : 0.0;
  std::printf("%d original instructions increased to %d (%4.2f %%)\n", int(origtotal), int(totalout), grew);
  if (totalout < totalin)
    std::printf("saved %d inst out of %d due to reorg (%4.2f %%)\n", int(totalin - totalout), int(totalin),
                100.0 * double(totalin - totalout) / double(totalin));
}

long post_pic_(void *object, void *, list_node *) {
  auto *o = static_cast<obj_file *>(object);
  cur_obj = o;
  if (o->contents[C_TEXT]) {
    conv_section *t = record_of(o, 1);
    o->contents[C_TEXT] = t->raw;
    o->text_start += cum_total + num_undef_text_size;
    o->scn[S_TEXT]->s_size += t->extra;
    cum_total += t->extra;
  } else if (o->contents[C_INIT]) {
    conv_section *i = record_of(o, 7);
    o->contents[C_INIT] = i->raw;
    o->scn[S_INIT]->s_size += i->extra;
    cum_init_extra += i->extra;
  }
  return -1;
}

void post_picie() {
  foreach(p_objlist_head, post_pic_, nullptr);
  conv_dump_write();
}

void dump_objlist() { foreach(p_objlist_head, prn_obj, nullptr); }

void reset_dynlist() {
  for (list_node *n = p_objlist_head; n;) {
    list_node *next = n->next;
    // The object's section lists and records go with it.
    if (auto *o = static_cast<obj_file *>(n->element)) {
      release_conv_state(o);
      for (list_node *&l : o->conv_lists)
        while (l) {
          list_node *after = l->next;
          std::free(l);
          l = after;
        }
      std::free(o->conv_scns);
      o->conv_scns = nullptr;
    }
    std::free(n);
    n = next;
  }
  p_objlist_head = nullptr;
  immed_table = nullptr;
  cum_total = 0;
}
