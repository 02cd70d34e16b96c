// The symbolic-table records: byte layouts worked out by hand from the
// field lists, agreement of codec and image conversion, GNU as's big- and
// little-endian tables of one source as the oracle for the bit-field rule,
// and the packed line numbers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "libobj/symrec.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes hex(const char *s) {
  Bytes b;
  for (; *s; ++s) {
    if (*s == ' ') continue;
    unsigned v;
    std::sscanf(s, "%2x", &v);
    b.push_back(uint8_t(v));
    ++s;
  }
  return b;
}

template <class R>
Bytes encode(const R &r, int order) {
  Bytes b(R::kSize);
  r.write(b.data(), plat::codec(order));
  return b;
}

// ------------------------------------------------- layouts worked by hand ----

TEST(SymrecLayout, SymbolBitFieldsInBothOrders) {
  SYMR s{};
  s.iss = 0x01020304;
  s.value = -2;
  s.st = 6;
  s.sc = 1;
  s.index = 0x12345;
  // big: st in 31-26, sc in 25-21, reserved 20, index 19-0
  EXPECT_EQ(encode(s, plat::kBig), hex("01020304 fffffffe 18212345"));
  // little: st in 0-5, sc in 6-10, reserved 11, index 12-31, stored little
  EXPECT_EQ(encode(s, plat::kLittle), hex("04030201 feffffff 46503412"));
  SYMR back;
  back.read(hex("04030201 feffffff 46503412").data(), plat::kLittleCodec);
  EXPECT_EQ(back.st, 6u);
  EXPECT_EQ(back.sc, 1u);
  EXPECT_EQ(back.index, 0x12345u);
  EXPECT_EQ(back.value, -2);
}

TEST(SymrecLayout, ExternalFlagsAndFileIndex) {
  EXTR e{};
  e.jmptbl = 1;
  e.weakext = 1;
  e.ifd = 0x0102;
  e.asym.iss = 7;
  e.asym.st = 1;
  e.asym.sc = 2;
  e.asym.index = 0xfffff;
  EXPECT_EQ(encode(e, plat::kBig), hex("a0000102 00000007 00000000 044fffff"));
  EXPECT_EQ(encode(e, plat::kLittle), hex("05000201 07000000 00000000 81f0ffff"));
  // A file index of -1 survives as 16 bits.
  e.ifd = -1;
  EXTR back;
  back.read(encode(e, plat::kLittle).data(), plat::kLittleCodec);
  EXPECT_EQ(back.ifd, -1);
  EXPECT_EQ(back.weakext, 1u);
}

TEST(SymrecLayout, FileDescriptorFlagWord) {
  FDR f{};
  f.lang = 3;
  f.fMerge = 1;
  f.fBigendian = 1;
  f.glevel = 2;
  f.ipdFirst = 0xfffe;
  f.cpd = -2;
  Bytes be = encode(f, plat::kBig), le = encode(f, plat::kLittle);
  EXPECT_EQ(Bytes(be.begin() + 60, be.begin() + 64), hex("1d800000"));
  EXPECT_EQ(Bytes(le.begin() + 60, le.begin() + 64), hex("a3020000"));
  EXPECT_EQ(Bytes(be.begin() + 40, be.begin() + 44), hex("fffefffe"));
}

TEST(SymrecLayout, OptimizationEntryKeepsTypeByteFirst) {
  OPTR o{};
  o.ot = 0x12;
  o.value = 0x345678;
  o.rndx.rfd = 0xabc;
  o.rndx.index = 0x12345;
  o.offset = 0xdeadbeef;
  EXPECT_EQ(encode(o, plat::kBig), hex("12345678 abc12345 deadbeef"));
  EXPECT_EQ(encode(o, plat::kLittle), hex("12785634 bc5a3412 efbeadde"));
}

TEST(SymrecLayout, TypeInformationWord) {
  TIR t{};
  t.fBitfield = 1;
  t.bt = 0x2a;
  t.tq4 = 1;
  t.tq5 = 2;
  t.tq0 = 3;
  t.tq1 = 4;
  t.tq2 = 5;
  t.tq3 = 6;
  EXPECT_EQ(encode(t, plat::kBig), hex("aa123456"));
  EXPECT_EQ(encode(t, plat::kLittle), hex("a9214365"));
}

TEST(SymrecLayout, RecordSizes) {
  EXPECT_EQ(HDRR::kSize, 96u);
  EXPECT_EQ(FDR::kSize, 72u);
  EXPECT_EQ(PDR::kSize, 52u);
  EXPECT_EQ(SYMR::kSize, 12u);
  EXPECT_EQ(EXTR::kSize, 16u);
  EXPECT_EQ(OPTR::kSize, 12u);
  EXPECT_EQ(DNR::kSize, 8u);
  EXPECT_EQ(RPDR::kSize, 40u);
  EXPECT_EQ(AUXU::kSize, 4u);
}

// ------------------------------------------- conversion against the codec ----

// For every record: an image converted to little-endian is the little
// codec's image of the same struct, and converting back restores the
// bytes.  Random field values cover every bit of every field.
template <class R, class Swap>
void check_conversion(Swap swap, int n = 200) {
  std::mt19937 rng(12345);
  for (int k = 0; k < n; ++k) {
    Bytes raw(R::kSize);
    for (auto &b : raw) b = uint8_t(rng());
    R r;
    r.read(raw.data(), plat::kBigCodec);
    Bytes img = encode(r, plat::kBig);
    ASSERT_EQ(img, raw) << "big-endian image does not round-trip";
    swap(img.data(), 1, plat::kLittle);
    ASSERT_EQ(img, encode(r, plat::kLittle));
    swap(img.data(), 1, plat::kBig);
    ASSERT_EQ(img, raw);
  }
}

TEST(SymrecSwap, EveryRecordAgreesWithItsCodec) {
  check_conversion<SYMR>([](void *p, long c, int d) { swap_sym(p, c, d); });
  check_conversion<EXTR>([](void *p, long c, int d) { swap_ext(p, c, d); });
  check_conversion<FDR>([](void *p, long c, int d) { swap_fd(p, c, d); });
  check_conversion<OPTR>([](void *p, long c, int d) { swap_opt(p, c, d); });
  check_conversion<PDR>([](void *p, long c, int) { swap_pd(p, c); });
  check_conversion<DNR>([](void *p, long c, int) { swap_dn(p, c); });
  check_conversion<RPDR>([](void *p, long c, int) { swap_rpd(p, c); });
  check_conversion<HDRR>([](void *p, long, int d) { swap_hdr(p, d); });
}

TEST(SymrecSwap, RuntimeProcedureRegistersAreHalfWords) {
  RPDR r{};
  r.framereg = 0x0102;
  r.pcreg = 0x0304;
  Bytes b = encode(r, plat::kBig);
  swap_rpd(b.data(), 1);
  EXPECT_EQ(Bytes(b.begin() + 24, b.begin() + 28), hex("02010403"));
}

TEST(SymrecSwap, CountsBelowOneChangeNothing) {
  Bytes b(64, 0x5a);
  b[0] = 1;
  Bytes before = b;
  swap_sym(b.data(), 0, plat::kLittle);
  swap_ext(b.data(), -1, plat::kLittle);
  swap_pd(b.data(), 0);
  swap_fi(b.data(), -3);
  swap_dn(b.data(), 0);
  EXPECT_EQ(b, before);
  swap_fi(b.data(), 2);
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 8), hex("5a5a5a01 5a5a5a5a"));
}

TEST(SymrecSwap, AuxiliaryEntryOnlyIntoHostOrder) {
  // A little-endian type word becomes the big-endian one of the same fields.
  TIR t{};
  t.continued = 1;
  t.bt = 12;
  t.tq0 = 3;
  Bytes img = encode(t, plat::kLittle);
  swap_aux(img.data(), 0, plat::kBig);
  EXPECT_EQ(img, encode(t, plat::kBig));
  // Relative index and plain words.
  RNDXR r{};
  r.rfd = 4095;
  r.index = 7;
  img = encode(r, plat::kLittle);
  swap_aux(img.data(), 1, plat::kBig);
  EXPECT_EQ(img, encode(r, plat::kBig));
  img = hex("01020304");
  swap_aux(img.data(), 2, plat::kBig);
  EXPECT_EQ(img, hex("04030201"));
  // Asked for the other order: the message and no change.
  img = hex("01020304");
  testing::internal::CaptureStderr();
  swap_aux(img.data(), 0, plat::kLittle);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "swap of auxs not supported when destsex != hostsex\n");
  EXPECT_EQ(img, hex("01020304"));
}

TEST(SymrecAux, HostFormViews) {
  AUXU a{};
  RNDXR r{};
  r.rfd = 4095;
  r.index = 0x12345;
  a.set_rndx(r);
  EXPECT_EQ(a.w, 0xfff12345u);
  EXPECT_EQ(a.rndx().rfd, 4095u);
  TIR t{};
  t.bt = 12;
  t.tq0 = 3;
  a.set_ti(t);
  EXPECT_EQ(a.w, 0x0c003000u);
  EXPECT_EQ(a.ti().bt, 12u);
  // From a little-endian image with the entry's kind.
  Bytes le = encode(t, plat::kLittle);
  EXPECT_EQ(AUXU::from_image(le.data(), plat::kLittle, 0).w, 0x0c003000u);
  EXPECT_EQ(AUXU::from_image(hex("78563412").data(), plat::kLittle, 2).value(), 0x12345678);
}

// ------------------------------------------------ GNU as's tables as oracle ----

Bytes slurp(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

// The .mdebug section's file offset, found with the host's arithmetic on
// the ELF section headers.
uint32_t mdebug_offset(const Bytes &d) {
  int o = d.at(5) == 2 ? plat::kBig : plat::kLittle;
  uint32_t shoff = plat::rd32(o, &d.at(32));
  uint16_t shnum = plat::rd16(o, &d.at(48)), shstr = plat::rd16(o, &d.at(50));
  uint32_t strs = plat::rd32(o, &d.at(shoff + 40u * shstr + 16));
  for (unsigned i = 0; i < shnum; ++i) {
    const unsigned char *sh = &d.at(shoff + 40u * i);
    if (std::strcmp(reinterpret_cast<const char *>(&d.at(strs + plat::rd32(o, sh))), ".mdebug") == 0)
      return plat::rd32(o, sh + 16);
  }
  return 0;
}

struct Tables {
  Bytes img;
  int order;
  HDRR h;
  template <class R>
  R at(int32_t off, long i) const {
    R r;
    r.read(&img.at(size_t(off) + size_t(i) * R::kSize), plat::codec(order));
    return r;
  }
};

Tables load(const char *name) {
  Tables t;
  t.img = slurp(std::string(FIXTURE_DIR) + "/" + name);
  t.order = t.img.at(5) == 2 ? plat::kBig : plat::kLittle;
  uint32_t off = mdebug_offset(t.img);
  EXPECT_NE(off, 0u);
  t.h.read(&t.img.at(off), plat::codec(t.order));
  // The counts, read with the host's arithmetic, agree with the decoder.
  EXPECT_EQ(t.h.magic, 0x7009);
  EXPECT_EQ(t.h.isymMax, int32_t(plat::rd32(t.order, &t.img.at(off + 32))));
  EXPECT_EQ(t.h.iextMax, int32_t(plat::rd32(t.order, &t.img.at(off + 88))));
  return t;
}

// The same source assembled big- and little-endian: every decoded field
// agrees (bar the file's byte-order flag), and converting the little image
// to big gives the big image byte for byte.
TEST(SymrecGnu, BigAndLittleTablesOfOneSourceAgree) {
  for (const char *base : {"fx1", "fx2"}) {
    SCOPED_TRACE(base);
    Tables be = load((std::string(base) + ".o").c_str());
    Tables le = load((std::string(base) + "_le.o").c_str());
    ASSERT_EQ(be.h.isymMax, le.h.isymMax);
    ASSERT_GT(be.h.isymMax, 0);
    for (long i = 0; i < be.h.isymMax; ++i) {
      SYMR a = be.at<SYMR>(be.h.cbSymOffset, i), b = le.at<SYMR>(le.h.cbSymOffset, i);
      EXPECT_EQ(a.st, b.st);
      EXPECT_EQ(a.sc, b.sc);
      EXPECT_EQ(a.index, b.index);
      EXPECT_EQ(a.value, b.value);
      // The raw word, big-endian: st in the top six bits.
      uint32_t w = plat::ub32(&be.img.at(size_t(be.h.cbSymOffset) + 12 * size_t(i) + 8));
      EXPECT_EQ(a.st, w >> 26);
      EXPECT_EQ(a.index, w & 0xfffff);
    }
    Bytes lsyms(le.img.begin() + le.h.cbSymOffset, le.img.begin() + le.h.cbSymOffset + 12 * le.h.isymMax);
    swap_sym(lsyms.data(), le.h.isymMax, plat::kBig);
    EXPECT_EQ(lsyms, Bytes(be.img.begin() + be.h.cbSymOffset, be.img.begin() + be.h.cbSymOffset + 12 * be.h.isymMax));

    Bytes lext(le.img.begin() + le.h.cbExtOffset, le.img.begin() + le.h.cbExtOffset + 16 * le.h.iextMax);
    swap_ext(lext.data(), le.h.iextMax, plat::kBig);
    EXPECT_EQ(lext, Bytes(be.img.begin() + be.h.cbExtOffset, be.img.begin() + be.h.cbExtOffset + 16 * be.h.iextMax));

    Bytes lpd(le.img.begin() + le.h.cbPdOffset, le.img.begin() + le.h.cbPdOffset + 52 * le.h.ipdMax);
    swap_pd(lpd.data(), le.h.ipdMax);
    EXPECT_EQ(lpd, Bytes(be.img.begin() + be.h.cbPdOffset, be.img.begin() + be.h.cbPdOffset + 52 * be.h.ipdMax));

    for (long i = 0; i < be.h.ifdMax; ++i) {
      FDR a = be.at<FDR>(be.h.cbFdOffset, i), b = le.at<FDR>(le.h.cbFdOffset, i);
      EXPECT_EQ(a.fBigendian, 1u);
      EXPECT_EQ(b.fBigendian, 0u);
      EXPECT_EQ(a.lang, b.lang);
      EXPECT_EQ(a.glevel, b.glevel);
      EXPECT_EQ(a.csym, b.csym);
      EXPECT_EQ(a.cpd, b.cpd);
      EXPECT_EQ(a.caux, b.caux);
    }
  }
}

// ---------------------------------------------------- packed line numbers ----

struct LineCase {
  const char *what;
  std::vector<int32_t> lines;
  int32_t base;
  const char *packed;
};

TEST(SymrecLines, PackAndWalk) {
  const LineCase cases[] = {
      {"one run", {10, 10, 10}, 10, "02"},
      {"small steps", {11, 12, 10}, 10, "10 10 e0"},
      {"run of 16 then more", std::vector<int32_t>(18, 5), 5, "0f 01"},
      {"step of 7 and -7", {17, 10}, 10, "70 90"},
      {"step of 8 escapes", {18}, 10, "80 0008"},
      {"negative escape", {9, 1}, 10, "f0 80 fff8"},
      {"step of 30000", {30010, 10}, 10, "80 7530 80 8ad0"},
      {"below the base", {3}, 20, "80 ffef"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<unsigned char> out;
    size_t n = symrec::pack_lines(c.lines.data(), c.lines.size(), c.base, out);
    EXPECT_EQ(n, out.size());
    EXPECT_EQ(out, hex(c.packed));
    symrec::LineReader r(out.data(), out.size(), c.base);
    std::vector<int32_t> back;
    int32_t l;
    while (r.next(l)) back.push_back(l);
    EXPECT_EQ(back, c.lines);
  }
}

TEST(SymrecLines, StepsBeyondSixteenBitsAreClamped) {
  std::vector<int32_t> lines = {100000, 10};
  std::vector<unsigned char> out;
  symrec::pack_lines(lines.data(), lines.size(), 0, out);
  symrec::LineReader r(out.data(), out.size(), 0);
  int32_t a, b;
  ASSERT_TRUE(r.next(a));
  ASSERT_TRUE(r.next(b));
  EXPECT_EQ(a, 32767);
  EXPECT_EQ(b, 10);  // the next step counts from the clamped line
}

TEST(SymrecLines, TruncatedEscapeEndsTheWalk) {
  Bytes b = hex("01 80 00");
  symrec::LineReader r(b.data(), b.size(), 4);
  int32_t l;
  EXPECT_TRUE(r.next(l));
  EXPECT_TRUE(r.next(l));
  EXPECT_EQ(l, 4);
  EXPECT_FALSE(r.next(l));
  EXPECT_FALSE(r.next(l));
}

}  // namespace
