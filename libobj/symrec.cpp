// Byte-order conversion of the symbolic-table record images, the
// auxiliary-entry views and the packed line-number codec.
#include "libobj/symrec.h"

#include <cstdio>

namespace {

unsigned char *bytes(void *p) { return static_cast<unsigned char *>(p); }

template <class R>
void convert_all(void *p, long count, int destsex) {
  for (long i = 0; i < count; ++i) R::convert(bytes(p) + size_t(i) * R::kSize, destsex);
}

// Host form of an auxiliary word is its big-endian image read as a number.
template <class R>
R view_host(uint32_t w) {
  // Going through a big-endian byte image makes the result independent of the host's own bit-field
  // layout; host_word goes the other way.
  unsigned char b[4];
  plat::pb32(b, w);
  R r;
  r.read(b, plat::kBigCodec);
  return r;
}
template <class R>
uint32_t host_word(const R &r) {
  unsigned char b[4];
  r.write(b, plat::kBigCodec);
  return plat::ub32(b);
}

}  // namespace

// ------------------------------------------------------------------ AUXU ----

TIR AUXU::ti() const { return view_host<TIR>(w); }
// The views share the single word w, so setting one replaces whatever the other held.
void AUXU::set_ti(const TIR &t) { w = host_word(t); }
RNDXR AUXU::rndx() const { return view_host<RNDXR>(w); }
void AUXU::set_rndx(const RNDXR &r) { w = host_word(r); }

AUXU AUXU::from_image(const void *src, int order, int kind) {
  unsigned char b[4];
  std::memcpy(b, src, 4);
  // Bit fields make the swap depend on kind, so it must match what the word holds; for a
  // big-endian image kind is not used. Only the local copy is changed.
  if (order != plat::kBig) swap_aux(b, kind, gethostsex());
  AUXU a;
  a.w = plat::ub32(b);
  return a;
}

// ----------------------------------------------------------------- swaps ----

void swap_hdr(void *p, int destsex) { HDRR::convert(p, destsex); }
void swap_fd(void *p, long count, int destsex) { convert_all<FDR>(p, count, destsex); }
void swap_sym(void *p, long count, int destsex) { convert_all<SYMR>(p, count, destsex); }
void swap_ext(void *p, long count, int destsex) { convert_all<EXTR>(p, count, destsex); }
void swap_pd(void *p, long count, int destsex) { convert_all<PDR>(p, count, destsex); }
void swap_dn(void *p, long count, int destsex) { convert_all<DNR>(p, count, destsex); }
void swap_rpd(void *p, long count, int destsex) { convert_all<RPDR>(p, count, destsex); }
void swap_opt(void *p, long count, int destsex) { convert_all<OPTR>(p, count, destsex); }

void swap_fi(void *p, long count, int) {
  for (long i = 0; i < count; ++i) objrec::reverse(bytes(p) + size_t(i) * cbRFDT, cbRFDT);
}

void swap_aux(void *p, int kind, int destsex) {
  // Conversion goes only towards the host order, which gethostsex fixes as big-endian. A request
  // for the other order leaves the word unchanged, with a message on stderr as the sole sign.
  if (destsex != gethostsex()) {
    std::fputs("swap of auxs not supported when destsex != hostsex\n", stderr);
    return;
  }
  switch (kind) {
    case 0: TIR::convert(p, destsex); break;
    case 1: RNDXR::convert(p, destsex); break;
    default: objrec::reverse(bytes(p), 4); break;
  }
}

// ---------------------------------------------------- packed line numbers ----

namespace symrec {

size_t pack_lines(const LINER *lines, size_t n, int32_t base, std::vector<unsigned char> &out) {
  size_t start = out.size();
  int32_t prev = base;
  size_t i = 0;
  while (i < n) {
    int32_t line = lines[i];
    size_t run = 1;
    while (i + run < n && run < 16 && lines[i + run] == line) ++run;
    int64_t delta = int64_t(line) - prev;
    unsigned char count = uint8_t(run - 1);
    // Small steps take one byte, delta in the high nibble and run length minus one in the low:
    // from 10 to 12, three times, gives 0x22. The range stops at -7 because the nibble for -8 is
    // the escape. A step of 300 over two lines becomes 0x81 0x01 0x2c.
    if (delta >= -7 && delta <= 7) {
      out.push_back(uint8_t(((delta & 0xf) << 4) | count));
    } else {
      if (delta > 32767) delta = 32767;
      if (delta < -32768) delta = -32768;
      out.push_back(uint8_t(0x80 | count));
      out.push_back(uint8_t((uint16_t(delta) >> 8) & 0xff));
      out.push_back(uint8_t(uint16_t(delta) & 0xff));
    }
    // prev advances by the delta actually written, the amount LineReader will add, so both keep
    // the same running value even after clamping.
    prev = int32_t(prev + delta);
    i += run;
  }
  return out.size() - start;
}

bool LineReader::next(int32_t &line) {
  if (left_ == 0) {
    if (p_ >= end_) return false;
    unsigned char b = *p_;
    int delta = (b >> 4) & 0xf;
    if (delta == 8) {
      if (end_ - p_ < 3) {
        // A cut-off long entry ends the stream; moving p_ to the end makes later calls return
        // false as well.
        p_ = end_;
        return false;
      }
      delta = int16_t(plat::ub16(p_ + 1));
      p_ += 3;
    } else {
      // Restores the sign of the nibble: 13 becomes -3.
      if (delta > 7) delta -= 16;
      p_ += 1;
    }
    // Line numbers wrap rather than overflow on hostile streams.
    line_ = int32_t(uint32_t(line_) + uint32_t(delta));
    // One entry serves this many calls; for 0x22 that is three, each giving the same line.
    left_ = (b & 0xf) + 1;
  }
  --left_;
  line = line_;
  return true;
}

}  // namespace symrec
