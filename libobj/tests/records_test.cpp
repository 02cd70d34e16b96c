// Byte layouts and byte-order conversion of the COFF and ELF records.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "libobj/records.h"

namespace {

// The generator starts from a fixed seed, so each run sees the same bytes and a failing record
// fails again the same way.
std::vector<unsigned char> random_bytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<unsigned char> b(n);
  for (auto &c : b) c = uint8_t(rng());
  return b;
}

struct OneRecord {
  const char *name;
  size_t size;
  void (*swap)(void *);
};

// Every single-record conversion, to the other order and back.
TEST(Swap, EverySingleRecordRoundTrips) {
  // The lambdas pass 1 both times, so the way back relies on each swap being its own inverse. They
  // capture nothing, which is what lets them convert to the plain function pointer in OneRecord.
  const OneRecord recs[] = {
      {"filehdr", 20, [](void *p) { swap_filehdr(p, 1); }},
      {"aouthdr", 56, [](void *p) { swap_aouthdr(p, 1); }},
      {"scnhdr", 40, [](void *p) { swap_scnhdr(p, 1); }},
      {"libscn", 32, [](void *p) { swap_libscn(p, 1); }},
      {"dynamic", 8, [](void *p) { swap_dynamic(p, 1); }},
      {"rel_dyn", 8, [](void *p) { swap_rel_dyn(p, 1); }},
      {"reginfo", 24, [](void *p) { swap_reginfo(p, 1); }},
      {"abiflags", 24, [](void *p) { swap_abiflags(p, 1); }},
      {"dynsym", 16, [](void *p) { swap_dynsym(p, 1); }},
      {"conflict", 4, [](void *p) { swap_conflict(p, 1); }},
      {"got", 4, [](void *p) { swap_got(p, 1); }},
      {"liblist", 20, [](void *p) { swap_liblist(p, 1); }},
      {"msym", 8, [](void *p) { swap_msym(p, 1); }},
  };
  unsigned seed = 1;
  for (const OneRecord &r : recs) {
    auto start = random_bytes(r.size, seed++);
    auto b = start;
    r.swap(b.data());
    // Without this check a swap that did nothing would pass the round trip.
    EXPECT_NE(b, start) << r.name;
    r.swap(b.data());
    EXPECT_EQ(b, start) << r.name;
  }
}

TEST(Swap, CountedRecordsRoundTripAndIgnoreNonPositiveCounts) {
  // Five records of eight bytes, the size that all three counted conversions share.
  auto start = random_bytes(8 * 5, 99);
  // The unary plus turns each lambda into a function pointer; without it the three would have
  // different types and could not share one list.
  for (auto fn : {+[](void *p, long n, int d) { swap_reloc(p, n, d); },
                  +[](void *p, long n, int d) { swap_ranlib(p, n, d); },
                  +[](void *p, long n, int d) { swap_gpt(p, n, d); }}) {
    auto b = start;
    fn(b.data(), 0, 1);
    fn(b.data(), -3, 1);
    EXPECT_EQ(b, start);
    fn(b.data(), 5, 1);  // big-endian images become little-endian
    EXPECT_NE(b, start);
    fn(b.data(), 5, 0);
    EXPECT_EQ(b, start);
  }
}

// Field positions worked out by hand from the record tables.
TEST(Swap, DynamicEntryReversesTagAndValue) {
  // Tag 0x7000000a and value 0x11223344: each four-byte word is reversed where it stands, and the
  // two do not trade places.
  unsigned char d[8] = {0x70, 0, 0, 0x0a, 0x11, 0x22, 0x33, 0x44};
  swap_dynamic(d);
  const unsigned char want[8] = {0x0a, 0, 0, 0x70, 0x44, 0x33, 0x22, 0x11};
  EXPECT_EQ(0, memcmp(d, want, 8));
}

TEST(Swap, SectionHeaderNameStaysAndFieldsReverse) {
  // The name fills its eight bytes and has no terminator, hence memcmp. Fields are written
  // big-endian and read back little-endian, so a number survives if it was reversed at its own
  // width: a four-byte reversal at 32 would move s_nreloc to offset 34.
  unsigned char s[40] = {};
  memcpy(s, ".textABC", 8);
  plat::pb32(s + 12, 0x00400110);   // s_vaddr
  plat::pb16(s + 32, 0x0102);       // s_nreloc
  plat::pb32(s + 36, 0x20000020);   // s_flags
  swap_scnhdr(s);
  EXPECT_EQ(0, memcmp(s, ".textABC", 8));
  EXPECT_EQ(plat::ul32(s + 12), 0x00400110u);
  EXPECT_EQ(plat::ul16(s + 32), 0x0102u);
  EXPECT_EQ(plat::ul32(s + 36), 0x20000020u);
}

TEST(Swap, DynamicSymbolKeepsInfoAndOtherBytes) {
  // Three words, two single bytes at 12 and 13, then a half-word at 14. The single bytes have no
  // order to change.
  unsigned char s[16] = {0, 0, 0, 1, 0, 0x40, 0, 0, 0, 0, 0, 8, 0x12, 0x03, 0xff, 0xf1};
  swap_dynsym(s);
  EXPECT_EQ(s[12], 0x12);
  EXPECT_EQ(s[13], 0x03);
  EXPECT_EQ(plat::ul16(s + 14), 0xfff1u);
  EXPECT_EQ(plat::ul32(s), 1u);
  EXPECT_EQ(plat::ul32(s + 4), 0x400000u);
}

// The abiflags of a MIPS32r2 object with 32-bit registers and the double
// FP ABI, laid out by hand: u16 version, six bytes, then four words.
TEST(Swap, AbiFlagsFieldsSitWhereTheRecordPutsThem) {
  const unsigned char be[24] = {0, 0, 32, 2, 1, 1, 0, 1, 0, 0, 0, 0,
                                0, 0, 0, 0x10, 0, 0, 0, 1, 0, 0, 0, 0};
  Elf_MIPS_ABIFlags_v0 a;
  a.read(be, plat::kBigCodec);
  EXPECT_EQ(a.version, 0u);
  EXPECT_EQ(a.isa_level, 32u);
  EXPECT_EQ(a.isa_rev, 2u);
  EXPECT_EQ(a.gpr_size, AFL_REG_32);
  EXPECT_EQ(a.cpr1_size, AFL_REG_32);
  EXPECT_EQ(a.cpr2_size, AFL_REG_NONE);
  EXPECT_EQ(a.fp_abi, Val_GNU_MIPS_ABI_FP_DOUBLE);
  EXPECT_EQ(a.isa_ext, 0u);
  EXPECT_EQ(a.ases, 0x10u);
  EXPECT_EQ(a.flags1, AFL_FLAGS1_ODDSPREG);
  EXPECT_EQ(a.flags2, 0u);
  unsigned char le[24];
  a.write(le, plat::kLittleCodec);
  // Single-byte fields keep their offsets in either order; the version and the four words are what
  // differ.
  EXPECT_EQ(le[2], 32);
  EXPECT_EQ(le[7], 1);
  EXPECT_EQ(plat::ul32(le + 12), 0x10u);
  swap_abiflags(le);
  EXPECT_EQ(0, memcmp(le, be, 24));
}

// symndx 0x123456, reserved 0, type 5, extern 1: big-endian word
// 0x12345600 | 5 << 1 | 1; little-endian word 0x123456 | 5 << 27 | 1 << 31.
TEST(Swap, RelocationBitFieldsMoveBetweenLayouts) {
  unsigned char r[8];
  plat::pb32(r, 0x00400120);
  plat::pb32(r + 4, 0x1234560bu);
  // Here the last argument names the order to convert to. Reversing bytes alone would make
  // 0x1234560b read as 0x0b563412; the fields must also be repacked, giving 0x123456 | 0x28000000
  // | 0x80000000 = 0xa8123456.
  swap_reloc(r, 1, plat::kLittle);
  EXPECT_EQ(plat::ul32(r), 0x00400120u);
  EXPECT_EQ(plat::ul32(r + 4), 0xa8123456u);
  reloc dec;
  dec.read(r, plat::kLittleCodec);
  EXPECT_EQ(dec.r_vaddr, 0x00400120);
  EXPECT_EQ(dec.r_symndx, 0x123456u);
  EXPECT_EQ(dec.r_type, 5u);
  EXPECT_EQ(dec.r_extern, 1u);
  swap_reloc(r, 1, plat::kBig);
  EXPECT_EQ(plat::ub32(r + 4), 0x1234560bu);
  dec.read(r, plat::kBigCodec);
  EXPECT_EQ(dec.r_symndx, 0x123456u);
  EXPECT_EQ(dec.r_type, 5u);
  unsigned char w[8];
  dec.write(w, plat::kBigCodec);
  EXPECT_EQ(0, memcmp(w, r, 8));
}

TEST(Records, DecodeEncodeInNamedOrder) {
  auto img = random_bytes(56, 5);
  aouthdr a;
  a.read(img.data(), plat::kBigCodec);
  EXPECT_EQ(uint32_t(a.entry), plat::ub32(img.data() + 16));
  EXPECT_EQ(a.cprmask[3], plat::ub32(img.data() + 48));
  EXPECT_EQ(uint32_t(a.gp_value), plat::ub32(img.data() + 52));
  std::vector<unsigned char> back(56);
  a.write(back.data(), plat::kBigCodec);
  // The buffer began as zeros, so a byte that no field covers would show against the random image.
  EXPECT_EQ(back, img);
  // The same fields, stored little-endian, are the reversed image.
  a.write(back.data(), plat::kLittleCodec);
  swap_aouthdr(back.data());
  EXPECT_EQ(back, img);
}

// 0 is also the value that turns the counted records back to big-endian above.
TEST(Records, HostAnswersBigEndian) { EXPECT_EQ(gethostsex(), 0); }

}  // namespace
