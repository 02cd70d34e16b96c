// ELF relocatable inputs for a link editor that works on COFF records:
// relocation entries become COFF entries against sections or externals,
// and archive members named by offset get their long names.
#include "elfinput.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "diag.h"
#include "globals.h"
#include "inputfile.h"
#include "libobj/obj.h"
#include "merge.h"
#include "platform/ldfcn.h"
#include "tables.h"

namespace {

char *ar_strtab;
long ar_strtab_size;

// The input's .symtab and its string table, checked against the image.
struct SymTab {
  const unsigned char *base = nullptr;
  uint32_t count = 0;
  const char *str = nullptr;
  uint32_t strsize = 0;
};

SymTab find_symtab(obj *e) {
  SymTab t;
  const plat::Codec &c = obj_codec(e);
  int n = obj_nsections(e);
  for (int k = 0; k < n; ++k) {
    Elf32_Shdr sh;
    sh.read(e->o_psecthdr + size_t(k) * SHDRSZ, c);
    if (sh.sh_type != SHT_SYMTAB) continue;
    if (sh.sh_offset > e->o_size || sh.sh_size > e->o_size - sh.sh_offset)
      error(4, "bad symbol table\n");
    t.base = e->o_praw + sh.sh_offset;
    t.count = sh.sh_size / 16;
    if (sh.sh_link > 0 && n > 0 && sh.sh_link < uint32_t(n)) {
      Elf32_Shdr st;
      st.read(e->o_psecthdr + size_t(sh.sh_link) * SHDRSZ, c);
      if (st.sh_offset > e->o_size || st.sh_size > e->o_size - st.sh_offset)
        error(4, "bad symbol table\n");
      t.str = reinterpret_cast<const char *>(e->o_praw + st.sh_offset);
      t.strsize = st.sh_size;
    }
    break;
  }
  return t;
}

// Relocation counts the object's externals (its .mdebug table, in the
// order pass 1 merged them), while an ELF entry names a .symtab index: GNU
// tools order the two differently.  Each global .symtab entry is matched by
// name once per object; -1 marks one without an external.
void build_extidx(obj_file *o, const SymTab &t, const plat::Codec &c) {
  o->extidx = static_cast<int32_t *>(std::malloc(size_t(t.count ? t.count : 1) * sizeof(int32_t)));
  if (!o->extidx) error(1, "ran out of memory\n");
  o->nextidx = t.count;
  for (uint32_t k = 0; k < t.count; ++k) o->extidx[k] = -1;
  const int32_t n = o->extmap_base >= 0 ? o->hdr.iextMax : 0;
  if (n <= 0) return;
  // The externals' names sorted once, then each global looked up.
  std::vector<std::pair<std::string_view, int32_t>> names;
  names.reserve(size_t(n));
  for (int32_t j = 0; j < n; ++j) {
    const MEXTR *m = get_extmap(o->extmap_base + j);
    if (m && m->name) names.emplace_back(std::string_view(m->name), j);
  }
  // Equal names keep their table order: the first external of a name wins.
  std::stable_sort(names.begin(), names.end(),
                   [](const auto &a, const auto &b) { return a.first < b.first; });
  for (uint32_t k = 0; k < t.count; ++k) {
    Elf32_Sym sym;
    sym.read(t.base + size_t(k) * 16, c);
    if (ELF32_ST_BIND(sym.st_info) == STB_LOCAL || !t.str || sym.st_name >= t.strsize) continue;
    const char *s = t.str + sym.st_name;
    const void *end = std::memchr(s, '\0', t.strsize - sym.st_name);
    if (!end) continue;
    std::string_view name(s, size_t(static_cast<const char *>(end) - s));
    auto it = std::lower_bound(names.begin(), names.end(), name,
                               [](const auto &a, std::string_view b) { return a.first < b; });
    if (it != names.end() && it->first == name) o->extidx[k] = it->second;
  }
}

// Names of the MIPS ABI relocation types, for the message that refuses one.
constexpr const char *kElfTypeNames[] = {
    "R_MIPS_NONE",        "R_MIPS_16",          "R_MIPS_32",          "R_MIPS_REL32",
    "R_MIPS_26",          "R_MIPS_HI16",        "R_MIPS_LO16",        "R_MIPS_GPREL16",
    "R_MIPS_LITERAL",     "R_MIPS_GOT16",       "R_MIPS_PC16",        "R_MIPS_CALL16",
    "R_MIPS_GPREL32",     nullptr,              nullptr,              nullptr,
    "R_MIPS_SHIFT5",      "R_MIPS_SHIFT6",      "R_MIPS_64",          "R_MIPS_GOT_DISP",
    "R_MIPS_GOT_PAGE",    "R_MIPS_GOT_OFST",    "R_MIPS_GOT_HI16",    "R_MIPS_GOT_LO16",
    "R_MIPS_SUB",         "R_MIPS_INSERT_A",    "R_MIPS_INSERT_B",    "R_MIPS_DELETE",
    "R_MIPS_HIGHER",      "R_MIPS_HIGHEST",     "R_MIPS_CALL_HI16",   "R_MIPS_CALL_LO16",
    "R_MIPS_SCN_DISP",    "R_MIPS_REL16",       "R_MIPS_ADD_IMMEDIATE", "R_MIPS_PJUMP",
    "R_MIPS_RELGOT",      "R_MIPS_JALR",        "R_MIPS_TLS_DTPMOD32", "R_MIPS_TLS_DTPREL32",
    "R_MIPS_TLS_DTPMOD64", "R_MIPS_TLS_DTPREL64", "R_MIPS_TLS_GD",    "R_MIPS_TLS_LDM",
    "R_MIPS_TLS_DTPREL_HI16", "R_MIPS_TLS_DTPREL_LO16", "R_MIPS_TLS_GOTTPREL",
    "R_MIPS_TLS_TPREL32", "R_MIPS_TLS_TPREL64", "R_MIPS_TLS_TPREL_HI16", "R_MIPS_TLS_TPREL_LO16",
};
constexpr uint32_t kMipsJalr = 37;  // a hint that the call through a register goes to the symbol
// The relocation types of MIPS16 and microMIPS code, from their first number.
constexpr uint32_t kMips16First = 100;
constexpr const char *kMips16TypeNames[] = {
    "R_MIPS16_26",          "R_MIPS16_GPREL",           "R_MIPS16_GOT16",
    "R_MIPS16_CALL16",      "R_MIPS16_HI16",            "R_MIPS16_LO16",
    "R_MIPS16_TLS_GD",      "R_MIPS16_TLS_LDM",         "R_MIPS16_TLS_DTPREL_HI16",
    "R_MIPS16_TLS_DTPREL_LO16", "R_MIPS16_TLS_GOTTPREL", "R_MIPS16_TLS_TPREL_HI16",
    "R_MIPS16_TLS_TPREL_LO16", "R_MIPS16_PC16_S1",
};
constexpr uint32_t kMicroMipsFirst = 133;
constexpr const char *kMicroMipsTypeNames[] = {
    "R_MICROMIPS_26_S1",    "R_MICROMIPS_HI16",         "R_MICROMIPS_LO16",
    "R_MICROMIPS_GPREL16",  "R_MICROMIPS_LITERAL",      "R_MICROMIPS_GOT16",
    "R_MICROMIPS_PC7_S1",   "R_MICROMIPS_PC10_S1",      "R_MICROMIPS_PC16_S1",
    "R_MICROMIPS_CALL16",   nullptr,                    nullptr,
    "R_MICROMIPS_GOT_DISP", "R_MICROMIPS_GOT_PAGE",     "R_MICROMIPS_GOT_OFST",
    "R_MICROMIPS_GOT_HI16", "R_MICROMIPS_GOT_LO16",     "R_MICROMIPS_SUB",
    "R_MICROMIPS_HIGHER",   "R_MICROMIPS_HIGHEST",      "R_MICROMIPS_CALL_HI16",
    "R_MICROMIPS_CALL_LO16", "R_MICROMIPS_SCN_DISP",    "R_MICROMIPS_JALR",
    "R_MICROMIPS_HI0_LO16", nullptr,                    nullptr,
    nullptr,                nullptr,                    "R_MICROMIPS_TLS_GD",
    "R_MICROMIPS_TLS_LDM",  "R_MICROMIPS_TLS_DTPREL_HI16", "R_MICROMIPS_TLS_DTPREL_LO16",
    "R_MICROMIPS_TLS_GOTTPREL", nullptr,                nullptr,
    "R_MICROMIPS_TLS_TPREL_HI16", "R_MICROMIPS_TLS_TPREL_LO16", nullptr,
    "R_MICROMIPS_GPREL7_S2", "R_MICROMIPS_PC23_S2",
};

const char *elf_type_name(uint32_t type) {
  if (type < std::size(kElfTypeNames)) return kElfTypeNames[type];
  if (type - kMips16First < std::size(kMips16TypeNames)) return kMips16TypeNames[type - kMips16First];
  if (type - kMicroMipsFirst < std::size(kMicroMipsTypeNames)) return kMicroMipsTypeNames[type - kMicroMipsFirst];
  return nullptr;
}

// The code mode of a relocation's target symbol: what st_other says of a
// procedure's code (0 for standard code).
uint8_t code_mode(uint8_t other) {
  if (sto_mips16(other)) return STO_MIPS16;
  if (sto_micromips(other)) return STO_MICROMIPS;
  return 0;
}

}  // namespace

void elf_map_sections(obj_file *o) {
  if (o->scnmap) return;
  obj *e = o->elf;
  int n = obj_nsections(e);
  o->scnmap = static_cast<int *>(std::calloc(size_t(n > 0 ? n : 1), sizeof(int)));
  if (!o->scnmap) error(1, "ran out of memory\n");
  for (int k = n - 1; k >= 0; --k) o->scnmap[k] = obj_section_reloc_type(e, k);
  o->nscnmap = n;
}

void Coff_Reloc(const unsigned char *raw, long count, obj_file *o, reloc *out) {
  obj *e = o->elf;
  SymTab symtab = find_symtab(e);
  elf_map_sections(o);
  const plat::Codec &c = obj_codec(e);
  if (!o->extidx) build_extidx(o, symtab, c);
  for (long k = 0; k < count; ++k) {
    Elf32_Rel er;
    er.read(raw + size_t(k) * 8, c);
    uint32_t symndx = ELF32_R_SYM(er.r_info);
    uint32_t type = ELF32_R_TYPE(er.r_info);
    if (symndx >= symtab.count) error(4, "bad relocation entry (symbol index)\n");
    Elf32_Sym sym;
    sym.read(symtab.base + size_t(symndx) * 16, c);
    reloc &r = out[k];
    r = reloc{};
    r.r_vaddr = int32_t(er.r_offset);
    // An empty entry and the call hint change no bits: they become entries
    // against no section, which relocation passes over.
    if (type == R_MIPS_NONE || type == kMipsJalr) {
      r.r_type = R_ABS;
      r.r_symndx = R_SN_NULL;
      continue;
    }
    // A ucode link reads an object file's entries without applying them.
    const bool reads_only = telmar_type == 2;
    int coff = map_elf_reloc_type(type);
    if (coff < 0 && !reads_only) {
      const char *name = elf_type_name(type);
      if (name)
        error(4, "bad relocation entry (r_type) %s\n", name);
      else
        error(4, "bad relocation entry (r_type) %u\n", unsigned(type));
    }
    r.r_type = coff < 0 ? 15u : uint32_t(coff);
    if (ELF32_ST_BIND(sym.st_info) == STB_LOCAL) {
      // Only a group's own sections may name its local symbols: the copy
      // kept has other ones.
      if (sym.st_shndx < o->nscnmap && obj_left_out(e, sym.st_shndx))
        error(4, "a relocation names a local symbol of section %u, which belongs to a section group that an "
                 "earlier object brought: this copy is left out\n",
              unsigned(sym.st_shndx));
      // A local symbol of a section the map lacks (absolute, common) is
      // relocated against nothing: its entry names no section.
      r.r_extern = 0;
      r.r_symndx = sym.st_shndx < o->nscnmap ? uint32_t(o->scnmap[sym.st_shndx]) : 0u;
      // The entry now names the section: what the symbol said of its code
      // goes with the entry.
      if (ELF32_ST_TYPE(sym.st_info) != STT_SECTION) r.r_reserved = elf_local_code_mode(code_mode(sym.st_other));
    } else {
      const bool known = symndx < o->nextidx && o->extidx[symndx] >= 0;
      if (!known && !reads_only) error(4, "bad relocation entry (r_symndx [index])\n");
      r.r_extern = 1;
      r.r_symndx = known ? uint32_t(o->extidx[symndx]) : 0u;
    }
  }
}

void elf_note_code_modes(obj_file *o) {
  if (!o || !o->elf) return;
  const SymTab t = find_symtab(o->elf);
  const plat::Codec &c = obj_codec(o->elf);
  for (uint32_t k = 1; k < t.count; ++k) {
    Elf32_Sym sym;
    sym.read(t.base + size_t(k) * 16, c);
    const uint8_t mode = code_mode(sym.st_other);
    if (!mode || ELF32_ST_BIND(sym.st_info) == STB_LOCAL || sym.st_shndx == SHN_UNDEF || !t.str ||
        sym.st_name >= t.strsize)
      continue;
    const char *name = t.str + sym.st_name;
    if (!std::memchr(name, '\0', t.strsize - sym.st_name)) continue;
    MEXTR *m = slookup_mext(name);
    if (m && m->defining == o) m->code_mode = mode;
  }
}

MEXTR *elf_symbol_external(obj_file *o, uint32_t symndx) {
  if (!o || !o->elf || o->extmap_base < 0) return nullptr;
  if (!o->extidx) build_extidx(o, find_symtab(o->elf), obj_codec(o->elf));
  if (symndx >= o->nextidx || o->extidx[symndx] < 0) return nullptr;
  return get_extmap(o->extmap_base + o->extidx[symndx]);
}

namespace {

// A symbol .symtab defines in a section: its name, section and value.
struct Defined {
  std::string_view name;
  uint32_t shndx;
  uint32_t value;
};

// The named symbols .symtab defines in the sections of a relocatable ELF
// object (nplaces of them) that the view places by kind, by name; with
// `left_out`, those of the sections the link leaves out too (the globals
// there become references).
std::vector<Defined> defined_symbols(obj *e, size_t nplaces, bool left_out) {
  const SymTab t = find_symtab(e);
  const plat::Codec &c = obj_codec(e);
  std::vector<Defined> d;
  d.reserve(t.count);
  for (uint32_t k = 1; k < t.count; ++k) {
    Elf32_Sym sym;
    sym.read(t.base + size_t(k) * 16, c);
    const uint32_t type = ELF32_ST_TYPE(sym.st_info);
    if (type == STT_SECTION || type == STT_FILE || sym.st_shndx == SHN_UNDEF || sym.st_shndx >= nplaces ||
        !t.str || sym.st_name >= t.strsize ||
        (obj_section_reloc_type(e, sym.st_shndx) == R_SN_NULL && !(left_out && elf_left_out(e, sym.st_shndx))))
      continue;
    const char *s = t.str + sym.st_name;
    const void *end = std::memchr(s, '\0', t.strsize - sym.st_name);
    if (end && end != s)
      d.push_back({std::string_view(s, size_t(static_cast<const char *>(end) - s)), sym.st_shndx, sym.st_value});
  }
  std::stable_sort(d.begin(), d.end(), [](const Defined &a, const Defined &b) { return a.name < b.name; });
  return d;
}

// The storage classes whose values count from the start of a section.
bool in_section(uint32_t sc) {
  switch (sc) {
    case scText: case scData: case scBss: case scRData: case scSData: case scSBss: case scInit: case scFini:
    case scXData: case scPData:
      return true;
    default: return false;
  }
}

constexpr int64_t kNowhere = -1;

// The section of the .mdebug symbol `name` of section-relative `value`: the
// one .symtab gives the symbol of that name.  gas writes both tables from
// one assembler symbol, so the name is the same in both, and within one
// object a name defines one symbol.  When `any_value` is false the value
// must be the same too (a local's name may also be taken by a local label
// of a hand-written file); kNowhere when no section or more than one fits.
int64_t section_of(const std::vector<Defined> &d, std::string_view name, uint32_t value, bool any_value) {
  auto it = std::lower_bound(d.begin(), d.end(), name,
                             [](const Defined &a, std::string_view b) { return a.name < b; });
  int64_t found = kNowhere;
  for (; it != d.end() && it->name == name; ++it) {
    if (!any_value && it->value != value) continue;
    if (found != kNowhere && found != it->shndx) return kNowhere;
    found = it->shndx;
  }
  return found;
}

}  // namespace

// The storage class gas writes in .mdebug knows .text, .data, .bss, .rdata
// and the small sections by name only: a symbol of .text.startup says
// scText, but so does one of .text; one of .bss.x or .rodata.x (gcc's
// -fdata-sections) says scData.  Its value counts from its own ELF
// section.  The sound place of such a symbol is the section .symtab gives
// it, found by name; it takes that section's place inside its kind and the
// storage class of the kind.  A symbol .symtab does not name keeps the
// class and value gas wrote.
void elf_place_externals(obj_file *o) {
  if (elf_places_plain(o->elf)) return;
  const std::vector<uint32_t> places = elf_joined_places(o->elf);
  if (places.empty()) return;
  const std::vector<Defined> where = defined_symbols(o->elf, places.size(), true);
  for (int32_t j = 0; j < o->hdr.iextMax; ++j) {
    EXTR &x = o->ext[j];
    if (!in_section(x.asym.sc) || x.asym.iss < 0 || x.asym.iss >= o->hdr.issExtMax) continue;
    const int64_t sec = section_of(where, o->ssext + x.asym.iss, 0, true);
    if (sec == kNowhere) continue;
    x.asym.sc = elf_section_storage_class(o->elf, int(sec));
    x.asym.value = int32_t(uint32_t(x.asym.value) + places[size_t(sec)]);
    // Defined in a group's copy left out: a reference to the copy kept.
    if (x.asym.sc == scUndefined) {
      x.asym.value = 0;
      x.weakext = 0;
      if (x.asym.st == stProc || x.asym.st == stLabel) x.asym.st = stGlobal;
    }
  }
}

// The local symbols follow the same rule, name and value agreeing, file by
// file (o->fdr).  A procedure's labels that .symtab does not name (gas's
// own) lie in the procedure's section.  The values of stEnd (a procedure's
// size) and stBlock count from their procedure and stay.  A procedure
// descriptor moves with its procedure's symbol.
void elf_place_locals(obj_file *o) {
  const HDRR &h = o->hdr;
  if (!o->sym || !o->fdr || h.isymMax <= 0 || !o->ss2 || elf_places_plain(o->elf)) return;
  const std::vector<uint32_t> places = elf_joined_places(o->elf);
  if (places.empty()) return;
  const std::vector<Defined> where = defined_symbols(o->elf, places.size(), false);
  std::vector<uint32_t> moved;  // what each symbol of the file at hand moved by
  for (int32_t f = 0; f < h.ifdMax; ++f) {
    const FDR &fd = o->fdr[f];
    if (fd.isymBase < 0 || fd.csym <= 0 || fd.isymBase > h.isymMax || fd.csym > h.isymMax - fd.isymBase) continue;
    const bool strings = fd.issBase >= 0 && fd.cbSs > 0 && fd.issBase <= h.issMax && fd.cbSs <= h.issMax - fd.issBase;
    moved.assign(size_t(fd.csym), 0);
    std::vector<int64_t> scope;  // the section of each open file, procedure or block
    for (int32_t k = 0; k < fd.csym; ++k) {
      SYMR &s = o->sym[fd.isymBase + k];
      const int64_t outer = scope.empty() ? kNowhere : scope.back();
      int64_t sec = kNowhere;
      // The name, when it ends inside the file's strings (ss2 ends in a NUL).
      const char *name = nullptr;
      if (strings && s.iss >= 0 && s.iss < fd.cbSs) name = o->ss2 + fd.issBase + s.iss;
      switch (s.st) {
        case stFile: scope.push_back(kNowhere); continue;
        case stBlock: scope.push_back(outer); continue;
        case stEnd:
          if (!scope.empty()) scope.pop_back();
          continue;
        case stProc:
        case stStaticProc:
          if (in_section(s.sc) && name) sec = section_of(where, name, uint32_t(s.value), false);
          scope.push_back(sec);
          break;
        case stLabel:
        case stStatic:
          if (!in_section(s.sc)) continue;
          if (name) sec = section_of(where, name, uint32_t(s.value), false);
          if (sec == kNowhere && s.st == stLabel && s.sc == scText) sec = outer;
          break;
        default: continue;
      }
      if (sec == kNowhere) continue;
      s.sc = elf_section_storage_class(o->elf, int(sec));
      // gas makes a symbol of code a label and any other a static, by the
      // section it takes the symbol to be in: with -g, the labels of
      // .text.startup come as statics of scData.
      if (s.st == stLabel || s.st == stStatic)
        s.st = s.sc == scText || s.sc == scInit || s.sc == scFini ? stLabel : stStatic;
      moved[size_t(k)] = places[size_t(sec)];
      s.value = int32_t(uint32_t(s.value) + moved[size_t(k)]);
    }
    if (!o->pd || fd.ipdFirst == ipdFirstNil || fd.cpd <= 0 || fd.ipdFirst > h.ipdMax ||
        fd.cpd > h.ipdMax - fd.ipdFirst)
      continue;
    for (int32_t k = 0; k < fd.cpd; ++k) {
      PDR &p = o->pd[fd.ipdFirst + k];
      if (p.isym >= 0 && p.isym < fd.csym) p.adr += moved[size_t(p.isym)];
    }
  }
}

std::vector<elf_procedure> elf_procedures(obj_file *o) {
  std::vector<elf_procedure> procs;
  obj *e = o ? o->elf : nullptr;
  if (!e) return procs;
  const std::vector<uint32_t> places = elf_joined_places(e);
  if (places.empty()) return procs;
  const SymTab t = find_symtab(e);
  const plat::Codec &c = obj_codec(e);
  for (uint32_t k = 1; k < t.count; ++k) {
    Elf32_Sym sym;
    sym.read(t.base + size_t(k) * 16, c);
    if (ELF32_ST_TYPE(sym.st_info) != STT_FUNC || sym.st_shndx == SHN_UNDEF || sym.st_shndx >= places.size())
      continue;
    const int sn = obj_section_reloc_type(e, sym.st_shndx);
    if (sn != R_SN_TEXT && sn != R_SN_INIT && sn != R_SN_FINI) continue;
    std::string_view name;
    if (t.str && sym.st_name < t.strsize) {
      const char *s = t.str + sym.st_name;
      if (const void *end = std::memchr(s, '\0', t.strsize - sym.st_name))
        name = std::string_view(s, size_t(static_cast<const char *>(end) - s));
    }
    const uint64_t at = uint64_t(places[sym.st_shndx]) + sym.st_value;
    if (at > 0x7fffffff) continue;
    procs.push_back({sn, uint32_t(at), sym.st_size, name});
  }
  return procs;
}

std::vector<elf_local> elf_local_symbols(obj_file *o) {
  std::vector<elf_local> out;
  obj *e = o ? o->elf : nullptr;
  if (!e) return out;
  const std::vector<uint32_t> places = elf_joined_places(e);
  const SymTab t = find_symtab(e);
  const plat::Codec &c = obj_codec(e);
  for (uint32_t k = 1; k < t.count; ++k) {
    Elf32_Sym sym;
    sym.read(t.base + size_t(k) * 16, c);
    const uint32_t type = ELF32_ST_TYPE(sym.st_info);
    if (ELF32_ST_BIND(sym.st_info) != STB_LOCAL || type == STT_SECTION || !t.str || sym.st_name >= t.strsize)
      continue;
    const char *s = t.str + sym.st_name;
    const void *end = std::memchr(s, '\0', t.strsize - sym.st_name);
    if (!end || end == s) continue;
    elf_local l{std::string_view(s, size_t(static_cast<const char *>(end) - s)), uint8_t(type), sym.st_other,
                0, sym.st_value, sym.st_size, false};
    if (type != STT_FILE && sym.st_shndx != SHN_ABS) {
      if (sym.st_shndx == SHN_UNDEF || sym.st_shndx >= places.size()) continue;
      const int sn = obj_section_reloc_type(e, sym.st_shndx);
      switch (sn) {
        case R_SN_TEXT: case R_SN_INIT: case R_SN_FINI: case R_SN_RDATA: case R_SN_DATA: case R_SN_SDATA:
        case R_SN_SBSS: case R_SN_BSS:
          break;
        default: continue;
      }
      l.section = sn;
      l.value = sym.st_value + places[sym.st_shndx];
      if (s[0] == '$' || (s[0] == '.' && s[1] == 'L')) {
        Elf32_Shdr sh;
        sh.read(e->o_psecthdr + size_t(sym.st_shndx) * SHDRSZ, c);
        l.temporary = (sh.sh_flags & SHF_MERGE) != 0;
      }
    }
    out.push_back(l);
  }
  return out;
}

void elf_external_attributes(obj_file *o, std::vector<elf_attributes> &out) {
  out.clear();
  obj *e = o ? o->elf : nullptr;
  const int32_t n = o ? o->hdr.iextMax : 0;
  if (!e || n <= 0 || !o->ext_names) return;
  out.assign(size_t(n), elf_attributes{});
  const SymTab t = find_symtab(e);
  if (!t.str) return;
  // The externals' names sorted once (kept between objects), then each
  // global of .symtab looked up.
  static std::vector<std::pair<std::string_view, int32_t>> names;
  names.clear();
  for (int32_t j = 0; j < n; ++j)
    if (o->ext_names[j]) names.emplace_back(std::string_view(o->ext_names[j]), j);
  std::sort(names.begin(), names.end());
  const plat::Codec &c = obj_codec(e);
  for (uint32_t k = 1; k < t.count; ++k) {
    Elf32_Sym sym;
    sym.read(t.base + size_t(k) * 16, c);
    const uint32_t type = ELF32_ST_TYPE(sym.st_info);
    if (ELF32_ST_BIND(sym.st_info) == STB_LOCAL || type == STT_SECTION || type == STT_FILE ||
        sym.st_name >= t.strsize)
      continue;
    const char *s = t.str + sym.st_name;
    const void *end = std::memchr(s, '\0', t.strsize - sym.st_name);
    if (!end || end == s) continue;
    const std::string_view name(s, size_t(static_cast<const char *>(end) - s));
    auto it = std::lower_bound(names.begin(), names.end(), std::make_pair(name, int32_t(-1)));
    for (; it != names.end() && it->first == name; ++it)
      out[size_t(it->second)] = {sym.st_size, uint8_t(type), uint8_t(ELF32_ST_BIND(sym.st_info)), sym.st_other, 1};
  }
}

void elf_read_ar_strtab(const input_file &file, long offset, long size) {
  elf_free_ar_strtab();
  if (size < 0 || offset < 0) error(1, "Can't read archive symbol table\n");
  ar_strtab = static_cast<char *>(std::malloc(size_t(size) + 1));
  if (!ar_strtab) error(1, "ran out of memory\n");
  if (!input_read(file, offset, ar_strtab, size_t(size)))
    error(1, "Can't read archive symbol table\n");
  ar_strtab[size] = '\0';
  ar_strtab_size = size;
}

void elf_free_ar_strtab() {
  std::free(ar_strtab);
  ar_strtab = nullptr;
  ar_strtab_size = 0;
}

// A name ends at its NUL, or at the "/\n" GNU ar puts after each name.
char *get_ar_name(const char *name) {
  if (!ar_strtab || name[0] != '/') return nullptr;
  const char *p = name + 1;
  if (*p < '0' || *p > '9') return nullptr;
  long off = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    off = off * 10 + (*p - '0');
    if (off >= ar_strtab_size) return nullptr;
  }
  const char *s = ar_strtab + off;
  size_t n = 0;
  while (off + long(n) < ar_strtab_size && s[n] != '\0' && s[n] != '\n' &&
         !(s[n] == '/' && (s[n + 1] == '\n' || s[n + 1] == '\0')))
    ++n;
  char *copy = static_cast<char *>(std::malloc(n + 1));
  if (!copy) error(1, "ran out of memory\n");
  std::memcpy(copy, s, n);
  copy[n] = '\0';
  return copy;
}
