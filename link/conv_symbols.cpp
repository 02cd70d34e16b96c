// Section and symbol look-ups of the code conversion.
#include "conv_symbols.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "conv_map.h"
#include "diag.h"
#include "dynlist.h"
#include "elfinput.h"
#include "globals.h"
#include "lists.h"
#include "merge.h"
#include "objfile.h"
#include "pass1info.h"
#include "tables.h"

namespace {

constexpr bool FALSE = false;

bool holds(const conv_section *s, uint32_t start, uint32_t addr) {
  uint32_t size = uint32_t(s->p_scnhdr->s_size);
  if (addr - start < size) return true;
  return s->type == R_SN_BSS && addr == start + size;
}

// The first section of the object, in list order, whose range holds addr
// (among the code sections only when `code`).
conv_section *find_in(obj_file *o, uint32_t addr, bool output, bool code = false) {
  for (list_node *l : o->conv_lists)
    for (; l; l = l->next) {
      auto *s = static_cast<conv_section *>(l->element);
      if (!s || !s->p_scnhdr || (code && !is_code_section(s->type))) continue;
      uint32_t start = uint32_t(output ? s->p_scnhdr->s_paddr : s->p_scnhdr->s_vaddr);
      if (holds(s, start, addr)) return s;
    }
  return nullptr;
}

const EXTR &ext_of(int i) { return get_extmap(cur_obj->extmap_base + i)->ext; }

conv_section *code_section_of(obj_file *o, int32_t type) {
  if (!o->conv_scns) return nullptr;
  for (int k = 0; k < 15; ++k) {
    conv_section &s = o->conv_scns[k];
    if (s.p_scnhdr && s.type == type && s.change) return &s;
  }
  return nullptr;
}

// The storage class of the symbols of a code section kind.
int code_class(int32_t type) {
  switch (type) {
    case R_SN_INIT: return scInit;
    case R_SN_FINI: return scFini;
    default: return scText;
  }
}

// The input address at which the procedure holding word i of s starts: the
// conversion's procedure when it has found one, else the word itself.
uint32_t proc_start_of(const conv_section *s, int i) {
  const uint32_t at = uint32_t(s->p_scnhdr->s_vaddr) + 4u * uint32_t(i);
  uint32_t start = at;
  bool found = false;
  if (cur_obj->proc_table)
    for (int k = 0; k < cur_obj->num_procs; ++k) {
      const proc_entry &p = cur_obj->proc_table[k];
      if (p.scn == s && p.old_addr <= at && (!found || p.old_addr > start)) start = p.old_addr, found = true;
    }
  return start;
}

// The procedures the symbolic tables of an object other than ELF name
// (ELF objects name theirs in .symtab): each procedure symbol of a code
// section, with the size the end symbol that closes it gives.  A
// relocatable link keeps the static ones there.
std::vector<elf_procedure> symbolic_procedures(obj_file *o) {
  std::vector<elf_procedure> procs;
  if (o->elf || !o->fdr) return procs;
  const std::vector<SYMR> sym = read_local_symbols(o);
  const int64_t nsym = int64_t(sym.size());
  std::vector<uint32_t> size;
  for (int32_t f = 0; f < o->hdr.ifdMax; ++f) {
    const FDR &fd = o->fdr[f];
    if (fd.isymBase < 0 || fd.csym <= 0 || fd.isymBase >= nsym || fd.csym > nsym - fd.isymBase) continue;
    const SYMR *y = sym.data() + fd.isymBase;
    size.assign(size_t(fd.csym), 0);
    for (int32_t k = 0; k < fd.csym; ++k)
      if (y[k].st == stEnd && y[k].index < uint32_t(fd.csym)) size[y[k].index] = uint32_t(y[k].value);
    for (int32_t k = 0; k < fd.csym; ++k) {
      if (y[k].st != stProc && y[k].st != stStaticProc) continue;
      int32_t sn;
      const scnhdr *h;
      switch (y[k].sc) {
        case scText: sn = R_SN_TEXT, h = o->scn[S_TEXT]; break;
        case scInit: sn = R_SN_INIT, h = o->scn[S_INIT]; break;
        case scFini: sn = R_SN_FINI, h = o->scn[S_FINI]; break;
        default: continue;
      }
      const uint32_t off = uint32_t(y[k].value) - uint32_t(h->s_vaddr);
      if (off < uint32_t(h->s_size)) procs.push_back({sn, off, size[size_t(k)], {}});
    }
  }
  return procs;
}

}  // namespace

void mark_symbol_procedures(obj_file *o) {
  std::vector<elf_procedure> procs = o->elf ? elf_procedures(o) : symbolic_procedures(o);
  for (const elf_procedure &p : procs) {
    conv_section *s = code_section_of(o, p.section);
    if (!s || p.offset % 4) continue;
    const uint32_t n = uint32_t(section_count(s)), k = p.offset / 4;
    if (k >= n) continue;
    change_rec *c = &s->change[k];
    c->sym_proc |= SYM_START;
    set_chg_is_target(c, 1);
    if (!chg_proc_start(c)) {
      set_chg_proc_start(c, 1);
      ++o->num_procs;
    }
    const uint32_t end = uint32_t(std::min<uint64_t>(n, k + (uint64_t(p.size) + 3) / 4));
    for (uint32_t j = k + 1; j < end; ++j) s->change[j].sym_proc |= SYM_INSIDE;
  }
}

std::string conv_object_name() {
  if (!cur_obj || !cur_obj->name) return "";
  std::string name = cur_obj->name;
  if (cur_obj->ar_name) name += std::string("(") + cur_obj->ar_name + ")";
  return name;
}

std::string conv_proc_name(const conv_section *s, int i) {
  const uint32_t vaddr = uint32_t(s->p_scnhdr->s_vaddr);
  const uint32_t start = proc_start_of(s, i);
  // The nearest symbol at or before the start: the object's .symtab
  // procedures, then its externals.
  std::string best;
  uint32_t best_at = 0;
  bool have = false;
  auto consider = [&](uint32_t at, std::string_view name) {
    if (name.empty() || at > start || (have && at <= best_at)) return;
    best.assign(name.data(), name.size());
    best_at = at;
    have = true;
  };
  for (const elf_procedure &p : elf_procedures(cur_obj))
    if (p.section == s->type) consider(vaddr + p.offset, p.name);
  // The externals the object defines in the section (their pass-1 table is
  // gone by now; the merged records keep where each definition lies).
  if (cur_obj->extmap_base >= 0 && (s->type == R_SN_TEXT || s->type == R_SN_INIT))
    for (int k = 0; k < cur_obj->hdr.iextMax; ++k) {
      const MEXTR *m = get_extmap(cur_obj->extmap_base + k);
      if (m && m->defining == cur_obj && m->name && int(m->ext.asym.sc) == code_class(s->type))
        consider(vaddr + uint32_t(m->def_offset), m->name);
    }
  char buf[32];
  if (!have) {
    std::snprintf(buf, sizeof buf, "at 0x%x", unsigned(start - vaddr));
    return buf;
  }
  if (best_at != start) {
    std::snprintf(buf, sizeof buf, "+0x%x", unsigned(start - best_at));
    best += buf;
  }
  return best;
}

void conv_refuse(const conv_section *s, int i, const char *reason, bool has_word, uint32_t word) {
  std::string text = "ABI incompatible stack frame instruction sequence in object " + conv_object_name() +
                     ", procedure " + conv_proc_name(s, i);
  if (has_word) {
    char buf[32];
    std::snprintf(buf, sizeof buf, ", instruction 0x%x", unsigned(word));
    text += buf;
  }
  if (reason && *reason) text += std::string(": ") + reason;
  error(1, "%s\n", text.c_str());
  telmar_exit(1);  // reached only when a test's exit hook returns
}

conv_section *addr_to_scn(uint32_t addr) { return find_in(cur_obj, addr, false); }

conv_section *addr_to_code_scn(uint32_t addr) { return find_in(cur_obj, addr, false, true); }

conv_section *newaddr_to_scn(uint32_t addr) {
  for (list_node *n = p_objlist_head; n; n = n->next)
    if (conv_section *s = find_in(static_cast<obj_file *>(n->element), addr, true)) return s;
  return nullptr;
}

conv_section *symbol_section(const EXTR &ext) { return addr_to_scn(uint32_t(scale_back(ext.asym))); }

int32_t symbol_value1(int i) { return ext_of(i).asym.value; }
int symbol_class1(int i) { return int(ext_of(i).asym.sc); }
int symbol_type1(int i) { return int(ext_of(i).asym.st); }

void fix_file_procs(obj_file *o, int f, int moved) {
  if (!o->pd || !o->fdr || o->hdr.ipdMax <= 0 || f < 0 || f >= o->hdr.ifdMax) return;
  const FDR &fd = o->fdr[f];
  if (fd.ipdFirst == ipdFirstNil) return;
  for (int k = 0; k < fd.cpd; ++k) {
    int at = int(fd.ipdFirst) + k;
    if (at >= o->hdr.ipdMax) break;  // a descriptor past the table is left alone
    PDR &pd = o->pd[at];
    if (pd.isym != -1) {
      int64_t sym = int64_t(fd.isymBase) + pd.isym;
      if (fd.csym > 0 && o->sym && sym >= 0 && sym < o->hdr.isymMax)
        pd.adr = uint32_t(o->sym[sym].value);
    } else if (moved) {
      pd.adr = map_address(pd.adr, find_in(o, pd.adr, false));
    }
    if (!moved && pd.frameoffset != 0) {
      // The converted frame holds the gp slot below the saved registers.
      // Offsets wrap as the target's 32-bit arithmetic does.
      pd.frameoffset = int32_t(uint32_t(pd.frameoffset) + 16u);
      pd.regoffset = int32_t(uint32_t(pd.regoffset) - 16u);
    }
  }
}

void fix_procs(obj_file *o, int moved) {
  if (!o->pd || !o->fdr || o->hdr.ipdMax <= 0) return;
  for (int f = 0; f < o->hdr.ifdMax; ++f) fix_file_procs(o, f, moved);
}

int32_t prologsz(MEXTR *m, int32_t addend) {
  obj_file *saved = cur_obj;
  TELMAR_ASSERT(m->defining);
  cur_obj = m->defining;
  uint32_t base = 0;
  if (m->ext.asym.sc == scText)
    base = uint32_t(cur_obj->scn[S_TEXT]->s_vaddr);
  else if (m->ext.asym.sc == scInit)
    base = uint32_t(cur_obj->scn[S_INIT]->s_vaddr);
  else
    TELMAR_ASSERT(FALSE);
  proc_entry *proc_table = cur_obj->proc_table;
  TELMAR_ASSERT(proc_table);
  const proc_entry *p = addr_to_proc(uint32_t(addend) + base);
  int32_t size = 4 * int32_t(p->prologue_len) - addend;
  cur_obj = saved;
  return size;
}

bool is_instruction_symbol(const EXTR &e) {
  const int sc = int(e.asym.sc), st = int(e.asym.st);
  if (sc == scText || sc == scInit) return st != stNil;
  if (sc == scUndefined) return st == stProc;
  if (sc == scNil) return st == stStaticProc;
  return false;
}

void process_externals(obj_file *o) {
  if (!o) return;
  // The externals name no static procedure; .symtab or the symbolic
  // tables do, with every procedure's size.
  mark_symbol_procedures(o);
  if (!o->ext) return;
  obj_file *saved = cur_obj;
  cur_obj = o;
  for (int i = 0; i < o->hdr.iextMax; ++i) {
    const EXTR &e = o->ext[i];
    const int st = int(e.asym.st);
    if (!is_instruction_symbol(e) || e.asym.sc == scUndefined) continue;
    if (st == stStaticProc && int32_t(e.asym.index) == indexNil) continue;
    // The object's own table holds input addresses.
    const uint32_t addr = uint32_t(e.asym.value);
    conv_section *s = addr_to_code_scn(addr);
    if (!s || !s->change || !is_code_section(s->type)) continue;
    const uint32_t k = (addr - uint32_t(s->p_scnhdr->s_vaddr)) / 4;
    if (k >= uint32_t(section_count(s))) continue;
    change_rec *c = &s->change[k];
    set_chg_is_target(c, 1);
    set_chg_ext_entry(c, 1);
    if ((st == stProc || st == stStaticProc) && !chg_proc_start(c)) {
      set_chg_proc_start(c, 1);
      ++o->num_procs;
    }
    const char *name = o->ext_names ? o->ext_names[i] : nullptr;
    if (linking_main && entrypt && name && entrypt->name && std::strcmp(name, entrypt->name) == 0) continue;
    bool hidden = false;
    for (list_node *l = hide_sym; name && l && !hidden; l = l->next)
      hidden = l->element && cmp_name(l->element, const_cast<char *>(name), l) != -1;
    if (!hidden) set_chg_addr_taken(c, 1);
  }
  cur_obj = saved;
}

// The new address of an old one in the section that holds `within`; the end
// of a code section maps to its new end.
static uint32_t moved_address(uint32_t addr, uint32_t within) {
  conv_section *s = addr_to_scn(within);
  if (s && is_code_section(s->type) && addr == uint32_t(s->p_scnhdr->s_vaddr) + uint32_t(s->p_scnhdr->s_size))
    return map_section_end(s);
  if (s && is_code_section(s->type) &&
      addr - uint32_t(s->p_scnhdr->s_vaddr) > uint32_t(s->p_scnhdr->s_size))
    return addr;
  return map_address(addr, s);
}

void fix_symbols(int count, SYMR *sym) {
  uint32_t old_start = 0, new_start = 0;
  for (int k = 0; k < count; ++k) {
    SYMR &y = sym[k];
    const int st = int(y.st), sc = int(y.sc);
    const bool procedure = st == stProc || st == stStaticProc;
    if (procedure) old_start = uint32_t(y.value);
    if ((procedure || st == stStatic) && sc != scAbs && sc != scCommon)
      y.value = int32_t(moved_address(uint32_t(y.value), uint32_t(y.value)));
    if (procedure) {
      new_start = uint32_t(y.value);
    } else if ((st == stLabel || st == stEnd) && sc == scText) {
      y.value = int32_t(moved_address(old_start + uint32_t(y.value), old_start) - new_start);
    }
  }
}

int32_t symbol_text_offset(MEXTR *m) {
  // The object's own table is gone by relocation time; the merged record
  // kept the definition's input offset.
  return m && m->defining ? m->def_offset : 0;
}

long cmp_name(void *element, void *name, list_node *) {
  if (std::strcmp(static_cast<const char *>(element), static_cast<const char *>(name)) == 0)
    return long(reinterpret_cast<intptr_t>(element));
  return -1;
}
