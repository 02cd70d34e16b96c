// The output's ABI flags, merged from the inputs: the highest ISA, the
// widest registers, the union of extensions and the FP ABI that every
// input's code agrees with.  The emulator and the kernel choose the FPU
// register model from it, so an output without it runs o32 doubles wrong.
#include "abiflags.h"

#include <cstdio>
#include <string>

#include "diag.h"
#include "globals.h"
#include "libobj/obj.h"
#include "objfile.h"
#include "platform/ldfcn.h"

namespace {

Elf_MIPS_ABIFlags_v0 merged;
bool any;
std::string fp_owner;  // the input whose FP ABI the merged one is

// The ELF header flags merged so far, and the inputs whose architecture,
// ABI and NaN encoding they are.
uint32_t eflags;
bool any_elf;
std::string arch_owner, abi_owner, nan_owner;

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

// An ELF input's header flags; false for a MIPS COFF input.
bool input_eflags(const obj_file *o, uint32_t *flags) {
  if (!o->elf || !o->elf->o_praw || o->elf->o_size < ELFHSZ) return false;
  Elf32_Ehdr eh;
  eh.read(o->elf->o_praw, obj_codec(o->elf));
  *flags = eh.e_flags;
  return true;
}

// The architectures whose code each architecture field value runs, as a
// mask over the field values: MIPS I..V each run their predecessors',
// MIPS32 runs MIPS II's and MIPS64 MIPS V's and MIPS32's; release 2 runs
// release 1's; release 6 runs its own code only.
constexpr uint16_t bit(unsigned a) { return uint16_t(1u << a); }
enum : unsigned { kM1, kM2, kM3, kM4, kM5, kM32, kM64, kM32r2, kM64r2, kM32r6, kM64r6 };
constexpr uint16_t kRuns[] = {
    bit(kM1),
    bit(kM1) | bit(kM2),
    bit(kM1) | bit(kM2) | bit(kM3),
    bit(kM1) | bit(kM2) | bit(kM3) | bit(kM4),
    bit(kM1) | bit(kM2) | bit(kM3) | bit(kM4) | bit(kM5),
    bit(kM1) | bit(kM2) | bit(kM32),
    bit(kM1) | bit(kM2) | bit(kM3) | bit(kM4) | bit(kM5) | bit(kM32) | bit(kM64),
    bit(kM1) | bit(kM2) | bit(kM32) | bit(kM32r2),
    bit(kM1) | bit(kM2) | bit(kM3) | bit(kM4) | bit(kM5) | bit(kM32) | bit(kM64) | bit(kM32r2) | bit(kM64r2),
    bit(kM32r6),
    bit(kM64r6),
};
constexpr const char *kArchNames[] = {"MIPS1",    "MIPS2",    "MIPS3",    "MIPS4",
                                      "MIPS5",    "MIPS32",   "MIPS64",   "MIPS32r2",
                                      "MIPS64r2", "MIPS32r6", "MIPS64r6"};

// A processor of architecture and machine a runs code for b's: a vendor's
// machine runs its own code and that of the architecture it names.
bool runs(uint32_t a, uint32_t b) {
  if (((a ^ b) & (EF_MIPS_ARCH | EF_MIPS_MACH)) == 0) return true;
  const uint32_t aa = a >> 28, ba = b >> 28;
  if ((b & EF_MIPS_MACH) && (b & EF_MIPS_MACH) != (a & EF_MIPS_MACH)) return false;
  return aa < std::size(kRuns) && ba < std::size(kRuns) && (kRuns[aa] & bit(ba));
}

std::string arch_name(uint32_t f) {
  const uint32_t a = f >> 28;
  std::string n = a < std::size(kArchNames) ? kArchNames[a] : "architecture " + std::to_string(a);
  if (f & EF_MIPS_MACH) {
    char m[32];
    std::snprintf(m, sizeof m, " (machine 0x%x)", unsigned((f & EF_MIPS_MACH) >> 16));
    n += m;
  }
  return n;
}

std::string abi_name(uint32_t f) {
  static constexpr const char *kAbis[] = {"none", "o32", "o64", "eabi32", "eabi64"};
  const uint32_t a = (f & EF_MIPS_ABI) >> 12;
  std::string n = a < std::size(kAbis) ? kAbis[a] : "code " + std::to_string(a);
  if (f & EF_MIPS_ABI2) n += " n32";
  return n;
}

const char *nan_name(uint32_t f) { return f & EF_MIPS_NAN2008 ? "2008" : "legacy"; }

constexpr uint32_t kKept = EF_MIPS_NOREORDER | EF_MIPS_PIC | EF_MIPS_CPIC | EF_MIPS_ABI2 |
                           EF_MIPS_32BITMODE | EF_MIPS_FP64 | EF_MIPS_NAN2008 | EF_MIPS_ABI |
                           EF_MIPS_MACH | EF_MIPS_ARCH_ASE | EF_MIPS_ARCH;

void note_eflags(const obj_file *o) {
  uint32_t f;
  if (!input_eflags(o, &f)) return;
  f &= kKept;
  const std::string name = input_name(o);
  if (!any_elf) {
    eflags = f;
    any_elf = true;
    arch_owner = abi_owner = nan_owner = name;
    return;
  }
  const uint32_t arch = EF_MIPS_ARCH | EF_MIPS_MACH;
  if (!runs(eflags, f)) {
    if (!runs(f, eflags))
      error(1, "ISA %s of %s conflicts with ISA %s of %s\n", arch_name(f).c_str(), name.c_str(),
            arch_name(eflags).c_str(), arch_owner.c_str());
    eflags = (eflags & ~arch) | (f & arch);
    arch_owner = name;
  }
  // Objects that name no ABI are taken as any; two that name one agree.
  const uint32_t abi = EF_MIPS_ABI | EF_MIPS_ABI2;
  if ((f & abi) != (eflags & abi)) {
    if (((f & EF_MIPS_ABI) && (eflags & EF_MIPS_ABI)) || (f & EF_MIPS_ABI2) != (eflags & EF_MIPS_ABI2))
      error(1, "ABI %s of %s conflicts with ABI %s of %s\n", abi_name(f).c_str(), name.c_str(),
            abi_name(eflags).c_str(), abi_owner.c_str());
    if (!(eflags & EF_MIPS_ABI)) {
      eflags |= f & EF_MIPS_ABI;
      abi_owner = name;
    }
  }
  // The FPU runs one NaN encoding for the whole program.
  if ((f & EF_MIPS_NAN2008) != (eflags & EF_MIPS_NAN2008))
    error(1, "NaN encoding %s of %s conflicts with NaN encoding %s of %s\n", nan_name(f), name.c_str(),
          nan_name(eflags), nan_owner.c_str());
  eflags |= f & (EF_MIPS_NOREORDER | EF_MIPS_32BITMODE | EF_MIPS_FP64 | EF_MIPS_ARCH_ASE);
  if (f & (EF_MIPS_PIC | EF_MIPS_CPIC)) eflags |= EF_MIPS_CPIC;
  if (!(f & EF_MIPS_PIC)) eflags &= ~uint32_t(EF_MIPS_PIC);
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
  note_eflags(o);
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

uint32_t output_eflags() {
  const uint32_t pic = EF_MIPS_PIC | EF_MIPS_CPIC;
  if (sharable == 2) return (eflags & ~pic) | EF_MIPS_PIC;
  if (sharable == 1) return (eflags & ~pic) | EF_MIPS_CPIC;
  return eflags;
}

const char *compressed_code(const obj_file *o) {
  uint32_t f = 0;
  const bool elf = input_eflags(o, &f);
  const uint32_t ases = elf ? input_abiflags(o).ases : 0;
  if ((f & EF_MIPS_ARCH_ASE_M16) || (ases & AFL_ASE_MIPS16)) return "MIPS16";
  if ((f & EF_MIPS_ARCH_ASE_MICROMIPS) || (ases & AFL_ASE_MICROMIPS)) return "microMIPS";
  return nullptr;
}

void reset_abiflags() {
  merged = Elf_MIPS_ABIFlags_v0{};
  any = false;
  fp_owner.clear();
  eflags = 0;
  any_elf = false;
  arch_owner.clear();
  abi_owner.clear();
  nan_owner.clear();
}
