// telmar's ELF output: the headers in front of the sections, the section
// header table and its names, the register information, the file offset of
// every output buffer, the ELF symbols and the ELF relocation entries.
#include "elfhdr.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "abiflags.h"
#include "coffhdr.h"
#include "compact.h"
#include "diag.h"
#include "dynscn.h"
#include "fdmerge.h"
#include "globals.h"
#include "gptables.h"
#include "layout.h"
#include "merge.h"
#include "output.h"
#include "platform/ldfcn.h"
#include "rlocals.h"
#include "rsplit.h"
#include "tables.h"
#include "telmar.h"
#include "unwind.h"

int elf_section_sym[13];
uint32_t elf_symbol_count;
std::vector<uint32_t> elf_symndx;
int t_ndx, i_ndx, f_ndx, rd_ndx, d_ndx, sd_ndx, sb_ndx, b_ndx, l8_ndx, l4_ndx;
OUTBUF *symtab_outbuf, *symtab_globals_outbuf;

namespace {

namespace text {
constexpr const char *kNoMemory = "ran out of memory\n";
constexpr const char *kLibMagic = "ELF won't handle LIBMAGIC files\n";
constexpr const char *kLibSection = "ELF won't handle .lib section\n";
constexpr const char *kHeaderSex = "Unknown header sex\n";
constexpr const char *kMixedSex = "ELF does not handle SMIPSEBMAGIC and SMIPSELMAGIC objects\n";
constexpr const char *kSegments = "ELF won't handle .xdata and .pdata sections\n";
constexpr const char *kEntryNotText = "Entry point: %s not in .text section\n";
constexpr const char *kRelocArea =
    "Assertion ((relptr %% SCNROUND) == 0) failed at line %d in %s\n";
constexpr const char *kStorageClass = "Unsupported storage class %d\n";
constexpr const char *kSymbolType = "Unsupported symbol type %d\n";
constexpr const char *kRelocIndex = "Unsupported relocation index %d\n";
constexpr const char *kRelocType = "Unsupported relocation type %d\n";
constexpr const char *kUnknownDynamic = "Don't know what to do with %s\n";
constexpr const char *kAssert = "Assertion (%s != SHN_UNDEF) failed at line %d in %s\n";
}  // namespace text

constexpr uint32_t kScnRound = 16;
constexpr uint32_t SHF_MIPS_GPREL = 0x10000000;

std::vector<Elf32_Shdr> shdrs;
std::vector<char> names;  // the section-name table; offset 0 is the empty name
OUTBUF *elf_hdrr_outbuf, *shstr_outbuf;

uint32_t r16(int64_t v) { return uint32_t((v + 15) & ~int64_t(15)); }

// A relocatable output is loaded by no one: it gets no interpreter and no
// header segment, which no load segment could cover.
bool abi() { return abi_output && !relocatable; }

// The section symbols of a relocatable output, by COFF section number.
struct SectionSymbol {
  const char *name;
  int scn;
  int sc;
};
constexpr SectionSymbol kSectionSymbols[] = {
    {"+rodata", R_SN_RDATA, scRData}, {"+text", R_SN_TEXT, scText},
    {"+init", R_SN_INIT, scInit},     {"+fini", R_SN_FINI, scFini},
    {"+data", R_SN_DATA, scData},     {"+lit8", R_SN_LIT8, 24},
    {"+lit4", R_SN_LIT4, 25},         {"+sdata", R_SN_SDATA, scSData},
    {"+sbss", R_SN_SBSS, scSBss},     {"+bss", R_SN_BSS, scBss}};

MEXTR *section_symbol[13];  // a relocatable output's section symbols, by section number

void enter_section_symbols() {
  for (const SectionSymbol &s : kSectionSymbols) {
    MEXTR *m = slookup_mext(s.name);
    if (!m) {
      m = senter_mext(s.name);
      m->ext.asym.st = stNil;
      m->ext.asym.sc = uint32_t(s.sc);
      m->ext.asym.value = s.scn;
    }
    section_symbol[s.scn] = m;
  }
}

// The output section a section symbol stands for (0: none in the output),
// or -1 for any other external.
int section_symbol_ndx(const MEXTR *e) {
  static const int *const kNdx[13] = {nullptr, &t_ndx, &rd_ndx, &d_ndx, &sd_ndx, &sb_ndx, &b_ndx,
                                      &i_ndx,  &l8_ndx, &l4_ndx, nullptr, nullptr, &f_ndx};
  for (int scn = 1; scn < 13; ++scn)
    if (kNdx[scn] && section_symbol[scn] == e) return *kNdx[scn];
  return -1;
}

bool elf_local(const MEXTR *e) { return e->ext.asym.st == stNil || e->ext.asym.st == stLocal; }

bool undefined_class(uint32_t sc) { return sc == scNil || sc == scUndefined || sc == scSUndefined; }

// An ELF input's definition that .symtab keeps with its attributes (not one
// a shared object gives).
bool elf_definition(const MEXTR *e) {
  return e->elf_from == EF_DEFINITION && !undefined_class(e->ext.asym.sc) && mext_state(e) != MS_SHARED;
}

// A global symbol of the output is STB_GNU_UNIQUE: the file then follows
// the GNU ABI, by which readers know that binding.
bool gnu_binding;

// Numbers the n externals for .symtab, the inputs' own `inputs` symbols
// between its local and its global externals; returns the count of its
// locals, the null symbol included, and the index of the first of the
// inputs' own in *first_input.
uint32_t number_elf_symbols(int n, uint32_t inputs, uint32_t *first_input) {
  elf_symndx.assign(size_t(n > 0 ? n : 0), 0);
  uint32_t k = 1, locals = 1;
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < n; ++i) {
      const MEXTR *e = map_xmext(i);
      if (elf_local(e) != (pass == 0) || section_symbol_ndx(e) == 0) continue;
      elf_symndx[size_t(mextx(e))] = k++;
      if (pass == 1 && e->elf_unique && elf_definition(e)) gnu_binding = true;
    }
    if (pass == 0) {
      k = rsplit_number_symbols(k);
      *first_input = k;
      k += inputs;
      locals = k;
    }
  }
  elf_symbol_count = k;
  for (int scn = 0; scn < 13; ++scn)
    elf_section_sym[scn] = section_symbol[scn] ? int(elf_symndx[size_t(mextx(section_symbol[scn]))]) : 0;
  return locals;
}

void put_phdr(const plat::Codec &c, uint32_t type, uint32_t offset, uint32_t vaddr,
              uint32_t filesz, uint32_t memsz, uint32_t flags, uint32_t align) {
  Elf32_Phdr p{};
  p.p_type = type;
  p.p_offset = offset;
  p.p_vaddr = p.p_paddr = vaddr;
  p.p_filesz = filesz;
  p.p_memsz = memsz;
  p.p_flags = flags;
  p.p_align = align;
  unsigned char img[Elf32_Phdr::kSize];
  p.write(img, c);
  write_outbuf(hdr_outbuf, img, long(sizeof img));
}

void pad_to(OUTBUF *b, int64_t &at, int64_t to) {
  static const unsigned char zeros[16] = {};
  while (at < to) {
    const int64_t n = to - at < 16 ? to - at : 16;
    write_outbuf(b, zeros, long(n));
    at += n;
  }
}

// One output section's description before it gets a header.
struct Part {
  const char *name;
  int32_t size;
  uint32_t addr;
  int32_t *nreloc;
  OUTBUF **buf;
  OUTBUF **relbuf;
  const char *relname;
  int *ndx;
};

int dyn_ndx;

// The dynamic sections of a sharable link, at consecutive addresses from
// dsoscn_base and offsets from `offset`; returns the offset after them.
int64_t dynamic_sections(int64_t offset) {
  int lib_ndx = 0, conf_ndx = 0, dyn_str_ndx = 0, dyn_sym_ndx = 0, hash_ndx = 0, rdyn_ndx = 0;
  dyn_ndx = 0;
  uint32_t addr = dsoscn_base;
  for (int e = 1; e < 10; ++e) {
    scnhdr &d = dsoscn[e];
    if (d.s_size == 0) continue;
    char name[10] = {};
    std::memcpy(name, d.s_name, 8);
    if (std::strcmp(name, ".conflic") == 0) std::strcpy(name, ".conflict");
    static const struct {
      const char *name;
      uint32_t type, entsize;
    } kKinds[] = {{".liblist", SHT_MIPS_LIBLIST, 20}, {".conflict", SHT_MIPS_CONFLICT, 4},
                  {".dynamic", SHT_DYNAMIC, 8},        {".dynstr", SHT_STRTAB, 0},
                  {".dynsym", SHT_DYNSYM, 16},         {".hash", SHT_HASH, 4},
                  {".rel.dyn", SHT_REL, 8}};
    int kind = -1;
    for (int k = 0; k < int(std::size(kKinds)); ++k)
      if (std::strcmp(name, kKinds[k].name) == 0) kind = k;
    if (kind < 0) {
      error(1, text::kUnknownDynamic, name);
      continue;
    }
    d.s_vaddr = d.s_paddr = int32_t(addr);
    d.s_scnptr = int32_t(offset);
    const int ndx = new_section(strtab(name), kKinds[kind].type, SHF_ALLOC, addr,
                                uint32_t(offset), dynscn_exact_size(name, uint32_t(d.s_size)), 0,
                                kind == 0 ? uint32_t(nliblist) : 0, 16, kKinds[kind].entsize);
    int *const slot[] = {&lib_ndx, &conf_ndx, &dyn_ndx, &dyn_str_ndx, &dyn_sym_ndx, &hash_ndx,
                         &rdyn_ndx};
    *slot[kind] = ndx;
    addr += uint32_t(d.s_size);
    offset += d.s_size;
  }
  if (!dyn_sym_ndx) error(1, text::kAssert, "dyn_sym_ndx", __LINE__, __FILE_NAME__);
  if (!dyn_str_ndx) error(1, text::kAssert, "dyn_str_ndx", __LINE__, __FILE_NAME__);
  if (!dyn_ndx) error(1, text::kAssert, "dyn_ndx", __LINE__, __FILE_NAME__);
  if (!hash_ndx) error(1, text::kAssert, "hash_ndx", __LINE__, __FILE_NAME__);
  for (int k : {dyn_sym_ndx, dyn_ndx, lib_ndx})
    if (k) shdrs[size_t(k)].sh_link = uint32_t(dyn_str_ndx);
  // The local dynamic symbols come first: sh_info is the first global one.
  shdrs[size_t(dyn_sym_ndx)].sh_info = uint32_t(first_global_dynsym());
  for (int k : {hash_ndx, rdyn_ndx, conf_ndx})
    if (k) shdrs[size_t(k)].sh_link = uint32_t(dyn_sym_ndx);
  return offset;
}

}  // namespace

// Executables and shared objects say which FPU register model their code
// needs; a relocatable output keeps the ISA, extensions and FP ABI for the
// link that takes it, which refuses what its inputs would have refused.
static bool has_abiflags() { return true; }
// Only what is loaded has segments that point at it.
static bool abiflags_segment() { return !relocatable; }
// Its record follows .reginfo: 24 bytes on an 8-byte boundary, which a
// 16-byte .reginfo slot leaves.
static constexpr uint32_t kAbiFlagsSize = Elf_MIPS_ABIFlags_v0::kSize;

int Elf_hdr_size() {
  int64_t n = 84 + 32;
  if (has_abiflags()) n += 16;       // its record after .reginfo's 24 bytes
  if (abiflags_segment()) n += 32;  // and its program header
  n += r16(int64_t(pt_interp_name.size()) + 1);
  if (abi()) n += no_elf_phdr ? 32 : 64;
  if (sharable > 0) n += 32;
  if (unwind_search_table()) n += 32;  // PT_GNU_EH_FRAME
  int64_t text = int64_t(t_size) + i_size + f_size;
  int64_t data = int64_t(d_size) + l8_size + l4_size + sd_size + sb_size + b_size;
  if (outmagic == 0x107)
    data += rd_size;
  else
    text += rd_size;
  if (sharable > 0) {
    text += dsoscn_t_size;
    data += got_size;
  }
  if (text > 0) n += 32;
  if (data > 0) n += 32;
  return int(r16(n));
}

uint32_t strtab(const char *name) {
  const size_t at = names.size();
  try {
    if (names.capacity() == 0) names.reserve(4096);
    names.insert(names.end(), name, name + std::strlen(name) + 1);
  } catch (...) {
    error(1, "%s", text::kNoMemory);
  }
  return uint32_t(at);
}

Elf32_Shdr &section_header(int ndx) { return shdrs.at(size_t(ndx)); }

int new_section(uint32_t name, uint32_t type, uint32_t flags, uint32_t address, uint32_t offset,
                uint32_t size, uint32_t link, uint32_t info, uint32_t alignment,
                uint32_t entry_size) {
  Elf32_Shdr h{};
  h.sh_name = name;
  h.sh_type = type;
  h.sh_flags = flags;
  h.sh_addr = address;
  h.sh_offset = offset;
  h.sh_size = size;
  h.sh_link = link;
  h.sh_info = info;
  h.sh_addralign = alignment;
  h.sh_entsize = entry_size;
  try {
    if (shdrs.capacity() == 0) shdrs.reserve(10);
    shdrs.push_back(h);
  } catch (...) {
    error(1, "%s", text::kNoMemory);
  }
  return int(shdrs.size() - 1);
}

void melf_hdr(int first_offset, int num_undefs, int /*nscns*/) {
  const bool dynamic = sharable > 0;
  reset_elfhdr();
  names.assign(1, '\0');

  // Step 1: relocation entries and gp tables exist in relocatable outputs only.
  int32_t sd_gpt_count = 0, sb_gpt_count = 0;
  if (!relocatable) {
    t_nreloc = i_nreloc = f_nreloc = rd_nreloc = d_nreloc = sd_nreloc = 0;
  } else {
    enter_section_symbols();
    if (d_size > 0 || sd_size > 0) sd_gpt_count = sd_mgpt.count;
    if (b_size > 0 || sb_size > 0) sb_gpt_count = sb_mgpt.count;
  }

  // Step 2: the symbolic header's counts, with the null external.
  HDRR &hdrr = out_hdrr;
  symbolic_counts(hdrr);
  if (!sflag) hdrr.iextMax = imextMax + 1;

  // Steps 3 and 4: what ELF cannot carry.
  if (outmagic == 0x123) error(1, "%s", text::kLibMagic);
  if (l_size != 0) error(1, "%s", text::kLibSection);
  if (headersex != 0 && headersex != 1) error(1, "%s", text::kHeaderSex);
  if (targetsex != headersex) error(1, "%s", text::kMixedSex);
  // Exception-table sections have no place among the sections written.
  if (seg_size[0] != 0 || seg_size[1] != 0) error(1, "%s", text::kSegments);
  const plat::Codec &codec = headersex == 1 ? plat::kLittleCodec : plat::kBigCodec;
  const bool zmagic = outmagic == 0x10b;

  // Step 5: the relocation area, the gp-table area and the symbolic header.
  int64_t relptr;
  if (!dynamic && !zmagic)
    relptr = int64_t(first_offset) + t_size + i_size + f_size + rd_size + d_size + l8_size +
             l4_size + sd_size;
  else
    relptr = int64_t(z_tsize) + z_dsize;
  if (relptr % kScnRound != 0) error(1, text::kRelocArea, __LINE__, __FILE_NAME__);
  const int64_t nrel = int64_t(t_nreloc) + i_nreloc + f_nreloc + rd_nreloc + d_nreloc + sd_nreloc +
                       unwind_relocation_count();
  const int64_t gpt_area = relptr + 8 * nrel;
  const int64_t symptr = gpt_area + 8 * (int64_t(sd_gpt_count) + sb_gpt_count);
  out_filehdr = filehdr{};
  if (!sflag) {
    out_filehdr.f_symptr = int32_t(symptr);
    out_filehdr.f_nsyms = int32_t(HDRR::kSize);
  }

  // Step 6: the entry point.
  uint32_t entry;
  if (entrypt) {
    entry = uint32_t(entrypt->ext.asym.value);
    if (entrypt->ext.asym.sc != scText) error(8, text::kEntryNotText, entrypt->name);
  } else if (dynamic && num_undefined_text > 0) {
    entry = stubs_address + 16u * uint32_t(num_undefined_text);
  } else {
    entry = t_base;
  }

  // Step 7: the segments.
  uint32_t text_vaddr, text_off, text_size, data_vaddr, data_filesz, data_memsz;
  if (zmagic) {
    text_vaddr = (dynamic ? dsoscn_base : rd_base) - uint32_t(first_offset);
    text_off = 0;
    text_size = z_tsize;
    data_vaddr = data_base;
    data_filesz = z_dsize;
    data_memsz = z_dsize + z_bsize;
  } else if (outmagic == 0x107) {
    text_vaddr = t_base;
    text_off = uint32_t(first_offset);
    text_size = size_sum(t_size, i_size, f_size);
    data_vaddr = rd_base;
    data_filesz = size_sum(rd_size, d_size, l8_size, l4_size, sd_size);
    data_memsz = data_filesz + size_sum(sb_size, b_size);
  } else {
    text_vaddr = rd_base;
    text_off = uint32_t(first_offset);
    text_size = size_sum(rd_size, t_size, i_size, f_size);
    data_vaddr = d_base;
    data_filesz = size_sum(d_size, l8_size, l4_size, sd_size);
    data_memsz = data_filesz + size_sum(sb_size, b_size);
  }
  // The headers' own addresses count from the start of the text segment's file image.
  const uint32_t image_vaddr = text_vaddr - text_off;
  // A relocatable object's sections have no address.
  auto section_vaddr = [&](uint32_t off) { return rflag ? 0 : image_vaddr + off; };
  const bool phdr_entry = abi() && !no_elf_phdr;
  const int phnum = (phdr_entry ? 1 : 0) + (abi() ? 1 : 0) + 1 + (abiflags_segment() ? 1 : 0) +
                    (dynamic ? 1 : 0) + (text_size > 0 ? 1 : 0) + (data_memsz > 0 ? 1 : 0) +
                    (unwind_search_table() ? 1 : 0);
  const uint32_t phdr_end = 52 + 32u * uint32_t(phnum);
  const uint32_t interp_size = uint32_t(pt_interp_name.size()) + 1;
  const uint32_t interp_off = r16(phdr_end);
  const uint32_t reginfo_off = abi() ? r16(interp_off + interp_size) : interp_off;
  const uint32_t abiflags_off = reginfo_off + 24;
  TELMAR_ASSERT(reginfo_off + 24 + (has_abiflags() ? kAbiFlagsSize : 0) <= uint32_t(first_offset));

  // Step 8: the sections.
  new_section(0, SHT_NULL, 0, 0, 0, 0, 0, 0, 0, 0);
  if (abi())
    new_section(strtab(".interp"), SHT_PROGBITS, SHF_ALLOC, section_vaddr(interp_off), interp_off,
                interp_size, 0, 0, 16, 0);
  new_section(strtab(".reginfo"), SHT_MIPS_REGINFO, SHF_ALLOC, section_vaddr(reginfo_off),
              reginfo_off, 24, 0, 0, 16, 24);
  if (has_abiflags())
    new_section(strtab(".MIPS.abiflags"), SHT_MIPS_ABIFLAGS, SHF_ALLOC, section_vaddr(abiflags_off),
                abiflags_off, kAbiFlagsSize, 0, 0, 8, kAbiFlagsSize);

  int64_t off = first_offset;
  if (dynamic) off = dynamic_sections(first_offset);
  int64_t relat = relptr;
  std::vector<int> relsecs;
  // (A kind a relocatable output keeps sections of apart has a table for
  // each of them and for each stretch between them.)
  auto add_rel = [&](int sn, const char *name, int32_t count, int info, OUTBUF **relbuf) {
    if (count <= 0) return;
    if (!rsplit_rel_sections(sn, name, relat, count, relsecs))
      relsecs.push_back(new_section(strtab(name), SHT_REL, 0, 0, uint32_t(relat),
                                    uint32_t(8 * count), 0, uint32_t(info), 4, 8));
    if (relocatable) mk_outbuf(relbuf, int32_t(relat));
    relat += 8 * int64_t(count);
  };
  // Text-segment offsets follow the addresses: .rodata ends the text of an
  // OMAGIC output and starts it otherwise.
  int64_t rd_off, t_off;
  if (outmagic == 0x107) {
    t_off = off;
    rd_off = t_off + t_size + i_size + f_size;
  } else {
    rd_off = off;
    t_off = rd_off + rd_size;
  }
  auto add_progbits = [&](int sn, const char *name, int32_t size, uint32_t addr, uint32_t flags,
                          int *ndx, OUTBUF **buf) {
    if (size == 0) {
      if (buf == &t_outbuf || buf == &d_outbuf) mk_outbuf(buf, int32_t(off));
      return;
    }
    *ndx = rsplit_sections(sn, name, SHT_PROGBITS, flags, off);
    if (*ndx < 0)
      *ndx = new_section(strtab(name), SHT_PROGBITS, flags, addr, uint32_t(off), uint32_t(size), 0, 0, 16, 0);
    if (buf) mk_outbuf(buf, int32_t(off));
    off += size;
  };
  const uint32_t AX = SHF_ALLOC | SHF_EXECINSTR, WA = SHF_WRITE | SHF_ALLOC;
  auto text_part = [&](int sn, const char *name, int32_t size, uint32_t addr, int *ndx, OUTBUF **buf,
                       const char *relname, int32_t nrel_, OUTBUF **relbuf, uint32_t flags) {
    add_progbits(sn, name, size, addr, flags, ndx, buf);
    if (size != 0) add_rel(sn, relname, nrel_, *ndx, relbuf);
  };
  // The section groups a relocatable output keeps come before their members.
  rsplit_group_headers();
  // The unwind tables end the section that holds them.
  const int eh_host = unwind_host();
  off = rd_off;
  text_part(R_SN_RDATA, ".rodata", eh_host == R_SN_RDATA ? unwind_host_size() : rd_size, rd_base, &rd_ndx, &rd_outbuf,
            ".rel.rodata", rd_nreloc, &rd_rel_outbuf, SHF_ALLOC);
  if (eh_host == R_SN_RDATA)
    if (const int eh_ndx = unwind_sections(rd_off + unwind_host_size(), rd_base + uint32_t(unwind_host_size())))
      add_rel(0, ".rel.eh_frame", unwind_relocation_count(), eh_ndx, unwind_rel_buffer());
  off = t_off;
  text_part(R_SN_TEXT, ".text", t_size, t_base, &t_ndx, &t_outbuf, ".rel.text", t_nreloc, &t_rel_outbuf, AX);
  text_part(R_SN_INIT, ".init", i_size, i_base, &i_ndx, &i_outbuf, ".rel.init", i_nreloc, &i_rel_outbuf, AX);
  const int64_t f_off = off;
  text_part(R_SN_FINI, ".fini", eh_host == R_SN_FINI ? unwind_host_size() : f_size, f_base, &f_ndx, &f_outbuf, ".rel.fini",
            f_nreloc, &f_rel_outbuf, AX);
  if (eh_host == R_SN_FINI) unwind_sections(f_off + unwind_host_size(), f_base + uint32_t(unwind_host_size()));
  if (outmagic == 0x107) off = rd_off + rd_size;
  if (zmagic || dynamic) off = z_tsize;

  int64_t gpat = gpt_area;
  int g_sd_ndx = 0, g_sb_ndx = 0, got_ndx = 0;
  text_part(R_SN_DATA, ".data", d_size, d_base, &d_ndx, &d_outbuf, ".rel.data", d_nreloc, &d_rel_outbuf, WA);
  if (sd_size == 0 && sd_gpt_count > 0) {
    g_sd_ndx = new_section(strtab(".gptab.data"), SHT_MIPS_GPTAB, 0, 0, uint32_t(gpat),
                           uint32_t(8 * sd_gpt_count), 0, uint32_t(d_ndx), 4, 8);
    mk_outbuf(&sd_gpt_outbuf, int32_t(gpat));
    gpat += 8 * int64_t(sd_gpt_count);
  }
  auto add_got = [&] {
    if (!dynamic) return;
    got_ndx = new_section(strtab(".got"), SHT_PROGBITS, WA | SHF_MIPS_GPREL, got_base,
                          uint32_t(off), uint32_t(dsoscn[0].s_size), 0, 0, 16, 4);
    dsoscn[0].s_scnptr = int32_t(off);
    dsoscn[0].s_vaddr = dsoscn[0].s_paddr = int32_t(got_base);
    mk_outbuf(&got_outbuf, int32_t(off));
    off += r16(dsoscn[0].s_size);
  };
  if (need_big_got) add_got();
  add_progbits(R_SN_LIT8, ".lit8", l8_size, l8_base, SHF_ALLOC | SHF_MIPS_GPREL, &l8_ndx, &l8_outbuf);
  add_progbits(R_SN_LIT4, ".lit4", l4_size, l4_base, SHF_ALLOC | SHF_MIPS_GPREL, &l4_ndx, &l4_outbuf);
  text_part(R_SN_SDATA, ".sdata", sd_size, sd_base, &sd_ndx, &sd_outbuf, ".rel.sdata", sd_nreloc,
            &sd_rel_outbuf, WA | SHF_MIPS_GPREL);
  if (sd_size != 0 && sd_gpt_count > 0) {
    g_sd_ndx = new_section(strtab(".gptab.sdata"), SHT_MIPS_GPTAB, 0, 0, uint32_t(gpat),
                           uint32_t(8 * sd_gpt_count), 0, uint32_t(sd_ndx), 4, 8);
    mk_outbuf(&sd_gpt_outbuf, int32_t(gpat));
    gpat += 8 * int64_t(sd_gpt_count);
  }
  if (g_sd_ndx)
    for (int k : {d_ndx, l8_ndx, l4_ndx, sd_ndx})
      if (k) shdrs[size_t(k)].sh_link = uint32_t(g_sd_ndx);
  if (!need_big_got) add_got();
  if (sb_size != 0 && (sb_ndx = rsplit_sections(R_SN_SBSS, ".sbss", SHT_NOBITS, WA | SHF_MIPS_GPREL, off)) < 0)
    sb_ndx = new_section(strtab(".sbss"), SHT_NOBITS, WA | SHF_MIPS_GPREL, sb_base,
                         uint32_t(off), uint32_t(sb_size), 0, 0, 16, 0);
  if (sb_size != 0 && sb_gpt_count > 0) {
    g_sb_ndx = new_section(strtab(".gptab.sbss"), SHT_MIPS_GPTAB, 0, 0, uint32_t(gpat),
                           uint32_t(8 * sb_gpt_count), 0, uint32_t(sb_ndx), 4, 8);
    shdrs[size_t(sb_ndx)].sh_link = uint32_t(g_sb_ndx);
  }
  if (b_size != 0 && (b_ndx = rsplit_sections(R_SN_BSS, ".bss", SHT_NOBITS, WA, off)) < 0)
    b_ndx = new_section(strtab(".bss"), SHT_NOBITS, WA, b_base, uint32_t(off), uint32_t(b_size),
                        0, 0, 16, 0);
  if (sb_size == 0 && sb_gpt_count > 0)
    g_sb_ndx = new_section(strtab(".gptab.bss"), SHT_MIPS_GPTAB, 0, 0, uint32_t(gpat),
                           uint32_t(8 * sb_gpt_count), 0, uint32_t(b_ndx), 4, 8);
  if (sb_gpt_count > 0) mk_outbuf(&sb_gpt_outbuf, int32_t(gpat));

  // The symbolic tables, then .strtab, .symtab and .shstrtab.
  int64_t tail = symptr;
  if (!sflag) {
    const int32_t cm_at = int32_t(symptr) + int32_t(HDRR::kSize);
    if (compact_rlc) {
      cm_scnhdr = scnhdr{};
      std::memcpy(cm_scnhdr.s_name, ".comment", 8);
      cm_scnhdr.s_size = obj_cm_size(ncompactrefword);
      cm_scnhdr.s_scnptr = cm_at;
      new_section(strtab(".comment"), SHT_NOBITS, 0, 0, uint32_t(cm_at),
                  uint32_t(cm_scnhdr.s_size), 0, 0, 0, 0);
    }
    cm_scnptr = cm_at;
    hdrr.magic = magicSym;
    hdrr.vstamp = int16_t(vstamp);
    int32_t end;
    if (dynamic) {
      const int32_t lines = hdrr.ilineMax;
      hdrr.ilineMax = 0;
      end = hdrr_Offsets(hdrr, cm_at);
      hdrr.ilineMax = lines;
    } else {
      end = hdrr_Offsets(hdrr, cm_at);
    }
    new_section(strtab(".mdebug"), SHT_MIPS_DEBUG, 0, 0, uint32_t(symptr),
                uint32_t(end - int32_t(symptr)), 0, 0, 4, 0);
    tail = end;
  }
  int str_ndx = 0, sym_ndx = 0;
  const int32_t ext_strings = sflag ? 0 : imssExtMax;
  const int32_t externals = sflag ? 0 : imextMax;
  // The inputs' symbols that are not global follow the external strings in
  // .strtab and the local externals in .symtab.
  uint32_t inputs = 0, input_names = 0;
  if (keeping_input_locals()) count_input_locals(&inputs, &input_names);
  OUTBUF *input_strs = nullptr, *input_syms = nullptr;
  if (ext_strings > 0 || input_names > 0) {
    tail = r16(tail);
    str_ndx = new_section(strtab(".strtab"), SHT_STRTAB, 0, 0, uint32_t(tail),
                          uint32_t(ext_strings + 1) + input_names, 0, 0, 1, 0);
    mk_outbuf(&strtab_outbuf, int32_t(tail));
    static const unsigned char nul = 0;
    write_outbuf(strtab_outbuf, &nul, 1);
    if (input_names > 0) mk_outbuf(&input_strs, int32_t(tail + ext_strings + 1));
    tail += ext_strings + 1 + int64_t(input_names);
  }
  if (externals > 0 || inputs > 0) {
    tail = r16(tail);
    uint32_t first_input = 1;
    const uint32_t locals = number_elf_symbols(externals, inputs, &first_input);
    sym_ndx = new_section(strtab(".symtab"), SHT_SYMTAB, 0, 0, uint32_t(tail),
                          16 * elf_symbol_count, uint32_t(str_ndx), locals, 4, 16);
    mk_outbuf(&symtab_outbuf, int32_t(tail));
    static const unsigned char null_sym[16] = {};
    write_outbuf(symtab_outbuf, null_sym, 16);
    if (inputs > 0) mk_outbuf(&input_syms, int32_t(tail + 16 * int64_t(first_input)));
    mk_outbuf(&symtab_globals_outbuf, int32_t(tail + 16 * int64_t(locals)));
    tail += 16 * int64_t(elf_symbol_count);
    for (int k : relsecs) shdrs[size_t(k)].sh_link = uint32_t(sym_ndx);
    unwind_write_relocations();
  }
  place_input_locals(input_syms, input_strs, uint32_t(ext_strings + 1));
  if (sym_ndx) tail = rsplit_write_groups(r16(tail), sym_ndx);
  tail = r16(tail);
  const uint32_t shstr_name = strtab(".shstrtab");
  const int shstr_ndx = new_section(shstr_name, SHT_STRTAB, 0, 0, uint32_t(tail), 0, 0, 0, 1, 0);
  shdrs[size_t(shstr_ndx)].sh_size = uint32_t(names.size());
  const uint32_t shoff = uint32_t(tail) + r16(int64_t(names.size()));

  // Step 9: the buffers.
  mk_outbuf(&hdr_outbuf, 0);
  if (dynamic) mk_outbuf(&dso_outbuf, int32_t(shdrs[size_t(dyn_ndx)].sh_offset));
  if (irpdMax > 0 && (!relocatable || dflag) && d_ndx) {
    const uint32_t data_addr = rom_flag ? rom_base : d_base;
    const int32_t data_off = int32_t(shdrs[size_t(d_ndx)].sh_offset);
    if (ld._procedure_table)
      mk_outbuf(&rpd_outbuf,
                data_off + int32_t(uint32_t(ld._procedure_table->ext.asym.value) - data_addr));
    if (ld._procedure_string_table) {
      mk_outbuf(&rpss_outbuf, data_off + int32_t(uint32_t(
                                             ld._procedure_string_table->ext.asym.value) -
                                             data_addr));
      write_rpss();
    }
  }
  if (!sflag) {
    mk_outbuf(&cm_outbuf, cm_scnptr);
    mk_outbuf(&elf_hdrr_outbuf, int32_t(symptr));
    // A sharable link's line numbers follow the section header table.
    if (dynamic) hdrr.cbLineOffset = int32_t(shoff + 40u * uint32_t(shdrs.size()));
    mk_symbolic_outbufs(hdrr, hdrr.ilineMax > 0 || dynamic);
    // The external table's first entry stands for .symtab's null symbol.
    EXTR null_ext{};
    null_ext.asym.index = 0xfffff;
    unsigned char img[EXTR::kSize];
    null_ext.write(img, codec);
    if (ext_outbuf) write_outbuf(ext_outbuf, img, long(sizeof img));
  }

  // Step 10: the headers in the header byte order.
  Elf32_Ehdr eh{};
  const unsigned char ident[16] = {0x7f, 'E', 'L', 'F', 1, uint8_t(headersex == 1 ? 1 : 2), 1,
                                   uint8_t(gnu_binding ? ELFOSABI_GNU : ELFOSABI_NONE)};
  std::memcpy(eh.e_ident, ident, 16);
  eh.e_type = uint16_t(sharable == 2 ? ET_DYN : (rflag || relocatable || num_undefs > 0) ? ET_REL
                                                                                      : ET_EXEC);
  // A link that was to make a program and leaves symbols undefined has
  // failed, whatever the undefined-symbol report said: nothing can run the
  // relocatable file it writes.
  if (eh.e_type == ET_REL && !rflag) ++errors;
  eh.e_machine = EM_MIPS;
  eh.e_version = 1;
  eh.e_entry = entry;
  eh.e_phoff = 52;
  eh.e_shoff = shoff;
  // The kernel and the emulator choose the FPU's NaN encoding and the CPU
  // by these flags.
  eh.e_flags = output_eflags();
  eh.e_ehsize = 52;
  eh.e_phentsize = 32;
  eh.e_phnum = uint16_t(phnum);
  eh.e_shentsize = 40;
  eh.e_shnum = uint16_t(shdrs.size());
  eh.e_shstrndx = uint16_t(shstr_ndx);
  unsigned char img[64];
  eh.write(img, codec);
  write_outbuf(hdr_outbuf, img, 52);

  if (phdr_entry) put_phdr(codec, PT_PHDR, 52, image_vaddr + 52, 32u * uint32_t(phnum),
                           32u * uint32_t(phnum), PF_R, 4);
  if (abi())
    put_phdr(codec, PT_INTERP, interp_off, image_vaddr + interp_off, interp_size, interp_size,
             PF_R, 4);
  put_phdr(codec, PT_MIPS_REGINFO, reginfo_off, image_vaddr + reginfo_off, 24, 24, PF_R, 4);
  if (abiflags_segment())
    put_phdr(codec, PT_MIPS_ABIFLAGS, abiflags_off, image_vaddr + abiflags_off, kAbiFlagsSize,
             kAbiFlagsSize, PF_R, 8);
  uint32_t prev_off = reginfo_off, prev_size = 24;
  if (dynamic) {
    put_phdr(codec, PT_DYNAMIC, uint32_t(first_offset), dsoscn_base, uint32_t(dsoscn_t_size),
             uint32_t(dsoscn_t_size), PF_R, 16);
    prev_off = uint32_t(first_offset);
    prev_size = uint32_t(dsoscn_t_size);
  }
  if (text_size > 0) {
    put_phdr(codec, PT_LOAD, text_off, text_vaddr, text_size, text_size, PF_R | PF_X, 0x1000);
    prev_off = text_off;
    prev_size = text_size;
  }
  if (data_memsz > 0) {
    // The data's file offset meets its address modulo the page; a dynamic
    // output's loader holds the segment to the alignment it names.
    const uint32_t off = prev_off + prev_size;
    const uint32_t align = !dynamic || (data_vaddr - off) % 0x10000 == 0 ? 0x10000 : 0x1000;
    put_phdr(codec, PT_LOAD, off, data_vaddr, data_filesz, data_memsz, PF_R | PF_W | PF_X, align);
  }
  // The unwinder finds the search table of the unwind tables through it.
  uint32_t eh_off, eh_vaddr, eh_size;
  if (unwind_hdr_place(&eh_off, &eh_vaddr, &eh_size))
    put_phdr(codec, PT_GNU_EH_FRAME, eh_off, eh_vaddr, eh_size, eh_size, PF_R, 4);
  int64_t at = phdr_end;
  if (abi()) {
    pad_to(hdr_outbuf, at, interp_off);
    write_outbuf(hdr_outbuf, pt_interp_name.c_str(), long(interp_size));
    at += interp_size;
  }
  pad_to(hdr_outbuf, at, reginfo_off);
  Elf32_RegInfo ri{};
  ri.ri_gprmask = gprmask;
  for (int k = 0; k < 4; ++k) ri.ri_cprmask[k] = cprmask[k];
  ri.ri_gp_value = int32_t(gp_value);
  ri.write(img, codec);
  write_outbuf(hdr_outbuf, img, 24);
  if (has_abiflags()) {
    output_abiflags().write(img, codec);
    write_outbuf(hdr_outbuf, img, long(kAbiFlagsSize));
  }

  mk_outbuf(&shstr_outbuf, int32_t(tail));
  write_outbuf(shstr_outbuf, names.data(), long(names.size()));
  int64_t s_at = tail + int64_t(names.size());
  pad_to(shstr_outbuf, s_at, shoff);
  for (const Elf32_Shdr &h : shdrs) {
    h.write(img, codec);
    write_outbuf(shstr_outbuf, img, long(Elf32_Shdr::kSize));
  }
  if (!sflag) {
    unsigned char h[HDRR::kSize];
    hdrr.write(h, codec);
    write_outbuf(elf_hdrr_outbuf, h, long(sizeof h));
  }
}

int elfsymbol_type(const MEXTR *e) {
  const uint32_t st = e->ext.asym.st, sc = e->ext.asym.sc;
  switch (st) {
    case stNil: case stStatic: case stLocal: case stStaticProc: return STT_NOTYPE;
    case stGlobal: return STT_OBJECT;
    case stProc: return STT_FUNC;
    case stLabel:
      return sc == scData || sc == scBss || sc == scAbs || sc == scSData || sc == scSBss
                 ? STT_SECTION
                 : STT_FUNC;
    default: error(1, text::kSymbolType, int(st)); return 0;
  }
}

namespace {

// A symbol's type in .symtab: the one its ELF definition gave; for an
// undefined symbol the one its ELF references gave (none: a procedure's or
// no type), unless a shared object defines it; otherwise the one its
// symbol type and class give.
int symtab_type(const MEXTR *e) {
  const bool undefined = undefined_class(e->ext.asym.sc);
  if (mext_state(e) == MS_SHARED) return elfsymbol_type(e);
  if (e->elf_from == EF_DEFINITION && !undefined) return e->elf_type;
  if (undefined)
    return e->elf_from == EF_REFERENCE ? e->elf_type : e->ext.asym.st == stProc ? int(STT_FUNC) : int(STT_NOTYPE);
  return elfsymbol_type(e);
}

}  // namespace

void write_elfsyms(int n) {
  if (!symtab_outbuf) return;
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < n; ++i) {
      MEXTR *e = map_xmext(i);
      if (elf_local(e) == (pass == 0)) write_elfsym(e);
    }
    if (pass == 0) rsplit_write_section_symbols(symtab_outbuf);
  }
}

void write_elfsym(MEXTR *e) {
  // The global ones come after the inputs' own symbols.
  OUTBUF *buf = elf_local(e) ? symtab_outbuf : symtab_globals_outbuf;
  if (!buf) return;
  Elf32_Sym s{};
  s.st_name = uint32_t(e->ext.asym.iss) + 1;
  s.st_value = uint32_t(e->ext.asym.value);
  const uint32_t sc = e->ext.asym.sc;
  // What an ELF input's definition said stays: its size, a binding unique
  // in the process, and the visibility every mention agreed on.
  const bool from_elf = elf_definition(e);
  const int binding = elf_local(e)                   ? STB_LOCAL
                      : from_elf && e->elf_unique    ? STB_GNU_UNIQUE
                      : e->ext.weakext               ? STB_WEAK
                                                     : STB_GLOBAL;
  s.st_info = uint8_t(binding * 16 + symtab_type(e));
  s.st_other = e->elf_other;
  if (from_elf) s.st_size = e->elf_size;
  // A section symbol of a relocatable output: what its section's
  // relocation entries name (none for a section the output lacks).
  const int scn_ndx = section_symbol_ndx(e);
  if (scn_ndx == 0) return;
  if (scn_ndx > 0) {
    s.st_value = s.st_size = 0;
    s.st_other = 0;
    s.st_info = uint8_t(STB_LOCAL * 16 + STT_SECTION);
    s.st_shndx = uint16_t(scn_ndx);
  } else switch (sc) {
    case scNil: case scUndefined: case scSUndefined: s.st_shndx = 0; break;
    case scText: s.st_shndx = uint16_t(t_ndx); break;
    case scData: s.st_shndx = uint16_t(d_ndx); break;
    case scSData: s.st_shndx = uint16_t(sd_ndx); break;
    case scRData: s.st_shndx = uint16_t(rd_ndx); break;
    case scInit: s.st_shndx = uint16_t(i_ndx); break;
    case scFini: s.st_shndx = uint16_t(f_ndx); break;
    case scBss: case scSBss:
      s.st_shndx = uint16_t(e->common_size != 0 ? uint32_t(SHN_MIPS_ACOMMON) : sc == scBss ? uint32_t(b_ndx) : uint32_t(sb_ndx));
      if (e->common_size != 0 || !from_elf) s.st_size = uint32_t(e->common_size);
      break;
    case scAbs: s.st_shndx = SHN_ABS; break;
    case scCommon: case scSCommon:
      s.st_shndx = SHN_COMMON;
      s.st_size = uint32_t(e->ext.asym.value);
      break;
    // Classes 24 and 25 name the literal pools only on their section
    // symbols, written above.
    default: error(1, text::kStorageClass, int(sc));
  }
  // A relocatable output that keeps sections apart: the one it lies in.
  if (scn_ndx < 0 && s.st_shndx != 0 && s.st_shndx < SHN_MIPS_ACOMMON) rsplit_class_symbol(sc, &s.st_shndx, &s.st_value);
  // A later link needs to know the procedure's code to call it.
  if (e->code_mode && (sc == scText || sc == scInit || sc == scFini))
    s.st_other = uint8_t((s.st_other & 3u) | e->code_mode);  // (its visibility kept)
  const plat::Codec &c = headersex == 1 ? plat::kLittleCodec : plat::kBigCodec;
  unsigned char img[Elf32_Sym::kSize];
  s.write(img, c);
  write_outbuf(buf, img, long(sizeof img));
}

void Elf_Reloc(const reloc *in, int n, Elf32_Rel *out) {
  for (int k = 0; k < n; ++k) {
    const reloc &r = in[k];
    int type = map_coff_reloc_type(r.r_type);
    if (type < 0) {
      error(1, text::kRelocType, int(r.r_type));
      type = 0;
    }
    uint32_t sym = 0;
    if (r.r_extern) {
      if (r.r_symndx >= elf_symndx.size() || elf_symndx[r.r_symndx] == 0)
        error(1, text::kRelocIndex, int(r.r_symndx));
      else
        sym = elf_symndx[r.r_symndx];
    } else {
      const uint32_t scn = r.r_symndx;
      if (scn < 1 || scn > 12 || scn == R_SN_XDATA || scn == R_SN_PDATA ||
          elf_section_sym[scn] == 0)
        error(1, text::kRelocIndex, int(scn));
      else
        sym = uint32_t(elf_section_sym[scn]);
    }
    out[k].r_offset = uint32_t(r.r_vaddr);
    out[k].r_info = sym * 256 + uint32_t(type);
  }
}

void write_elf_relocs(OUTBUF *buf, const reloc *in, int n) {
  const plat::Codec &c = headersex == 1 ? plat::kLittleCodec : plat::kBigCodec;
  Elf32_Rel rel[128];
  unsigned char img[8 * 128];
  for (int i = 0; i < n; i += 128) {
    const int m = n - i < 128 ? n - i : 128;
    Elf_Reloc(in + i, m, rel);
    for (int j = 0; j < m; ++j) rel[j].write(img + 8 * j, c);
    write_outbuf(buf, img, 8L * m);
  }
}

void reset_elfhdr() {
  shdrs.clear();
  shdrs.shrink_to_fit();
  names.clear();
  names.shrink_to_fit();
  elf_hdrr_outbuf = shstr_outbuf = symtab_outbuf = symtab_globals_outbuf = nullptr;
  reset_input_locals();
  std::memset(elf_section_sym, 0, sizeof elf_section_sym);
  std::memset(section_symbol, 0, sizeof section_symbol);
  elf_symndx.clear();
  elf_symndx.shrink_to_fit();
  elf_symbol_count = 0;
  gnu_binding = false;
  t_ndx = i_ndx = f_ndx = rd_ndx = d_ndx = sd_ndx = sb_ndx = b_ndx = l8_ndx = l4_ndx = 0;
}
