// On-disk records of MIPS COFF objects and of MIPS-ABI ELF files, with their
// byte-order conversion.
//
// Every record exists twice: as bytes in a file image (what the object
// descriptor points at) and as a decoded host struct.  A struct is read from
// and written to an image through a codec that names the byte order
// (plat::kBigCodec / plat::kLittleCodec); nothing ever casts image bytes to a
// struct.  The field list of each record is written once, below, and gives
// the struct, its size check, its codec and its byte-reversal routine.
//
// The swap_ routines convert record images in place between the two byte
// orders.  `destsex` is the order the records end in; records whose words
// hold bit fields are rebuilt so that each field keeps its width and value.
// The symbolic-table records (HDRR, FDR, SYMR, ...) live in symrec.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/endian.h"

// Byte order of the machine the programs behave as if running on.  The
// system writes host-order formats big-endian on every host, so this is 0.
int gethostsex();

namespace objrec {

// Field access by width through a codec; 1-byte fields need no codec.
template <class T>
inline T get(const unsigned char *p, const plat::Codec &c) {
  if constexpr (sizeof(T) == 1) return T(*p);
  else if constexpr (sizeof(T) == 2) return T(c.r16(p));
  else return T(c.r32(p));
}
template <class T>
inline void put(unsigned char *p, T v, const plat::Codec &c) {
  if constexpr (sizeof(T) == 1) *p = uint8_t(v);
  else if constexpr (sizeof(T) == 2) c.w16(p, uint16_t(v));
  else c.w32(p, uint32_t(v));
}
inline void reverse(unsigned char *p, size_t n) {
  for (size_t i = 0, j = n - 1; i < j; ++i, --j) {
    unsigned char t = p[i]; p[i] = p[j]; p[j] = t;
  }
}

}  // namespace objrec

// F(type, name) declares a scalar field, A(type, name, count) an array of
// scalars; char arrays are bytes and are never reversed.  Fields start at
// zero, so a record whose read was refused never carries stack garbage.
#define OBJREC_DECL_F(t, n) t n{};
#define OBJREC_DECL_A(t, n, c) t n[c]{};
#define OBJREC_SIZE_F(t, n) o += sizeof(t);
#define OBJREC_SIZE_A(t, n, c) o += sizeof(t) * (c);
#define OBJREC_RD_F(t, n) n = objrec::get<t>(b + o, c); o += sizeof(t);
#define OBJREC_RD_A(t, n, cnt) \
  for (size_t k = 0; k < (cnt); ++k) { n[k] = objrec::get<t>(b + o, c); o += sizeof(t); }
#define OBJREC_WR_F(t, n) objrec::put<t>(b + o, n, c); o += sizeof(t);
#define OBJREC_WR_A(t, n, cnt) \
  for (size_t k = 0; k < (cnt); ++k) { objrec::put<t>(b + o, n[k], c); o += sizeof(t); }
#define OBJREC_SW_F(t, n) objrec::reverse(b + o, sizeof(t)); o += sizeof(t);
#define OBJREC_SW_A(t, n, cnt) \
  for (size_t k = 0; k < (cnt); ++k) { if (sizeof(t) > 1) objrec::reverse(b + o, sizeof(t)); o += sizeof(t); }

// One record type from its field list.  read/write go through a codec;
// reverse() turns an image of the record into the other byte order.
#define OBJREC_DEFINE(name, LIST, bytes)                                          \
  struct name {                                                                 \
    LIST(OBJREC_DECL_F, OBJREC_DECL_A)                                          \
    static constexpr size_t kSize = bytes;                                      \
    static constexpr size_t field_bytes() { size_t o = 0; LIST(OBJREC_SIZE_F, OBJREC_SIZE_A) return o; } \
    void read(const void *src, const plat::Codec &c) {                          \
      auto b = static_cast<const unsigned char *>(src); size_t o = 0;           \
      LIST(OBJREC_RD_F, OBJREC_RD_A) (void)o;                                   \
    }                                                                           \
    void write(void *dst, const plat::Codec &c) const {                         \
      auto b = static_cast<unsigned char *>(dst); size_t o = 0;                 \
      LIST(OBJREC_WR_F, OBJREC_WR_A) (void)o;                                   \
    }                                                                           \
    static void reverse(void *img) {                                            \
      auto b = static_cast<unsigned char *>(img); size_t o = 0;                 \
      LIST(OBJREC_SW_F, OBJREC_SW_A) (void)o;                                   \
    }                                                                           \
  };                                                                            \
  static_assert(name::field_bytes() == name::kSize, #name " layout")

// ---------------------------------------------------------------- COFF ----

#define OBJREC_FILEHDR(F, A) \
  F(uint16_t, f_magic) F(uint16_t, f_nscns) F(int32_t, f_timdat) F(int32_t, f_symptr) \
  F(int32_t, f_nsyms) F(uint16_t, f_opthdr) F(uint16_t, f_flags)
OBJREC_DEFINE(filehdr, OBJREC_FILEHDR, 20);

#define OBJREC_AOUTHDR(F, A) \
  F(int16_t, magic) F(int16_t, vstamp) F(int32_t, tsize) F(int32_t, dsize) F(int32_t, bsize) \
  F(int32_t, entry) F(int32_t, text_start) F(int32_t, data_start) F(int32_t, bss_start) \
  F(uint32_t, gprmask) A(uint32_t, cprmask, 4) F(int32_t, gp_value)
OBJREC_DEFINE(aouthdr, OBJREC_AOUTHDR, 56);

#define OBJREC_SCNHDR(F, A) \
  A(char, s_name, 8) F(int32_t, s_paddr) F(int32_t, s_vaddr) F(int32_t, s_size) \
  F(int32_t, s_scnptr) F(int32_t, s_relptr) F(int32_t, s_lnnoptr) F(uint16_t, s_nreloc) \
  F(uint16_t, s_nlnno) F(uint32_t, s_flags)
OBJREC_DEFINE(scnhdr, OBJREC_SCNHDR, 40);

// Shared library section entry head (the path follows it).
#define OBJREC_LIBSCN(F, A) \
  F(int32_t, size) F(int32_t, offset) F(int32_t, tsize) F(int32_t, dsize) F(int32_t, bsize) \
  F(int32_t, text_start) F(int32_t, data_start) F(int32_t, bss_start)
OBJREC_DEFINE(libscn, OBJREC_LIBSCN, 32);

// gp table entry; the first entry of a table is the header
// {current_g_value, unused} in the same two words.
#define OBJREC_GPTAB(F, A) F(int32_t, g_value) F(int32_t, bytes)
OBJREC_DEFINE(gptab, OBJREC_GPTAB, 8);

// Archive table-of-contents slot.
#define OBJREC_RANLIB(F, A) F(int32_t, ran_strx) F(int32_t, ran_off)
OBJREC_DEFINE(ranlib, OBJREC_RANLIB, 8);

// Relocation: r_vaddr, then one word of bit fields, first field first:
// symbol index 24, reserved 3, type 4, external 1.
struct reloc {
  int32_t r_vaddr;
  uint32_t r_symndx;    // 24 bits
  uint32_t r_reserved;  // 3 bits
  uint32_t r_type;      // 4 bits
  uint32_t r_extern;    // 1 bit
  static constexpr size_t kSize = 8;
  void read(const void *src, const plat::Codec &c);
  void write(void *dst, const plat::Codec &c) const;
};

// COFF magic numbers, file header flags and section flags.
enum : uint16_t {
  MIPSEBMAGIC = 0x160, MIPSELMAGIC = 0x162, SMIPSEBMAGIC = 0x6001, SMIPSELMAGIC = 0x6201,
  MIPSEBUMAGIC = 0x180, MIPSELUMAGIC = 0x182,
  MIPSEBMAGIC_2 = 0x163, MIPSELMAGIC_2 = 0x166, SMIPSEBMAGIC_2 = 0x6301, SMIPSELMAGIC_2 = 0x6601,
  MIPSEBMAGIC_3 = 0x140, MIPSELMAGIC_3 = 0x142, SMIPSEBMAGIC_3 = 0x4001, SMIPSELMAGIC_3 = 0x4201,
};
enum : uint16_t {
  F_RELFLG = 0x0001, F_EXEC = 0x0002, F_LNNO = 0x0004, F_LSYMS = 0x0008, F_MINMAL = 0x0010,
  F_UPDATE = 0x0020, F_SWABD = 0x0040, F_AR16WR = 0x0080, F_AR32WR = 0x0100, F_PATCH = 0x0400,
  F_MIPS_NO_PIC = 0x1000, F_MIPS_SHARABLE = 0x2000, F_MIPS_CALL_SHARED = 0x3000,
};
enum : uint32_t {
  STYP_REG = 0x00, STYP_DSECT = 0x01, STYP_NOLOAD = 0x02, STYP_PAD = 0x08, STYP_COPY = 0x10,
  STYP_TEXT = 0x20, STYP_DATA = 0x40, STYP_BSS = 0x80, STYP_RDATA = 0x100, STYP_SDATA = 0x200,
  STYP_SBSS = 0x400, STYP_UCODE = 0x800, STYP_DYNAMIC = 0x2000, STYP_LIT8 = 0x08000000,
  STYP_LIT4 = 0x10000000, S_NRELOC_OVFL = 0x20000000, STYP_LIB = 0x40000000,
  STYP_INIT = 0x80000000,
};
constexpr size_t FILHSZ = 20, AOUTHSZ = 56, SCNHSZ = 40, RELSZ = 8;

// COFF relocation types (r_type).  Types 8 to 11 and 13 to 15 have no name
// here; the link editor rejects them.
enum : uint32_t {
  R_ABS = 0, R_REFHALF = 1, R_REFWORD = 2, R_JMPADDR = 3, R_REFHI = 4, R_REFLO = 5,
  R_GPREL = 6, R_LITERAL = 7, R_PCREL16 = 12,
};
// Section numbers of local COFF relocations (r_symndx when r_extern is 0).
enum : uint32_t {
  R_SN_NULL = 0, R_SN_TEXT = 1, R_SN_RDATA = 2, R_SN_DATA = 3, R_SN_SDATA = 4, R_SN_SBSS = 5,
  R_SN_BSS = 6, R_SN_INIT = 7, R_SN_LIT8 = 8, R_SN_LIT4 = 9, R_SN_XDATA = 10, R_SN_PDATA = 11,
  R_SN_FINI = 12,
};

// ----------------------------------------------------------------- ELF ----

#define OBJREC_EHDR(F, A) \
  A(unsigned char, e_ident, 16) F(uint16_t, e_type) F(uint16_t, e_machine) \
  F(uint32_t, e_version) F(uint32_t, e_entry) F(uint32_t, e_phoff) F(uint32_t, e_shoff) \
  F(uint32_t, e_flags) F(uint16_t, e_ehsize) F(uint16_t, e_phentsize) F(uint16_t, e_phnum) \
  F(uint16_t, e_shentsize) F(uint16_t, e_shnum) F(uint16_t, e_shstrndx)
OBJREC_DEFINE(Elf32_Ehdr, OBJREC_EHDR, 52);

#define OBJREC_PHDR(F, A) \
  F(uint32_t, p_type) F(uint32_t, p_offset) F(uint32_t, p_vaddr) F(uint32_t, p_paddr) \
  F(uint32_t, p_filesz) F(uint32_t, p_memsz) F(uint32_t, p_flags) F(uint32_t, p_align)
OBJREC_DEFINE(Elf32_Phdr, OBJREC_PHDR, 32);

#define OBJREC_SHDR(F, A) \
  F(uint32_t, sh_name) F(uint32_t, sh_type) F(uint32_t, sh_flags) F(uint32_t, sh_addr) \
  F(uint32_t, sh_offset) F(uint32_t, sh_size) F(uint32_t, sh_link) F(uint32_t, sh_info) \
  F(uint32_t, sh_addralign) F(uint32_t, sh_entsize)
OBJREC_DEFINE(Elf32_Shdr, OBJREC_SHDR, 40);

#define OBJREC_DYN(F, A) F(int32_t, d_tag) F(uint32_t, d_val)
OBJREC_DEFINE(Elf32_Dyn, OBJREC_DYN, 8);

#define OBJREC_REL(F, A) F(uint32_t, r_offset) F(uint32_t, r_info)
OBJREC_DEFINE(Elf32_Rel, OBJREC_REL, 8);

#define OBJREC_REGINFO(F, A) F(uint32_t, ri_gprmask) A(uint32_t, ri_cprmask, 4) F(int32_t, ri_gp_value)
OBJREC_DEFINE(Elf32_RegInfo, OBJREC_REGINFO, 24);

// Contents of a .MIPS.abiflags section (version 0), which PT_MIPS_ABIFLAGS
// also points at: the ISA, register widths and FP ABI the code assumes.
#define OBJREC_ABIFLAGS(F, A) \
  F(uint16_t, version) F(uint8_t, isa_level) F(uint8_t, isa_rev) F(uint8_t, gpr_size) \
  F(uint8_t, cpr1_size) F(uint8_t, cpr2_size) F(uint8_t, fp_abi) F(uint32_t, isa_ext) \
  F(uint32_t, ases) F(uint32_t, flags1) F(uint32_t, flags2)
OBJREC_DEFINE(Elf_MIPS_ABIFlags_v0, OBJREC_ABIFLAGS, 24);

#define OBJREC_SYM(F, A) \
  F(uint32_t, st_name) F(uint32_t, st_value) F(uint32_t, st_size) F(uint8_t, st_info) \
  F(uint8_t, st_other) F(uint16_t, st_shndx)
OBJREC_DEFINE(Elf32_Sym, OBJREC_SYM, 16);

#define OBJREC_CONFLICT(F, A) F(uint32_t, c_index)
OBJREC_DEFINE(Elf32_Conflict, OBJREC_CONFLICT, 4);

#define OBJREC_GOT(F, A) F(uint32_t, g_index)
OBJREC_DEFINE(Elf32_Got, OBJREC_GOT, 4);

#define OBJREC_LIB(F, A) \
  F(uint32_t, l_name) F(uint32_t, l_time_stamp) F(uint32_t, l_checksum) F(uint32_t, l_version) \
  F(uint32_t, l_flags)
OBJREC_DEFINE(Elf32_Lib, OBJREC_LIB, 20);

#define OBJREC_MSYM(F, A) F(uint32_t, ms_hash_value) F(uint32_t, ms_info)
OBJREC_DEFINE(Elf32_Msym, OBJREC_MSYM, 8);

// ELF constants the library and its programs use.
enum : uint32_t {
  ELFOSABI_NONE = 0, ELFOSABI_GNU = 3,  // e_ident[7]
  ET_NONE = 0, ET_REL = 1, ET_EXEC = 2, ET_DYN = 3, EM_MIPS = 8,
  EF_MIPS_NOREORDER = 1, EF_MIPS_PIC = 2, EF_MIPS_CPIC = 4, EF_MIPS_ABI2 = 0x20,
  EF_MIPS_32BITMODE = 0x100, EF_MIPS_FP64 = 0x200, EF_MIPS_NAN2008 = 0x400,
  EF_MIPS_ABI = 0x0000f000, E_MIPS_ABI_O32 = 0x1000, EF_MIPS_MACH = 0x00ff0000,
  EF_MIPS_ARCH_ASE = 0x0f000000, EF_MIPS_ARCH_ASE_MDMX = 0x08000000,
  EF_MIPS_ARCH_ASE_M16 = 0x04000000, EF_MIPS_ARCH_ASE_MICROMIPS = 0x02000000,
  EF_MIPS_ARCH = 0xf0000000,
  PT_NULL = 0, PT_LOAD = 1, PT_DYNAMIC = 2, PT_INTERP = 3, PT_NOTE = 4, PT_PHDR = 6,
  PT_MIPS_REGINFO = 0x70000000, PT_MIPS_ABIFLAGS = 0x70000003, PT_GNU_EH_FRAME = 0x6474e550,
  PF_X = 1, PF_W = 2, PF_R = 4,
  SHT_NULL = 0, SHT_PROGBITS = 1, SHT_SYMTAB = 2, SHT_STRTAB = 3, SHT_RELA = 4, SHT_HASH = 5,
  SHT_DYNAMIC = 6, SHT_NOTE = 7, SHT_NOBITS = 8, SHT_REL = 9, SHT_DYNSYM = 11,
  SHT_MIPS_LIBLIST = 0x70000000, SHT_MIPS_CONFLICT = 0x70000002, SHT_MIPS_GPTAB = 0x70000003,
  SHT_MIPS_UCODE = 0x70000004, SHT_MIPS_DEBUG = 0x70000005, SHT_MIPS_REGINFO = 0x70000006,
  SHT_MIPS_ABIFLAGS = 0x7000002a,
  SHT_GROUP = 17, GRP_COMDAT = 1, SHF_GROUP = 0x200,
  SHF_WRITE = 1, SHF_ALLOC = 2, SHF_EXECINSTR = 4, SHF_MERGE = 0x10,
  SHN_UNDEF = 0, SHN_ABS = 0xfff1, SHN_COMMON = 0xfff2,
  SHN_MIPS_ACOMMON = 0xff00, SHN_MIPS_TEXT = 0xff01, SHN_MIPS_DATA = 0xff02,
  SHN_MIPS_SCOMMON = 0xff03, SHN_MIPS_SUNDEFINED = 0xff04,
  STT_NOTYPE = 0, STT_OBJECT = 1, STT_FUNC = 2, STT_SECTION = 3, STT_FILE = 4,
  STB_LOCAL = 0, STB_GLOBAL = 1, STB_WEAK = 2,
  STB_GNU_UNIQUE = 10,  // one definition in the whole process, however many objects hold it
  STV_DEFAULT = 0, STV_INTERNAL = 1, STV_HIDDEN = 2, STV_PROTECTED = 3,  // st_other & 3
};
// st_other of a MIPS symbol: the code a procedure is in.  MIPS16 takes the
// whole top nibble; microMIPS is one value of its top two bits.
enum : uint8_t { STO_MIPS_ISA = 0xc0, STO_MICROMIPS = 0x80, STO_MIPS16 = 0xf0 };
inline bool sto_mips16(uint8_t other) { return (other & STO_MIPS16) == STO_MIPS16; }
inline bool sto_micromips(uint8_t other) { return (other & STO_MIPS_ISA) == STO_MICROMIPS; }
// Values of the .MIPS.abiflags record's fields.
enum : uint8_t {
  // fp_abi
  Val_GNU_MIPS_ABI_FP_ANY = 0, Val_GNU_MIPS_ABI_FP_DOUBLE = 1, Val_GNU_MIPS_ABI_FP_SINGLE = 2,
  Val_GNU_MIPS_ABI_FP_SOFT = 3, Val_GNU_MIPS_ABI_FP_OLD_64 = 4, Val_GNU_MIPS_ABI_FP_XX = 5,
  Val_GNU_MIPS_ABI_FP_64 = 6, Val_GNU_MIPS_ABI_FP_64A = 7,
  // gpr_size, cpr1_size, cpr2_size
  AFL_REG_NONE = 0, AFL_REG_32 = 1, AFL_REG_64 = 2, AFL_REG_128 = 3,
};
enum : uint32_t {
  AFL_FLAGS1_ODDSPREG = 1,   // flags1
  AFL_ASE_MIPS16 = 0x400, AFL_ASE_MICROMIPS = 0x800,  // ases
  MIPS_ABIFLAGS_VERSION = 0,
};
// MIPS ABI relocation types (ELF32_R_TYPE).
enum : uint32_t {
  R_MIPS_NONE = 0, R_MIPS_16 = 1, R_MIPS_32 = 2, R_MIPS_REL32 = 3, R_MIPS_26 = 4,
  R_MIPS_HI16 = 5, R_MIPS_LO16 = 6, R_MIPS_GPREL16 = 7, R_MIPS_LITERAL = 8, R_MIPS_GOT16 = 9,
  R_MIPS_PC16 = 10, R_MIPS_CALL16 = 11, R_MIPS_GPREL32 = 12, R_MIPS_PC32 = 248,
};
// DT_MIPS_FLAGS bits and Elf32_Lib l_flags bits.
enum : uint32_t {
  RHF_NONE = 0, RHF_QUICKSTART = 1, RHF_NOTPOT = 2, RHF_NO_LIBRARY_REPLACEMENT = 4,
  LL_NONE = 0, LL_EXACT_MATCH = 1, LL_IGNORE_INT_VER = 2,
};
enum : int32_t {
  DT_NULL = 0, DT_NEEDED = 1, DT_PLTRELSZ = 2, DT_PLTGOT = 3, DT_HASH = 4, DT_STRTAB = 5,
  DT_SYMTAB = 6, DT_RELA = 7, DT_RELASZ = 8, DT_RELAENT = 9, DT_STRSZ = 10, DT_SYMENT = 11,
  DT_INIT = 12, DT_FINI = 13, DT_SONAME = 14, DT_RPATH = 15, DT_SYMBOLIC = 16, DT_REL = 17,
  DT_RELSZ = 18, DT_RELENT = 19, DT_TEXTREL = 22,
  DT_MIPS_RLD_VERSION = 0x70000001, DT_MIPS_TIME_STAMP = 0x70000002,
  DT_MIPS_ICHECKSUM = 0x70000003, DT_MIPS_IVERSION = 0x70000004, DT_MIPS_FLAGS = 0x70000005,
  DT_MIPS_BASE_ADDRESS = 0x70000006, DT_MIPS_MSYM = 0x70000007, DT_MIPS_CONFLICT = 0x70000008,
  DT_MIPS_LIBLIST = 0x70000009, DT_MIPS_LOCAL_GOTNO = 0x7000000a,
  DT_MIPS_CONFLICTNO = 0x7000000b, DT_MIPS_LIBLISTNO = 0x70000010,
  DT_MIPS_SYMTABNO = 0x70000011, DT_MIPS_UNREFEXTNO = 0x70000012, DT_MIPS_GOTSYM = 0x70000013,
  DT_MIPS_HIPAGENO = 0x70000014, DT_MIPS_RLD_MAP = 0x70000016,
};
constexpr size_t ELFHSZ = 52, PHDRSZ = 32, SHDRSZ = 40;
inline uint32_t ELF32_R_SYM(uint32_t info) { return info >> 8; }
inline uint32_t ELF32_R_TYPE(uint32_t info) { return info & 0xff; }
inline uint32_t ELF32_ST_BIND(uint32_t info) { return info >> 4; }
inline uint32_t ELF32_ST_TYPE(uint32_t info) { return info & 0xf; }

// --------------------------------------------------- byte-order swaps ----
// Every routine converts record images in place.  Routines of records
// without bit fields do the same in both directions and ignore `destsex`;
// it is accepted because callers pass the order they want.  A count of 0 or
// less converts nothing.

void swap_filehdr(void *p, int destsex = 0);
void swap_aouthdr(void *p, int destsex = 0);
void swap_scnhdr(void *p, int destsex = 0);
void swap_libscn(void *p, int destsex = 0);
void swap_reloc(void *p, long count, int destsex);
void swap_ranlib(void *p, long count, int destsex = 0);
void swap_gpt(void *p, long count, int destsex = 0);
void swap_dynamic(void *p, int destsex = 0);
void swap_rel_dyn(void *p, int destsex = 0);
void swap_reginfo(void *p, int destsex = 0);
void swap_abiflags(void *p, int destsex = 0);
void swap_dynsym(void *p, int destsex = 0);
void swap_conflict(void *p, int destsex = 0);
void swap_got(void *p, int destsex = 0);
void swap_liblist(void *p, int destsex = 0);
void swap_msym(void *p, int destsex = 0);

// Converts one word of bit fields in place.  widths lists the fields first
// field first (they add up to 32).  In big-endian form the first field holds
// the most significant bits; in little-endian form the least significant,
// the word then being stored little-endian.  destsex is the form it ends in.
void objrec_swap_bitword(void *p, const int *widths, int nfields, int destsex);

// The fields of a bit-field word in a given form, first field first.
void objrec_unpack_bits(uint32_t word, const int *widths, int nfields, int order, uint32_t *out);
uint32_t objrec_pack_bits(const uint32_t *vals, const int *widths, int nfields, int order);
