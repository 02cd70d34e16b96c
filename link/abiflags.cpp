// The output's ABI flags, merged from the inputs: the highest ISA, the
// widest registers, the union of extensions and the FP ABI that every
// input's code agrees with.  The emulator and the kernel choose the FPU
// register model from it, so an output without it runs o32 doubles wrong.
#include "abiflags.h"

#include <string>

#include "diag.h"
#include "libobj/obj.h"
#include "objfile.h"
#include "platform/ldfcn.h"

namespace {

Elf_MIPS_ABIFlags_v0 merged;
bool any;
std::string fp_owner;  // the input whose FP ABI the merged one is

constexpr const char *kFpNames[] = {"any", "double", "single", "soft", "old 64", "xx", "64", "64a"};
const char *fp_name(uint8_t v) { return v < std::size(kFpNames) ? kFpNames[v] : "unknown"; }

// The FP ABI both a and b can run under, or -1 when there is none.
int fp_join(uint8_t a, uint8_t b) {
  if (a == b) return a;
  if (a == Val_GNU_MIPS_ABI_FP_ANY) return b;
  if (b == Val_GNU_MIPS_ABI_FP_ANY) return a;
  // Code for either register model runs under the one the other asks for.
  auto hard_any_mode = [](uint8_t v) {
    return v == Val_GNU_MIPS_ABI_FP_DOUBLE || v == Val_GNU_MIPS_ABI_FP_64 || v == Val_GNU_MIPS_ABI_FP_64A;
  };
  if (a == Val_GNU_MIPS_ABI_FP_XX && hard_any_mode(b)) return b;
  if (b == Val_GNU_MIPS_ABI_FP_XX && hard_any_mode(a)) return a;
  if ((a == Val_GNU_MIPS_ABI_FP_64 && b == Val_GNU_MIPS_ABI_FP_64A) ||
      (a == Val_GNU_MIPS_ABI_FP_64A && b == Val_GNU_MIPS_ABI_FP_64))
    return Val_GNU_MIPS_ABI_FP_64;
  return -1;
}

// ISA level and revision of an ELF object's e_flags architecture field.
struct Isa {
  uint8_t level, rev;
};
Isa elf_isa(uint32_t e_flags) {
  static constexpr Isa kArch[] = {{1, 0},  {2, 0},  {3, 0},  {4, 0},  {5, 0}, {32, 1},
                                  {64, 1}, {32, 2}, {64, 2}, {32, 6}, {64, 6}};
  const uint32_t arch = e_flags >> 28;
  return arch < std::size(kArch) ? kArch[arch] : Isa{1, 0};
}

// What an object without the record implies: its ISA, 32-bit registers and
// the double-precision FP ABI of o32 code in even/odd register pairs.
Elf_MIPS_ABIFlags_v0 derived(const obj_file *o) {
  Elf_MIPS_ABIFlags_v0 r{};
  Isa isa{1, 0};
  if (o->elf) {
    Elf32_Ehdr eh;
    if (o->elf->o_praw && o->elf->o_size >= ELFHSZ) {
      eh.read(o->elf->o_praw, obj_codec(o->elf));
      isa = elf_isa(eh.e_flags);
    }
  } else {
    switch (o->fh.f_magic) {
      case MIPSEBMAGIC_2: case MIPSELMAGIC_2: case SMIPSEBMAGIC_2: case SMIPSELMAGIC_2: isa = {2, 0}; break;
      case MIPSEBMAGIC_3: case MIPSELMAGIC_3: case SMIPSEBMAGIC_3: case SMIPSELMAGIC_3: isa = {3, 0}; break;
      default: break;
    }
  }
  r.isa_level = isa.level;
  r.isa_rev = isa.rev;
  r.gpr_size = AFL_REG_32;
  r.cpr1_size = AFL_REG_32;
  r.fp_abi = Val_GNU_MIPS_ABI_FP_DOUBLE;
  return r;
}

std::string input_name(const obj_file *o) {
  std::string n = o->name ? o->name : "";
  if (o->ar_name) n += std::string("(") + o->ar_name + ")";
  return n;
}

}  // namespace

Elf_MIPS_ABIFlags_v0 input_abiflags(const obj_file *o) {
  Elf_MIPS_ABIFlags_v0 r;
  const unsigned char *bits = o->elf ? obj_raw_bits(o->elf, ".MIPS.abiflags") : nullptr;
  // The record must lie whole inside the file (the section may be short).
  bool have = false;
  if (bits) {
    const size_t at = size_t(bits - o->elf->o_praw);
    if (at <= o->elf->o_size && o->elf->o_size - at >= Elf_MIPS_ABIFlags_v0::kSize) {
      r.read(bits, obj_codec(o->elf));
      have = r.version == MIPS_ABIFLAGS_VERSION;
    }
  }
  if (!have) r = derived(o);
  return r;
}

void note_abiflags(const obj_file *o) {
  const Elf_MIPS_ABIFlags_v0 r = input_abiflags(o);
  if (!any) {
    merged = r;
    fp_owner = input_name(o);
    any = true;
    return;
  }
  if (r.isa_level > merged.isa_level || (r.isa_level == merged.isa_level && r.isa_rev > merged.isa_rev)) {
    merged.isa_level = r.isa_level;
    merged.isa_rev = r.isa_rev;
  }
  if (r.gpr_size > merged.gpr_size) merged.gpr_size = r.gpr_size;
  if (r.cpr1_size > merged.cpr1_size) merged.cpr1_size = r.cpr1_size;
  if (r.cpr2_size > merged.cpr2_size) merged.cpr2_size = r.cpr2_size;
  if (!merged.isa_ext) merged.isa_ext = r.isa_ext;
  merged.ases |= r.ases;
  merged.flags1 |= r.flags1;
  merged.flags2 |= r.flags2;
  const int fp = fp_join(merged.fp_abi, r.fp_abi);
  if (fp < 0)
    error(1, "floating-point ABI %s of %s conflicts with floating-point ABI %s of %s\n", fp_name(r.fp_abi),
          input_name(o).c_str(), fp_name(merged.fp_abi), fp_owner.c_str());
  if (fp != merged.fp_abi) {
    merged.fp_abi = uint8_t(fp);
    fp_owner = input_name(o);
  }
}

Elf_MIPS_ABIFlags_v0 output_abiflags() {
  if (any) return merged;
  Elf_MIPS_ABIFlags_v0 r{};
  r.isa_level = 1;
  r.gpr_size = r.cpr1_size = AFL_REG_32;
  r.fp_abi = Val_GNU_MIPS_ABI_FP_DOUBLE;
  return r;
}

void reset_abiflags() {
  merged = Elf_MIPS_ABIFlags_v0{};
  any = false;
  fp_owner.clear();
}
