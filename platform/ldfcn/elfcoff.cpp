// ELF objects through COFF headers: the section kinds, the routines the link
// editor calls on an ELF input, and the COFF image the object-reading
// routines read an ELF object as.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "ldint.h"
#include "libobj/relocfield.h"

namespace {

// COFF kind of an ELF section, by name: its section flag and its local
// relocation section number.
struct Kind {
  const char *name;
  uint32_t flag;
  int rsn;
};
constexpr Kind kKinds[] = {
    {".text", STYP_TEXT, R_SN_TEXT},   {".rdata", STYP_RDATA, R_SN_RDATA},
    {".rodata", STYP_RDATA, R_SN_RDATA}, {".data", STYP_DATA, R_SN_DATA},
    {".sdata", STYP_SDATA, R_SN_SDATA}, {".sbss", STYP_SBSS, R_SN_SBSS},
    {".bss", STYP_BSS, R_SN_BSS},      {".init", STYP_INIT, R_SN_INIT},
    {".lit8", STYP_LIT8, R_SN_LIT8},   {".lit4", STYP_LIT4, R_SN_LIT4},
    {".xdata", 0x02400000, R_SN_XDATA}, {".pdata", 0x02800000, R_SN_PDATA},
    {".fini", 0x01000000, R_SN_FINI},  {".lib", STYP_LIB, R_SN_NULL},
    {".ucode", STYP_UCODE, R_SN_NULL},
};

const Kind *kind_of(std::string_view name) {
  for (const Kind &k : kKinds)
    if (name == k.name) return &k;
  return nullptr;
}

// A name that is `base` or `base` followed by a dot and a suffix.
bool named(std::string_view name, std::string_view base) {
  return name.substr(0, base.size()) == base && (name.size() == base.size() || name[base.size()] == '.');
}

// Sections a compiler names after the kind they join (gcc's .text.startup,
// .rodata.str1.4, .rodata.cst8, .data.rel.ro, -ffunction-sections, ...).
constexpr struct {
  const char *prefix;
  const char *kind;
} kKindPrefixes[] = {
    {".text.", ".text"},   {".rodata.", ".rodata"}, {".rdata.", ".rdata"}, {".data.", ".data"},
    {".sdata.", ".sdata"}, {".sbss.", ".sbss"},     {".bss.", ".bss"},     {".lit8.", ".lit8"},
    {".lit4.", ".lit4"},
};

// Allocated sections that hold run-time tables a COFF output has no place
// for: their contents would be lost, so they are never placed by flags.
constexpr const char *kUnplaceable[] = {".init_array", ".fini_array", ".preinit_array",
                                        ".ctors",      ".dtors",      ".tdata",
                                        ".tbss",       ".jcr"};
// Allocated metadata that a static link does not need in its output.
constexpr const char *kDroppable[] = {".eh_frame", ".note", ".MIPS.abiflags", ".reginfo",
                                      ".pdr",      ".gnu.attributes", ".mdebug", ".comment"};
constexpr uint32_t kShtInitArray = 14, kShtFiniArray = 15, kShtPreinitArray = 16;
constexpr uint32_t kShtGnuAttributes = 0x6ffffff5, kShfTls = 0x400;

// The ELF side of a descriptor, with every section header decoded and the
// section names checked to lie inside the name table; each section's kind
// is found once here, as every routine asks for it.
struct Elf {
  obj *o = nullptr;
  plat::Codec c = plat::kBigCodec;
  Elf32_Ehdr eh{};
  std::vector<Elf32_Shdr> sh;
  std::vector<std::string_view> names;
  std::vector<const Kind *> kinds;  // section_kind of each section
  std::vector<bool> left_out;       // sections the link passes over (a group's later copy)
  std::vector<size_t> shown;        // see shown_sections
  // The REL tables by the section they apply to, in file order: those of
  // section i are rel_list[rel_start[i] .. rel_start[i + 1]).
  std::vector<uint32_t> rel_start, rel_list;

  bool load(obj *ob) {
    o = ob;
    if (!o || o->o_type != OT_ELF || !o->o_praw || o->o_size < ELFHSZ) return false;
    c = plat::codec(o->o_order);
    eh.read(o->o_praw, c);
    const size_t n = o->o_psecthdr ? eh.e_shnum : 0;
    if (n && !plat::View(o->o_praw, o->o_size)
                  .contains_array(uint64_t(o->o_psecthdr - o->o_praw), n, SHDRSZ))
      return false;
    sh.resize(n);
    for (size_t i = 0; i < n; ++i) sh[i].read(o->o_psecthdr + i * SHDRSZ, c);
    names.assign(n, std::string_view());
    if (eh.e_shstrndx < n) {
      const Elf32_Shdr &st = sh[eh.e_shstrndx];
      if (contains(st.sh_offset, st.sh_size)) {
        plat::View strs(o->o_praw + st.sh_offset, st.sh_size);
        for (size_t i = 0; i < n; ++i)
          if (auto s = strs.cstr(sh[i].sh_name)) names[i] = *s;
      }
    }
    kinds.resize(n);
    left_out.assign(n, false);
    for (size_t i = 0; i < n; ++i) {
      left_out[i] = obj_left_out(o, i);
      kinds[i] = left_out[i] ? nullptr : find_kind(i);
    }
    for (size_t i = 1; i < n; ++i)
      if ((sh[i].sh_flags & SHF_ALLOC) && sh[i].sh_type != SHT_NULL) shown.push_back(i);
    rel_start.assign(n + 1, 0);
    for (size_t k = 0; k < n; ++k)
      if (sh[k].sh_type == SHT_REL && sh[k].sh_info < n) ++rel_start[sh[k].sh_info + 1];
    for (size_t i = 0; i < n; ++i) rel_start[i + 1] += rel_start[i];
    rel_list.resize(rel_start[n]);
    std::vector<uint32_t> at(rel_start.begin(), rel_start.end() - 1);
    for (size_t k = 0; k < n; ++k)
      if (sh[k].sh_type == SHT_REL && sh[k].sh_info < n) rel_list[at[sh[k].sh_info]++] = uint32_t(k);
    return true;
  }
  bool contains(uint64_t off, uint64_t len) const { return plat::View(o->o_praw, o->o_size).contains(off, len); }
  bool relocatable() const { return eh.e_type == ET_REL; }
  const Kind *section_kind(size_t i) const { return kinds[i]; }
  // The COFF kind of section i: by its name, and in a relocatable object
  // also by a kind's name prefix, and for other code and data by its flags,
  // as ELF link editors place orphan sections.
  const Kind *find_kind(size_t i) const {
    const std::string_view name = names[i];
    if (const Kind *k = kind_of(name)) return k;
    const Elf32_Shdr &h = sh[i];
    if (!relocatable() || !(h.sh_flags & SHF_ALLOC) || (h.sh_flags & kShfTls)) return nullptr;
    if (h.sh_type != SHT_PROGBITS && h.sh_type != SHT_NOBITS) return nullptr;
    for (const char *u : kUnplaceable)
      if (named(name, u)) return nullptr;
    if (droppable(i)) return nullptr;
    for (const auto &p : kKindPrefixes)
      if (name.substr(0, std::strlen(p.prefix)) == p.prefix) return kind_of(p.kind);
    if (h.sh_flags & SHF_EXECINSTR) return kind_of(".text");
    if (h.sh_type == SHT_NOBITS) return kind_of(".bss");
    return kind_of(h.sh_flags & SHF_WRITE ? ".data" : ".rodata");
  }
  bool droppable(size_t i) const {
    const uint32_t t = sh[i].sh_type;
    if (t == SHT_NOTE || t == SHT_MIPS_REGINFO || t == SHT_MIPS_ABIFLAGS || t == kShtGnuAttributes)
      return true;
    for (const char *d : kDroppable)
      if (named(names[i], d)) return true;
    return false;
  }
  // An allocated section with contents that no kind takes.
  bool unplaceable(size_t i) const {
    const Elf32_Shdr &h = sh[i];
    if (left_out[i] || !(h.sh_flags & SHF_ALLOC) || h.sh_size == 0 || h.sh_type == SHT_NULL) return false;
    if (section_kind(i)) return false;
    if (h.sh_type == kShtInitArray || h.sh_type == kShtFiniArray || h.sh_type == kShtPreinitArray)
      return true;
    return !droppable(i);
  }
  bool has_bits(size_t i) const { return sh[i].sh_type != SHT_NOBITS && sh[i].sh_type != SHT_NULL; }
  int find(std::string_view name) const {
    for (size_t i = 0; i < sh.size(); ++i)
      if (names[i] == name) return int(i);
    return -1;
  }
  // The REL tables whose entries apply to section i.
  std::span<const uint32_t> rels_of(size_t i) const {
    return std::span<const uint32_t>(rel_list).subspan(rel_start[i], rel_start[i + 1] - rel_start[i]);
  }
  // The entries of section i that one pointer and one count can describe in
  // the ELF file: its REL tables that lie back to back, from the lowest,
  // over the same symbol table.  `complete` is false when further tables
  // lie elsewhere.
  struct RelRun {
    uint32_t offset = 0;
    uint64_t count = 0;
    bool complete = true;
  };
  RelRun rel_run(size_t i) const {
    std::vector<size_t> r(rels_of(i).begin(), rels_of(i).end());
    RelRun run;
    if (r.empty()) return run;
    std::sort(r.begin(), r.end(), [&](size_t a, size_t b) { return sh[a].sh_offset < sh[b].sh_offset; });
    run.offset = sh[r[0]].sh_offset;
    uint64_t end = run.offset;
    for (size_t k : r) {
      if (sh[k].sh_offset != end || sh[k].sh_link != sh[r[0]].sh_link || sh[k].sh_size % Elf32_Rel::kSize) {
        run.complete = false;
        break;
      }
      run.count += sh[k].sh_size / Elf32_Rel::kSize;
      end += sh[k].sh_size;
    }
    return run;
  }
};

// The sections shown as COFF sections: the allocated ones, in file order.
const std::vector<size_t> &shown_sections(const Elf &e) { return e.shown; }

uint32_t coff_flags_of(const Elf &e, size_t i) {
  const Kind *k = e.section_kind(i);
  return k ? k->flag : 0;
}

// COFF type of an ELF relocation type; types COFF cannot express become
// kNoCoffType, which every reader of the view rejects.
constexpr uint32_t kNoCoffType = 15;
uint32_t map_reloc_type(uint32_t elf_type) {
  int t = map_elf_reloc_type(elf_type);
  return t < 0 ? kNoCoffType : uint32_t(t);
}

void fill_filehdr(const Elf &e, filehdr &fh, int nscns) {
  fh = filehdr{};
  fh.f_magic = e.o->o_order == plat::kLittle ? MIPSELMAGIC : MIPSEBMAGIC;
  fh.f_nscns = uint16_t(nscns);
  fh.f_opthdr = AOUTHSZ;
  switch (e.eh.e_type) {
    case ET_EXEC:
      fh.f_flags = F_EXEC | F_RELFLG;
      if (e.o->o_pproghdr)
        for (int i = 0; i < e.eh.e_phnum; ++i) {
          Elf32_Phdr ph;
          if (!e.contains(uint64_t(e.o->o_pproghdr - e.o->o_praw) + uint64_t(i) * PHDRSZ, PHDRSZ)) break;
          ph.read(e.o->o_pproghdr + size_t(i) * PHDRSZ, e.c);
          if (ph.p_type == PT_DYNAMIC) fh.f_flags |= F_MIPS_CALL_SHARED;
        }
      break;
    case ET_DYN: fh.f_flags = F_EXEC | F_MIPS_SHARABLE; break;
    default: break;
  }
  if (e.o->o_phdrr) {
    fh.f_symptr = int32_t(e.o->o_phdrr - e.o->o_praw);
    fh.f_nsyms = int32_t(cbHDRR);
  }
}

void fill_aouthdr(const Elf &e, const std::vector<scnhdr> &scns, aouthdr &ah) {
  ah = aouthdr{};
  ah.magic = e.eh.e_type == ET_REL ? 0x107 : 0x10b;
  ah.vstamp = 0x20b;
  ah.entry = int32_t(e.eh.e_entry);
  bool text = false, data = false, bss = false;
  // The sizes are 32-bit fields: sections whose sizes together pass 2^32
  // wrap, as the header can hold no more.
  uint32_t tsize = 0, dsize = 0, bsize = 0;
  for (const scnhdr &s : scns) {
    const uint32_t f = s.s_flags;
    if (f & (STYP_TEXT | STYP_INIT | 0x01000000)) {
      tsize += uint32_t(s.s_size);
      if (!text && (f & STYP_TEXT)) ah.text_start = s.s_vaddr, text = true;
    } else if (f & (STYP_DATA | STYP_RDATA | STYP_SDATA | STYP_LIT8 | STYP_LIT4)) {
      dsize += uint32_t(s.s_size);
      if (!data && (f & (STYP_DATA | STYP_RDATA))) ah.data_start = s.s_vaddr, data = true;
    } else if (f & (STYP_BSS | STYP_SBSS)) {
      bsize += uint32_t(s.s_size);
      if (!bss) ah.bss_start = s.s_vaddr, bss = true;
    }
  }
  ah.tsize = int32_t(tsize), ah.dsize = int32_t(dsize), ah.bsize = int32_t(bsize);
  const int ri = e.find(".reginfo");
  if (ri >= 0 && e.sh[size_t(ri)].sh_size >= 24 && e.contains(e.sh[size_t(ri)].sh_offset, 24)) {
    Elf32_RegInfo r;
    r.read(e.o->o_praw + e.sh[size_t(ri)].sh_offset, e.c);
    ah.gprmask = r.ri_gprmask;
    for (int k = 0; k < 4; ++k) ah.cprmask[k] = r.ri_cprmask[k];
    ah.gp_value = r.ri_gp_value;
  }
}

scnhdr section_header(const Elf &e, size_t i) {
  scnhdr s{};
  std::memset(s.s_name, 0, sizeof s.s_name);
  if (!e.names[i].empty())  // a section without a name has no bytes to copy
    std::memcpy(s.s_name, e.names[i].data(), e.names[i].size() < 8 ? e.names[i].size() : 8);
  s.s_paddr = s.s_vaddr = int32_t(e.sh[i].sh_addr);
  s.s_size = int32_t(e.sh[i].sh_size);
  s.s_flags = coff_flags_of(e, i);
  return s;
}

// The external symbols of the .mdebug tables by name, for turning an ELF
// relocation against a global symbol into an external COFF entry.
std::unordered_map<std::string_view, uint32_t> external_index(const Elf &e) {
  std::unordered_map<std::string_view, uint32_t> m;
  obj *o = e.o;
  if (!o->o_phdrr || !o->o_pextr) return m;
  HDRR hd;
  hd.read(o->o_phdrr, e.c);
  if (hd.iextMax <= 0 || hd.issExtMax <= 0) return m;
  const uint64_t ext0 = uint64_t(o->o_pextr - o->o_praw);
  if (!e.contains(ext0, uint64_t(hd.iextMax) * cbEXTR) ||
      !e.contains(uint32_t(hd.cbSsExtOffset), uint32_t(hd.issExtMax)))
    return m;
  plat::View strs(o->o_praw + uint32_t(hd.cbSsExtOffset), uint32_t(hd.issExtMax));
  for (int32_t i = 0; i < hd.iextMax; ++i) {
    EXTR x;
    x.read(o->o_praw + ext0 + uint64_t(i) * cbEXTR, e.c);
    if (x.asym.iss < 0) continue;
    if (auto s = strs.cstr(uint32_t(x.asym.iss))) m.emplace(*s, uint32_t(i));
  }
  return m;
}

// The symbols of an object without .mdebug, taken from its ELF symbol
// table, shown as symbolic tables: the globals as externals, and the
// others as local symbols of file descriptors, one per file symbol of
// .symtab (one without a name holds those before the first): the file's
// name, its procedures (each closed by an end symbol that gives its size),
// labels of code and statics, in .symtab's order, and the file's end.  No
// procedure descriptors, lines or types.
struct PlainSymbols {
  size_t symtab = 0;             // the ELF symbol table, 0 for none
  std::vector<FDR> files;
  std::vector<SYMR> locals;
  std::vector<EXTR> exts;
  std::string lss, ess;          // their strings
  std::vector<int32_t> ext_of;   // ELF symbol index -> external index, -1 none
};

uint32_t storage_class(const Elf &e, uint16_t shndx) {
  switch (shndx) {
    case SHN_UNDEF: return scUndefined;
    case SHN_ABS: return scAbs;
    case SHN_COMMON: case SHN_MIPS_ACOMMON: return scCommon;
    case SHN_MIPS_SCOMMON: return scSCommon;
    case SHN_MIPS_SUNDEFINED: return scSUndefined;
    case SHN_MIPS_TEXT: return scText;
    case SHN_MIPS_DATA: return scData;
    default: break;
  }
  if (shndx >= e.sh.size()) return scNil;
  // A symbol of a section the link leaves out is defined by the copy it keeps.
  if (e.left_out[shndx]) return scUndefined;
  if (const Kind *k = e.section_kind(shndx)) {
    switch (k->rsn) {
      case R_SN_TEXT: return scText;
      case R_SN_RDATA: case R_SN_LIT8: case R_SN_LIT4: return scRData;
      case R_SN_DATA: return scData;
      case R_SN_SDATA: return scSData;
      case R_SN_SBSS: return scSBss;
      case R_SN_BSS: return scBss;
      case R_SN_INIT: return scInit;
      case R_SN_FINI: return scFini;
      case R_SN_XDATA: return scXData;
      case R_SN_PDATA: return scPData;
      default: break;
    }
  }
  const Elf32_Shdr &h = e.sh[shndx];
  if (h.sh_flags & SHF_EXECINSTR) return scText;
  if (h.sh_type == SHT_NOBITS) return scBss;
  if (h.sh_flags & SHF_WRITE) return scData;
  return h.sh_flags & SHF_ALLOC ? scRData : scInfo;
}

// `at` gives each ELF section's offset inside the COFF section it joins
// (empty when every section is shown on its own).
PlainSymbols plain_symbols(const Elf &e, const std::vector<uint32_t> &at = {}) {
  PlainSymbols p;
  for (size_t i = 1; i < e.sh.size() && !p.symtab; ++i)
    if (e.sh[i].sh_type == SHT_SYMTAB) p.symtab = i;
  if (!p.symtab) return p;
  const Elf32_Shdr &st = e.sh[p.symtab];
  if (!e.contains(st.sh_offset, st.sh_size) || st.sh_link >= e.sh.size()) {
    p.symtab = 0;
    return p;
  }
  plat::View strs;
  if (e.contains(e.sh[st.sh_link].sh_offset, e.sh[st.sh_link].sh_size))
    strs = plat::View(e.o->o_praw + e.sh[st.sh_link].sh_offset, e.sh[st.sh_link].sh_size);
  const size_t n = st.sh_size / Elf32_Sym::kSize;
  p.ext_of.assign(n, -1);
  p.ess.push_back('\0');
  auto add_string = [](std::string &to, std::string_view name) {
    if (name.empty()) return int32_t(0);
    const auto at = int32_t(to.size());
    to.append(name);
    to.push_back('\0');
    return at;
  };
  // The file being filled: its strings count from its own first byte.
  FDR *file = nullptr;
  auto local_string = [&](std::string_view name) { return add_string(p.lss, name) - (name.empty() ? 0 : file->issBase); };
  auto add_local = [&](std::string_view name, uint32_t st, uint32_t sc, int32_t value, uint32_t index) {
    SYMR y{};
    y.iss = local_string(name);
    y.value = value;
    y.st = st;
    y.sc = sc;
    y.index = index;
    p.locals.push_back(y);
    return uint32_t(int32_t(p.locals.size()) - file->isymBase - 1);
  };
  auto close_file = [&]() {
    if (!file) return;
    const int32_t name = p.locals[size_t(file->isymBase)].iss;
    add_local({}, stEnd, scText, 0, 0);
    p.locals.back().iss = name;
    file->csym = int32_t(p.locals.size()) - file->isymBase;
    p.locals[size_t(file->isymBase)].index = uint32_t(file->csym);
    file->cbSs = int32_t(p.lss.size()) - file->issBase;
    file = nullptr;
  };
  auto open_file = [&](std::string_view name) {
    close_file();
    FDR f{};
    f.rss = -1;
    f.issBase = int32_t(p.lss.size());
    p.lss.push_back('\0');  // a file's string 0 is its empty name
    f.isymBase = int32_t(p.locals.size());
    f.ilineBase = f.ioptBase = f.iauxBase = f.rfdBase = -1;
    f.ipdFirst = ipdFirstNil;
    f.lang = 4;    // no source language known
    f.glevel = 2;  // no debugging information
    f.fBigendian = e.c.order == plat::kBig ? 1 : 0;
    p.files.push_back(f);
    file = &p.files.back();
    add_local(name, stFile, scText, 0, 0);
    if (!name.empty()) file->rss = p.locals.back().iss;
  };
  for (size_t j = 1; j < n; ++j) {
    Elf32_Sym es;
    es.read(e.o->o_praw + st.sh_offset + j * Elf32_Sym::kSize, e.c);
    const uint32_t type = ELF32_ST_TYPE(es.st_info), bind = ELF32_ST_BIND(es.st_info);
    if (type == STT_SECTION) continue;
    std::string_view name;
    if (auto nm = strs.cstr(es.st_name)) name = *nm;
    if (type == STT_FILE) {
      if (bind == STB_LOCAL) open_file(name);
      continue;
    }
    SYMR y{};
    y.value = int32_t(es.st_value + (es.st_shndx < at.size() ? at[es.st_shndx] : 0));
    y.sc = storage_class(e, es.st_shndx);
    y.index = uint32_t(indexNil);
    if (bind == STB_LOCAL) {
      if (name.empty()) continue;
      // Only symbols of the sections the view places, and absolute ones,
      // have a place the tables can name (a literal pool's symbol has none:
      // its literals are merged by value).
      if (y.sc != scAbs) {
        const Kind *k = es.st_shndx < e.sh.size() ? e.section_kind(es.st_shndx) : nullptr;
        if (!k || k->rsn == R_SN_LIT8 || k->rsn == R_SN_LIT4) continue;
      }
      const bool code = y.sc == scText || y.sc == scInit || y.sc == scFini;
      if (!file) open_file({});
      if (type == STT_FUNC && code) {
        const uint32_t proc = add_local(name, stStaticProc, y.sc, y.value, uint32_t(indexNil));
        add_local(name, stEnd, y.sc, int32_t(es.st_size), proc);
      } else {
        add_local(name, code ? stLabel : stStatic, y.sc, y.value, uint32_t(indexNil));
      }
    } else {
      y.iss = add_string(p.ess, name);
      y.st = type == STT_FUNC ? stProc : type == STT_OBJECT ? stGlobal : stLabel;
      // A reference without a type (gcc's to whatever it calls or reads) is
      // no label: an undefined or common external is stGlobal, as in .mdebug.
      if (type == STT_NOTYPE && (y.sc == scUndefined || y.sc == scSUndefined || y.sc == scCommon ||
                                 y.sc == scSCommon))
        y.st = stGlobal;
      // Nor is a label without a type that an assembler file defines in
      // data or as an absolute value: a label there would leave the
      // output's symbol tables as a section symbol, which a dynamic loader
      // never binds to.
      if (type == STT_NOTYPE && y.st == stLabel && y.sc != scText && y.sc != scInit && y.sc != scFini)
        y.st = stGlobal;
      // A common's value is its size in the symbolic tables.
      if (es.st_shndx == SHN_COMMON) y.value = int32_t(es.st_size);
      // A definition in a group's copy the link leaves out is a reference to
      // the copy it keeps, which must define it: no weak reference that could
      // quietly come out as 0.
      const bool left_out = es.st_shndx < e.sh.size() && e.left_out[es.st_shndx];
      if (left_out) {
        y.value = 0;
        y.st = stGlobal;
      }
      EXTR x{};
      x.weakext = bind == STB_WEAK && !left_out;
      x.ifd = -1;
      x.asym = y;
      p.ext_of[j] = int32_t(p.exts.size());
      p.exts.push_back(x);
    }
  }
  close_file();
  return p;
}

uint64_t plain_size(const PlainSymbols &p) {
  return p.symtab ? cbHDRR + p.locals.size() * cbSYMR + p.exts.size() * cbEXTR + p.lss.size() +
                        p.ess.size() + p.files.size() * cbFDR
                  : 0;
}

// The stand-in tables written at dst, which lies at image offset `image_at`:
// header, locals, externals, local strings, external strings, files; the
// header's offsets are image offsets.
void write_plain(const PlainSymbols &plain, unsigned char *dst, uint64_t image_at, const plat::Codec &c) {
  HDRR hd{};
  hd.magic = magicSym;
  uint64_t at = cbHDRR;
  hd.isymMax = int32_t(plain.locals.size());
  hd.cbSymOffset = int32_t(image_at + at);
  for (const SYMR &y : plain.locals) y.write(dst + at, c), at += cbSYMR;
  hd.iextMax = int32_t(plain.exts.size());
  hd.cbExtOffset = int32_t(image_at + at);
  for (const EXTR &x : plain.exts) x.write(dst + at, c), at += cbEXTR;
  hd.issMax = int32_t(plain.lss.size());
  hd.cbSsOffset = int32_t(image_at + at);
  std::memcpy(dst + at, plain.lss.data(), plain.lss.size());
  at += plain.lss.size();
  hd.issExtMax = int32_t(plain.ess.size());
  hd.cbSsExtOffset = int32_t(image_at + at);
  std::memcpy(dst + at, plain.ess.data(), plain.ess.size());
  at += plain.ess.size();
  hd.ifdMax = int32_t(plain.files.size());
  hd.cbFdOffset = int32_t(image_at + at);
  for (const FDR &f : plain.files) f.write(dst + at, c), at += cbFDR;
  hd.write(dst, c);
}

// ---- A relocatable object's sections joined by kind --------------------------
// The link editor takes one section of each kind from an object, so the
// sections of one kind (.text and .text.startup, .rodata and .rodata.cst8)
// are laid end to end, each on its own alignment, into one.

struct Joined {
  const Kind *kind = nullptr;
  std::vector<size_t> pieces;  // ELF sections, in file order
  std::vector<size_t> rels;    // their REL tables, piece by piece
  uint64_t size = 0;
  uint64_t nrel = 0;
  bool bits = false;           // some piece has contents
};

struct Layout {
  std::vector<Joined> kinds;   // in the order of their first sections
  std::vector<uint32_t> at;    // each ELF section's offset inside its kind
  bool ok = true;
};

Layout join_by_kind(const Elf &e) {
  Layout L;
  L.at.assign(e.sh.size(), 0);
  for (size_t i : shown_sections(e)) {
    const Kind *k = e.section_kind(i);
    if (!k) continue;
    Joined *j = nullptr;
    for (Joined &x : L.kinds)
      if (x.kind == k) j = &x;
    if (!j) {
      L.kinds.emplace_back();
      j = &L.kinds.back();
      j->kind = k;
    }
    uint64_t align = e.sh[i].sh_addralign;
    if (align == 0 || (align & (align - 1)) != 0) align = 1;
    const uint64_t at = (j->size + align - 1) & ~(align - 1);
    if (at + e.sh[i].sh_size > 0x7fffffff) L.ok = false;
    L.at[i] = uint32_t(at);
    j->size = at + e.sh[i].sh_size;
    j->pieces.push_back(i);
    if (e.has_bits(i)) j->bits = true;
    std::vector<size_t> r(e.rels_of(i).begin(), e.rels_of(i).end());
    std::sort(r.begin(), r.end(), [&](size_t a, size_t b) { return e.sh[a].sh_offset < e.sh[b].sh_offset; });
    for (size_t t : r) {
      // A table the file does not hold makes no view; its size must not
      // size anything either.
      if (!e.contains(e.sh[t].sh_offset, e.sh[t].sh_size)) {
        L.ok = false;
        continue;
      }
      j->rels.push_back(t);
      j->nrel += e.sh[t].sh_size / Elf32_Rel::kSize;
    }
  }
  return L;
}

// What a relocation against a local symbol must add to the address its
// field holds: the place of the symbol's section inside its kind, and the
// symbol's value unless it is the section itself (ELF REL entries keep only
// the addend in the field; COFF local entries keep the whole address).
struct Fix {
  uint32_t off;   // in the joined section
  uint32_t type;  // ELF type
  uint32_t sym;
  uint32_t bias;
};

void apply_fixes(std::vector<Fix> &fixes, unsigned char *p, uint64_t size, const plat::Codec &c) {
  using relfield::Field;
  std::vector<size_t> pending;  // high halves waiting for their low half
  auto inside = [&](uint32_t off, Field f) { return uint64_t(off) + relfield::field_width(f) <= size; };
  if (size == 0) return;  // nothing is inside, and an empty section may have no bytes at all
  for (size_t k = 0; k < fixes.size(); ++k) {
    const Fix &f = fixes[k];
    unsigned char *w = p + f.off;
    switch (f.type) {
      case R_MIPS_HI16:
        if (inside(f.off, Field::Low16)) pending.push_back(k);
        break;
      case R_MIPS_LO16: {
        if (!inside(f.off, Field::Low16)) break;
        const uint32_t lo = c.r32(w);
        // Every high half before it of the same symbol pairs with it.
        for (size_t q = 0; q < pending.size();) {
          const Fix &h = fixes[pending[q]];
          if (h.sym != f.sym) {
            ++q;
            continue;
          }
          unsigned char *hw = p + h.off;
          const uint32_t v = relfield::hilo_addend(c.r32(hw), lo) + f.bias;
          relfield::place_field(hw, Field::Low16, relfield::hi16_carry(v), c);
          pending.erase(pending.begin() + long(q));
        }
        relfield::place_field(w, Field::Low16, lo + f.bias, c);
        break;
      }
      case R_MIPS_32:
        if (inside(f.off, Field::Word)) c.w32(w, c.r32(w) + f.bias);
        break;
      case R_MIPS_16:
        if (inside(f.off, Field::Half)) c.w16(w, uint16_t(c.r16(w) + f.bias));
        break;
      case R_MIPS_26:
        if (inside(f.off, Field::Jump26)) relfield::place_field(w, Field::Jump26, c.r32(w) + (f.bias >> 2), c);
        break;
      case R_MIPS_GPREL16:
      case R_MIPS_LITERAL:
        if (inside(f.off, Field::Low16)) relfield::place_field(w, Field::Low16, c.r32(w) + f.bias, c);
        break;
      default: break;
    }
  }
  // A high half no low half follows keeps its own carry.
  for (size_t q : pending) {
    unsigned char *hw = p + fixes[q].off;
    const uint32_t v = ((c.r32(hw) & 0xffff) << 16) + fixes[q].bias;
    relfield::place_field(hw, Field::Low16, relfield::hi16_carry(v), c);
  }
}

// The link editor's headers of a relocatable object, one per kind; what the
// file does not hold as it stands (joined contents, their entries, the
// stand-in symbol tables) goes to the tail, which starts at image offset
// `base`.  False when a table lies outside the file.
bool link_view(const Elf &e, const Layout &L, uint64_t base, std::vector<scnhdr> &scns,
               std::vector<unsigned char> &tail, uint32_t *symptr) {
  const size_t n = e.sh.size();
  auto put = [&](uint64_t bytes) {
    tail.resize((tail.size() + 15) & ~size_t(15));
    const uint64_t at = tail.size();
    tail.resize(size_t(at + bytes));
    return at;
  };
  for (const Joined &j : L.kinds) {
    scnhdr s{};
    const std::string_view nm = j.kind->name;
    std::memcpy(s.s_name, nm.data(), nm.size() < 8 ? nm.size() : 8);
    s.s_size = int32_t(j.size);
    s.s_flags = j.kind->flag;
    // The entries, their places moved to the joined section, and the fixes
    // their local symbols need.
    std::vector<Elf32_Rel> rels;
    std::vector<Fix> fixes;
    rels.reserve(size_t(j.nrel));
    for (size_t t : j.rels) {
      const Elf32_Shdr &rs = e.sh[t];
      if (!e.contains(rs.sh_offset, rs.sh_size) || rs.sh_link >= n) return false;
      const Elf32_Shdr &st = e.sh[rs.sh_link];
      if (!e.contains(st.sh_offset, st.sh_size)) return false;
      const uint64_t nsym = st.sh_size / Elf32_Sym::kSize;
      const uint32_t moved = L.at[rs.sh_info];
      for (uint64_t q = 0; q < rs.sh_size / Elf32_Rel::kSize; ++q) {
        Elf32_Rel r;
        r.read(e.o->o_praw + rs.sh_offset + q * Elf32_Rel::kSize, e.c);
        r.r_offset += moved;
        rels.push_back(r);
        const uint32_t sym = ELF32_R_SYM(r.r_info);
        if (sym == 0 || sym >= nsym) continue;
        Elf32_Sym es;
        es.read(e.o->o_praw + st.sh_offset + uint64_t(sym) * Elf32_Sym::kSize, e.c);
        if (ELF32_ST_BIND(es.st_info) != STB_LOCAL || es.st_shndx >= n || !e.section_kind(es.st_shndx))
          continue;
        const uint32_t bias = L.at[es.st_shndx] + (ELF32_ST_TYPE(es.st_info) == STT_SECTION ? 0 : es.st_value);
        if (bias) fixes.push_back({r.r_offset, ELF32_R_TYPE(r.r_info), sym, bias});
      }
    }
    const bool own = j.pieces.size() > 1 || !fixes.empty() || j.rels.size() > 1;
    if (!own) {
      const size_t i = j.pieces[0];
      if (e.has_bits(i)) s.s_scnptr = int32_t(e.sh[i].sh_offset);
      if (!rels.empty()) s.s_relptr = int32_t(e.sh[j.rels[0]].sh_offset);
    } else {
      if (j.bits) {
        // A joined section is made in memory: it holds the file's bytes and
        // the alignment between its pieces, no more.  A larger one comes
        // from a damaged size or alignment and must not size a buffer.
        if (j.size > uint64_t(e.o->o_size) + 0x10000 * uint64_t(j.pieces.size())) return false;
        const uint64_t at = put(j.size);
        unsigned char *p = tail.data() + at;
        for (size_t i : j.pieces) {
          if (!e.has_bits(i) || e.sh[i].sh_size == 0) continue;
          if (!e.contains(e.sh[i].sh_offset, e.sh[i].sh_size)) return false;
          std::memcpy(p + L.at[i], e.o->o_praw + e.sh[i].sh_offset, e.sh[i].sh_size);
        }
        apply_fixes(fixes, p, j.size, e.c);
        s.s_scnptr = int32_t(base + at);
      }
      if (!rels.empty()) {
        const uint64_t at = put(rels.size() * Elf32_Rel::kSize);
        for (size_t q = 0; q < rels.size(); ++q) rels[q].write(tail.data() + at + q * Elf32_Rel::kSize, e.c);
        s.s_relptr = int32_t(base + at);
      }
    }
    s.s_nreloc = uint16_t(rels.size() > 0xffff ? 0xffff : rels.size());
    scns.push_back(s);
  }
  if (!e.o->o_phdrr) {
    const PlainSymbols plain = plain_symbols(e, L.at);
    if (plain.symtab) {
      const uint64_t at = put(plain_size(plain));
      write_plain(plain, tail.data() + at, base + at, e.c);
      *symptr = uint32_t(base + at);
    }
  }
  return base + tail.size() <= 0x7fffffff;
}

// The view of one descriptor, parsed once and kept with it (the link
// editor asks for the headers, the counts and the joined layout of each
// input many times).  It remembers what it was parsed from, so that a
// descriptor whose image or headers moved is parsed again.
struct ElfParse final : obj_parse {
  const unsigned char *raw = nullptr, *secthdr = nullptr;
  size_t size = 0;
  int type = 0, order = 0;
  bool ok = false;
  Elf e;
  bool have_layout = false;
  Layout layout;  // a relocatable object's, on first use

  bool made_from(const obj *o) const {
    return raw == o->o_praw && secthdr == o->o_psecthdr && size == o->o_size && type == o->o_type &&
           order == o->o_order;
  }
};

ElfParse *parse_of(obj *o) {
  if (!o) return nullptr;
  auto *p = dynamic_cast<ElfParse *>(obj_kept_parse(o));
  if (!p || !p->made_from(o)) {
    p = new ElfParse;
    p->raw = o->o_praw;
    p->secthdr = o->o_psecthdr;
    p->size = o->o_size;
    p->type = o->o_type;
    p->order = o->o_order;
    p->ok = p->e.load(o);
    obj_keep_parse(o, p);
  }
  return p;
}

// The descriptor's ELF view, null when it is no ELF object or is malformed.
const Elf *elf_of(obj *o) {
  ElfParse *p = parse_of(o);
  return p && p->ok ? &p->e : nullptr;
}

// The sections of a relocatable object joined by kind.
const Layout &layout_of(obj *o) {
  ElfParse *p = parse_of(o);
  if (!p->have_layout) {
    p->layout = join_by_kind(p->e);
    p->have_layout = true;
  }
  return p->layout;
}

}  // namespace

// ---- The link editor's routines --------------------------------------------------

int obj_section_reloc_type(obj *o, int i) {
  const Elf *ep = elf_of(o);
  if (!ep || i < 0 || size_t(i) >= ep->sh.size()) return 0;
  const Elf &e = *ep;
  const Kind *k = e.section_kind(size_t(i));
  return k ? k->rsn : 0;
}

unsigned char *obj_raw_bits(obj *o, const char *name) {
  const Elf *ep = name ? elf_of(o) : nullptr;
  if (!ep) return nullptr;
  const Elf &e = *ep;
  const int i = e.find(name);
  if (i < 0 || !e.has_bits(size_t(i)) || !e.contains(e.sh[size_t(i)].sh_offset, e.sh[size_t(i)].sh_size))
    return nullptr;
  return o->o_praw + e.sh[size_t(i)].sh_offset;
}

long elf_nreloc(obj *o, uint32_t coff_flag) {
  const Elf *ep = coff_flag ? elf_of(o) : nullptr;
  if (!ep) return 0;
  const Elf &e = *ep;
  if (e.relocatable()) {
    for (const Joined &j : layout_of(o).kinds)
      if (j.kind->flag == coff_flag) return long(j.nrel);
    return 0;
  }
  for (size_t i : shown_sections(e)) {
    if (coff_flags_of(e, i) != coff_flag) continue;
    return long(e.rel_run(i).count);
  }
  return 0;
}

std::vector<uint32_t> elf_joined_places(obj *o) {
  const Elf *e = elf_of(o);
  if (!e || !e->relocatable()) return {};
  return layout_of(o).at;
}

bool elf_places_plain(obj *o) {
  const Elf *e = elf_of(o);
  if (!e || !e->relocatable()) return true;
  // The symbols of a section left out become references.
  if (std::find(e->left_out.begin(), e->left_out.end(), true) != e->left_out.end()) return false;
  // The names whose symbols gas gives the class of their kind.
  static constexpr std::string_view kPlain[] = {".text", ".data", ".bss", ".rodata", ".rdata",
                                                ".sdata", ".sbss", ".init", ".fini"};
  for (const Joined &j : layout_of(o).kinds) {
    if (j.pieces.size() != 1) return false;
    const std::string_view name = e->names[j.pieces[0]];
    if (std::find(std::begin(kPlain), std::end(kPlain), name) == std::end(kPlain)) return false;
  }
  return true;
}

std::vector<elf_group> elf_section_groups(obj *o) {
  std::vector<elf_group> groups;
  const Elf *ep = elf_of(o);
  if (!ep || !ep->relocatable()) return groups;
  const Elf &e = *ep;
  const size_t n = e.sh.size();
  for (size_t g = 1; g < n; ++g) {
    const Elf32_Shdr &h = e.sh[g];
    if (h.sh_type != SHT_GROUP) continue;
    // A group that cannot be read whole is no group: its members stay
    // ordinary sections.
    if (h.sh_size < 4 || h.sh_size % 4 != 0 || !e.contains(h.sh_offset, h.sh_size) || h.sh_link >= n) continue;
    const Elf32_Shdr &st = e.sh[h.sh_link];
    if (st.sh_type != SHT_SYMTAB || h.sh_info == 0 || uint64_t(h.sh_info) >= st.sh_size / Elf32_Sym::kSize ||
        !e.contains(st.sh_offset, st.sh_size) || st.sh_link >= n ||
        !e.contains(e.sh[st.sh_link].sh_offset, e.sh[st.sh_link].sh_size))
      continue;
    Elf32_Sym sig;
    sig.read(o->o_praw + st.sh_offset + uint64_t(h.sh_info) * Elf32_Sym::kSize, e.c);
    const plat::View strs(o->o_praw + e.sh[st.sh_link].sh_offset, e.sh[st.sh_link].sh_size);
    elf_group grp;
    grp.shndx = uint32_t(g);
    // gas names a group by a section symbol when its signature is a
    // section's name.
    if (ELF32_ST_TYPE(sig.st_info) == STT_SECTION && sig.st_shndx < n) {
      grp.signature = std::string(e.names[sig.st_shndx]);
    } else if (auto nm = strs.cstr(sig.st_name)) {
      grp.signature = std::string(*nm);
    }
    if (grp.signature.empty()) continue;
    const unsigned char *w = o->o_praw + h.sh_offset;
    grp.comdat = (e.c.r32(w) & GRP_COMDAT) != 0;
    bool ok = true;
    for (uint32_t k = 1; k < h.sh_size / 4 && ok; ++k) {
      const uint32_t m = e.c.r32(w + 4 * k);
      ok = m != 0 && m < n && m != g;
      grp.members.push_back(m);
    }
    if (ok) groups.push_back(std::move(grp));
  }
  return groups;
}

std::vector<elf_joined_section> elf_joined_sections(obj *o) {
  std::vector<elf_joined_section> out;
  const Elf *e = elf_of(o);
  if (!e || !e->relocatable()) return out;
  const Layout &L = layout_of(o);
  for (const Joined &j : L.kinds)
    for (size_t i : j.pieces) {
      elf_joined_section x;
      x.shndx = uint32_t(i);
      x.rsn = j.kind->rsn;
      x.place = L.at[i];
      x.size = e->sh[i].sh_size;
      x.align = e->sh[i].sh_addralign;
      for (size_t t : e->rels_of(i))
        if (e->contains(e->sh[t].sh_offset, e->sh[t].sh_size)) x.nrel += e->sh[t].sh_size / Elf32_Rel::kSize;
      x.name = std::string(e->names[i]);
      out.push_back(std::move(x));
    }
  return out;
}

bool elf_left_out(obj *o, uint32_t i) {
  const Elf *e = elf_of(o);
  return e && i < e->left_out.size() && e->left_out[i];
}

uint32_t elf_section_storage_class(obj *o, int i) {
  const Elf *e = elf_of(o);
  if (!e || i <= 0 || size_t(i) >= e->sh.size()) return scNil;
  return storage_class(*e, uint16_t(i));
}

const char *elf_unplaced_section(obj *o) {
  const Elf *e = elf_of(o);
  if (!e || !e->relocatable()) return nullptr;
  for (size_t i = 1; i < e->sh.size(); ++i)
    if (e->unplaceable(i)) return e->names[i].empty() ? "(unnamed)" : e->names[i].data();
  return nullptr;
}

const char *elf_overaligned_section(obj *o, uint32_t limit, uint32_t *align) {
  const Elf *e = elf_of(o);
  if (!e || !e->relocatable()) return nullptr;
  for (size_t i : shown_sections(*e)) {
    const Elf32_Shdr &h = e->sh[i];
    if (!e->section_kind(i) || h.sh_size == 0 || h.sh_addralign <= limit) continue;
    if (align) *align = h.sh_addralign;
    return e->names[i].empty() ? "(unnamed)" : e->names[i].data();
  }
  return nullptr;
}

int elf_spoof_coffhdrs(obj *o, filehdr *fh, aouthdr *ah, scnhdr *sh, std::vector<unsigned char> *tail) {
  const Elf *ep = fh && ah && sh ? elf_of(o) : nullptr;
  if (!ep) return -1;
  const Elf &e = *ep;
  std::vector<scnhdr> scns;
  uint32_t symptr = 0;
  if (e.relocatable()) {
    // One header per kind, the sections of a kind joined.
    const Layout &L = layout_of(o);
    std::vector<unsigned char> own;
    std::vector<unsigned char> &t = tail ? *tail : own;
    t.clear();
    if (!L.ok || !link_view(e, L, (uint64_t(o->o_size) + 15) & ~uint64_t(15), scns, t, &symptr)) return -1;
    if (!tail) symptr = 0;
  } else {
    // Sections of a known kind first, so that none of them is crowded out.
    std::vector<size_t> order;
    for (size_t i : shown_sections(e))
      if (coff_flags_of(e, i)) order.push_back(i);
    for (size_t i : shown_sections(e))
      if (!coff_flags_of(e, i)) order.push_back(i);
    if (order.size() > size_t(kSpoofSections)) order.resize(kSpoofSections);
    for (size_t i : order) {
      scnhdr s = section_header(e, i);
      if (e.has_bits(i)) s.s_scnptr = int32_t(e.sh[i].sh_offset);
      const Elf::RelRun run = e.rel_run(i);
      if (run.count) {
        s.s_relptr = int32_t(run.offset);
        s.s_nreloc = uint16_t(run.count > 0xffff ? 0xffff : run.count);
      }
      if (!run.complete)
        obj_msg_warning("%s: relocations of section %s are split over tables apart: only the first %lu are read\n",
                        obj_name(o) ? obj_name(o) : "", std::string(e.names[i]).c_str(),
                        static_cast<unsigned long>(run.count));
      scns.push_back(s);
    }
  }
  if (scns.size() > size_t(kSpoofSections)) scns.resize(kSpoofSections);
  fill_filehdr(e, *fh, int(scns.size()));
  fill_aouthdr(e, scns, *ah);
  if (symptr) {
    fh->f_symptr = int32_t(symptr);
    fh->f_nsyms = int32_t(cbHDRR);
  }
  for (size_t k = 0; k < scns.size(); ++k) sh[k] = scns[k];
  return int(scns.size());
}

// ---- The COFF image of an ELF object -----------------------------------------------
//
// Layout: file header, optional header, section headers, then (from a
// 16-byte boundary H) the whole ELF file, then the converted relocations.
// Section contents and the .mdebug tables keep their place in the copied
// ELF file, so their offsets are the ELF ones plus H.

bool ld_elf_image(obj *o, std::vector<unsigned char> &out) {
  const Elf *ep = elf_of(o);
  if (!ep) return false;
  const Elf &e = *ep;
  const std::vector<size_t> &shown = shown_sections(e);
  if (shown.size() > 0xffff) return false;
  const uint64_t head = FILHSZ + AOUTHSZ + SCNHSZ * uint64_t(shown.size());
  const uint64_t H = (head + 15) & ~uint64_t(15);
  const auto ext = external_index(e);
  // Without .mdebug the ELF symbol table stands in for the symbolic tables.
  const PlainSymbols plain = o->o_phdrr ? PlainSymbols{} : plain_symbols(e);
  std::vector<int> rsn(e.sh.size(), 0);
  for (size_t i = 0; i < e.sh.size(); ++i)
    if (const Kind *k = e.section_kind(i)) rsn[i] = k->rsn;

  std::vector<scnhdr> scns;
  std::vector<std::vector<reloc>> rels(shown.size());
  for (size_t k = 0; k < shown.size(); ++k) {
    const size_t i = shown[k];
    scnhdr s = section_header(e, i);
    if (e.has_bits(i)) {
      if (!e.contains(e.sh[i].sh_offset, e.sh[i].sh_size)) return false;
      s.s_scnptr = int32_t(H + e.sh[i].sh_offset);
    }
    for (size_t r : e.rels_of(i)) {
      const Elf32_Shdr &rs = e.sh[r];
      if (!e.contains(rs.sh_offset, rs.sh_size) || rs.sh_link >= e.sh.size()) return false;
      const Elf32_Shdr &symtab = e.sh[rs.sh_link];
      if (!e.contains(symtab.sh_offset, symtab.sh_size)) return false;
      const uint64_t nsym = symtab.sh_size / 16;
      plat::View strs;
      if (symtab.sh_link < e.sh.size() && e.contains(e.sh[symtab.sh_link].sh_offset, e.sh[symtab.sh_link].sh_size))
        strs = plat::View(o->o_praw + e.sh[symtab.sh_link].sh_offset, e.sh[symtab.sh_link].sh_size);
      for (uint64_t j = 0; j < rs.sh_size / 8; ++j) {
        Elf32_Rel er;
        er.read(o->o_praw + rs.sh_offset + j * 8, e.c);
        reloc cr{};
        cr.r_vaddr = int32_t(er.r_offset + (e.eh.e_type == ET_REL ? e.sh[i].sh_addr : 0));
        cr.r_type = map_reloc_type(ELF32_R_TYPE(er.r_info));
        const uint32_t sym = ELF32_R_SYM(er.r_info);
        if (sym != 0 && sym < nsym) {
          Elf32_Sym es;
          es.read(o->o_praw + symtab.sh_offset + uint64_t(sym) * 16, e.c);
          if (ELF32_ST_BIND(es.st_info) == STB_LOCAL) {
            cr.r_symndx = es.st_shndx < rsn.size() ? uint32_t(rsn[es.st_shndx]) : 0;
          } else if (plain.symtab == rs.sh_link && sym < plain.ext_of.size() && plain.ext_of[sym] >= 0) {
            cr.r_extern = 1;
            cr.r_symndx = uint32_t(plain.ext_of[sym]);
          } else if (auto name = strs.cstr(es.st_name)) {
            auto it = ext.find(*name);
            if (it != ext.end()) {
              cr.r_extern = 1;
              cr.r_symndx = it->second;
            }
          }
        }
        rels[k].push_back(cr);
      }
    }
    scns.push_back(s);
  }

  uint64_t nrel = 0;
  for (auto &r : rels) nrel += r.size() + (r.size() >= 0xffff ? 1 : 0);
  // The stand-in tables follow the relocations: header, locals, externals,
  // local strings, external strings.
  const uint64_t plain_at = H + o->o_size + nrel * RELSZ;
  const uint64_t total = plain_at + plain_size(plain);
  if (total > 0x7fffffff) return false;
  out.assign(size_t(total), 0);
  unsigned char *img = out.data();
  std::memcpy(img + H, o->o_praw, o->o_size);

  // Relocations after the copy, a section's entries together.
  uint64_t at = H + o->o_size;
  for (size_t k = 0; k < scns.size(); ++k) {
    if (rels[k].empty()) continue;
    scns[k].s_relptr = int32_t(at);
    if (rels[k].size() >= 0xffff) {
      // The count does not fit the header: the first entry carries it.
      reloc count{};
      count.r_vaddr = int32_t(rels[k].size() + 1);
      count.write(img + at, e.c);
      at += RELSZ;
      scns[k].s_nreloc = 0xffff;
      scns[k].s_flags |= S_NRELOC_OVFL;
    } else {
      scns[k].s_nreloc = uint16_t(rels[k].size());
    }
    for (const reloc &r : rels[k]) {
      r.write(img + at, e.c);
      at += RELSZ;
    }
  }

  filehdr fh;
  aouthdr ah;
  fill_filehdr(e, fh, int(scns.size()));
  fill_aouthdr(e, scns, ah);
  if (plain.symtab) {
    write_plain(plain, img + plain_at, plain_at, e.c);
    fh.f_symptr = int32_t(plain_at);
    fh.f_nsyms = int32_t(cbHDRR);
  }
  if (o->o_phdrr) {
    // The .mdebug tables: file offsets in ELF, image offsets here.
    const uint64_t md = uint64_t(o->o_phdrr - o->o_praw);
    HDRR hd;
    hd.read(img + H + md, e.c);
    auto move = [&](int32_t count, int32_t &offset) {
      if (count > 0) offset = int32_t(int64_t(offset) + int64_t(H));
    };
    move(hd.cbLine, hd.cbLineOffset);
    move(hd.idnMax, hd.cbDnOffset);
    move(hd.ipdMax, hd.cbPdOffset);
    move(hd.isymMax, hd.cbSymOffset);
    move(hd.ioptMax, hd.cbOptOffset);
    move(hd.iauxMax, hd.cbAuxOffset);
    move(hd.issMax, hd.cbSsOffset);
    move(hd.issExtMax, hd.cbSsExtOffset);
    move(hd.ifdMax, hd.cbFdOffset);
    move(hd.crfd, hd.cbRfdOffset);
    move(hd.iextMax, hd.cbExtOffset);
    hd.write(img + H + md, e.c);
    fh.f_symptr = int32_t(H + md);
  }
  fh.write(img, e.c);
  ah.write(img + FILHSZ, e.c);
  for (size_t k = 0; k < scns.size(); ++k) scns[k].write(img + FILHSZ + AOUTHSZ + k * SCNHSZ, e.c);
  return true;
}

// The two relocation-type maps, one table each way.
namespace {
constexpr int kElfToCoff[] = {R_ABS,   R_REFHALF, R_REFWORD, -1, R_JMPADDR, R_REFHI,
                              R_REFLO, R_GPREL,   R_LITERAL, -1, -1};
constexpr int kCoffToElf[] = {R_MIPS_NONE,    R_MIPS_16,      R_MIPS_32,   R_MIPS_26,
                              R_MIPS_HI16,    R_MIPS_LO16,    R_MIPS_GPREL16,
                              R_MIPS_LITERAL, R_MIPS_GOT16,   R_MIPS_PC16};
}  // namespace

int map_elf_reloc_type(uint32_t elf_type) {
  return elf_type < std::size(kElfToCoff) ? kElfToCoff[elf_type] : -1;
}

int map_coff_reloc_type(uint32_t coff_type) {
  return coff_type < std::size(kCoffToElf) ? kCoffToElf[coff_type] : -1;
}
