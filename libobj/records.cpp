// Byte-order conversion of the COFF and ELF record images.
#include "libobj/records.h"

// Converts COFF and ELF record images between byte orders. Plain records go to their own reverse
// routine, while a word holding bit fields is unpacked in one order and packed again in the other,
// because field positions as well as bytes differ between the two. Relocations take that second
// path both in their read and write methods and in the in-place swap.
int gethostsex() { return plat::kBig; }

void objrec_unpack_bits(uint32_t word, const int *widths, int nfields, int order, uint32_t *out) {
  // Fields are taken from the low end for little-endian and from the high end otherwise. With
  // widths 24, 3, 4, 1, the values 5, 0, 2, 1 sit in 0x90000005 little-endian and in 0x00000505
  // big-endian. The widths must be positive and add up to at most 32.
  int shift = order == plat::kLittle ? 0 : 32;
  for (int i = 0; i < nfields; ++i) {
    int w = widths[i];
    // Shifting a 32-bit one by 32 is undefined, so a full-width field gets its mask directly.
    uint32_t mask = w >= 32 ? 0xffffffffu : ((1u << w) - 1);
    if (order == plat::kLittle) {
      out[i] = (word >> shift) & mask;
      shift += w;
    } else {
      shift -= w;
      out[i] = (word >> shift) & mask;
    }
  }
}

uint32_t objrec_pack_bits(const uint32_t *vals, const int *widths, int nfields, int order) {
  uint32_t word = 0;
  int shift = order == plat::kLittle ? 0 : 32;
  for (int i = 0; i < nfields; ++i) {
    int w = widths[i];
    uint32_t mask = w >= 32 ? 0xffffffffu : ((1u << w) - 1);
    if (order == plat::kLittle) {
      word |= (vals[i] & mask) << shift;
      shift += w;
    } else {
      shift -= w;
      word |= (vals[i] & mask) << shift;
    }
  }
  return word;
}

void objrec_swap_bitword(void *p, const int *widths, int nfields, int destsex) {
  // The word is still in the order opposite to destsex, so it is read and unpacked that way before
  // being packed for destsex. At most 32 fields fit in vals.
  int from = destsex == plat::kLittle ? plat::kBig : plat::kLittle;
  uint32_t vals[32];
  objrec_unpack_bits(plat::rd32(from, p), widths, nfields, from, vals);
  plat::wr32(destsex, p, objrec_pack_bits(vals, widths, nfields, destsex));
}

namespace {
constexpr int kRelocBits[] = {24, 3, 4, 1};
unsigned char *bytes(void *p) { return static_cast<unsigned char *>(p); }
}  // namespace

void reloc::read(const void *src, const plat::Codec &c) {
  auto b = static_cast<const unsigned char *>(src);
  r_vaddr = int32_t(c.r32(b));
  uint32_t v[4];
  objrec_unpack_bits(c.r32(b + 4), kRelocBits, 4, c.order, v);
  r_symndx = v[0]; r_reserved = v[1]; r_type = v[2]; r_extern = v[3];
}

void reloc::write(void *dst, const plat::Codec &c) const {
  auto b = static_cast<unsigned char *>(dst);
  c.w32(b, uint32_t(r_vaddr));
  const uint32_t v[4] = {r_symndx, r_reserved, r_type, r_extern};
  c.w32(b + 4, objrec_pack_bits(v, kRelocBits, 4, c.order));
}

void swap_filehdr(void *p, int) { filehdr::reverse(p); }
void swap_aouthdr(void *p, int) { aouthdr::reverse(p); }
void swap_scnhdr(void *p, int) { scnhdr::reverse(p); }
void swap_libscn(void *p, int) { libscn::reverse(p); }
void swap_dynamic(void *p, int) { Elf32_Dyn::reverse(p); }
void swap_rel_dyn(void *p, int) { Elf32_Rel::reverse(p); }
void swap_reginfo(void *p, int) { Elf32_RegInfo::reverse(p); }
void swap_abiflags(void *p, int) { Elf_MIPS_ABIFlags_v0::reverse(p); }
void swap_dynsym(void *p, int) { Elf32_Sym::reverse(p); }
void swap_conflict(void *p, int) { Elf32_Conflict::reverse(p); }
void swap_got(void *p, int) { Elf32_Got::reverse(p); }
void swap_liblist(void *p, int) { Elf32_Lib::reverse(p); }
void swap_msym(void *p, int) { Elf32_Msym::reverse(p); }

void swap_reloc(void *p, long count, int destsex) {
  for (long i = 0; i < count; ++i) {
    unsigned char *r = bytes(p) + i * reloc::kSize;
    // The first word needs only its bytes reversed; the second also has its fields moved, which is
    // why destsex matters here.
    objrec::reverse(r, 4);
    objrec_swap_bitword(r + 4, kRelocBits, 4, destsex);
  }
}

void swap_ranlib(void *p, long count, int) {
  for (long i = 0; i < count; ++i) ranlib::reverse(bytes(p) + i * ranlib::kSize);
}

void swap_gpt(void *p, long count, int) {
  for (long i = 0; i < count; ++i) gptab::reverse(bytes(p) + i * gptab::kSize);
}
