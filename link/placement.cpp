// Section addresses of static outputs per output kind, the gp value and the
// check that the text, data and bss segments do not collide.
#include <cstdint>

#include "diag.h"
#include "globals.h"
#include "layout.h"

namespace {

namespace text {
// Places the sections of a static output one after another, each base being the previous base plus
// its size. do_layout picks the scheme by outmagic, then has the resulting segments checked for
// collisions and gp derived from the finished bases. All of it works on shared globals: the -T, -D
// and -B values arrive in rd_base, d_base and sb_base, which the layout overwrites with the final
// addresses. Shared outputs are handed to dso_layout instead, and ELF relocatable outputs end with
// all bases at 0.
constexpr const char *kEndRounded = "%s value used for -T rounded to: 0x%x\n";
constexpr const char *kTRounded = "-T value rounded to: 0x%x\n";
constexpr const char *kDRounded = "-D value rounded to: 0x%x\n";
constexpr const char *kBRounded = "-B value rounded to: 0x%x\n";
constexpr const char *kBIgnored = "-B value ignored for %s files\n";
constexpr const char *kBIgnoredN = "-B value ignored for NMAGIC files\n";
constexpr const char *kLibT = "Warning: -T value should be specified if using -c\n";
constexpr const char *kOverlap = "Output sections overlap, check -T, -D and -B values\n";
constexpr const char *kRamOverlap = "Error: RAM data overlaps %s section\n";
}  // namespace text

constexpr uint32_t kTextOrigin = 0x400000, kDataOrigin = 0x10000000, kOmagicOrigin = 0x10000000;
// With signed 16-bit offsets, a gp this far past the start of the small data reaches back to its
// first byte and forward almost 64K. A start of 0x10001000 gives a gp of 0x10008ff0.
constexpr uint32_t kGpOffset = 0x7ff0;

// The message must take exactly one value, the rounded address; nothing is printed when v was
// already a multiple of a.
uint32_t rounded(uint32_t v, uint32_t a, const char *message) {
  const uint32_t r = round(v, a);
  if (r != v) error(8, message, r);
  return r;
}

// The -A base: the end of the base file's image.
bool a_base(uint32_t align, uint32_t *out) {
  // On a false return *out is untouched, so the caller has to supply its default origin. That
  // happens without -A and when neither _end nor end is known; _end wins when both are.
  if (!Aflag) return false;
  MEXTR *m = ld._end ? ld._end : ld.end;
  if (!m) return false;
  const uint32_t v = uint32_t(m->ext.asym.value);
  *out = round(v, align);
  if (*out != v) error(8, text::kEndRounded, "_end", *out);
  return true;
}

// A collision of segments is an error: the output would not load as laid out.
void overlap_error(const char *fmt, const char *name = nullptr) {
  error(8, fmt, name);
  // The count is raised here and control returns, so one run reports every collision it finds.
  ++errors;
}

void zmagic(int hdrsize) {
  const bool lib = outmagic == 0x123;
  if (Bflag) error(8, text::kBIgnored, lib ? "LIBMAGIC" : "ZMAGIC");
  uint32_t origin;
  if (Tflag) {
    origin = rounded(rd_base, 4096, text::kTRounded);
  } else {
    if (lib) error(8, "%s", text::kLibT);
    if (!a_base(4096, &origin)) origin = kTextOrigin;
  }
  // The headers occupy the first hdrsize bytes of the text segment, so the read-only data starts
  // behind them: origin 0x400000 with 0x200 bytes of headers gives 0x400200.
  rd_base = origin + uint32_t(hdrsize);
  seg_base[0] = rd_base + uint32_t(rd_size);
  seg_base[1] = seg_base[0] + uint32_t(seg_size[0]);
  t_base = seg_base[1] + uint32_t(seg_size[1]);
  i_base = round(t_base + uint32_t(t_size), 16);
  f_base = i_base + uint32_t(i_size);
  if (Dflag) {
    d_base = rounded(d_base, 4096, text::kDRounded);
  } else {
    if (lib) error(8, "%s", text::kLibT);
    d_base = kDataOrigin;
  }
  data_base = d_base;
  if (!cflag) {
    l8_base = d_base + uint32_t(d_size);
    l4_base = l8_base + uint32_t(l8_size);
    sd_base = l4_base + uint32_t(l4_size);
  } else {
    sd_base = d_base + uint32_t(d_size) + uint32_t(rd_size);
  }
  sb_base = sd_base + uint32_t(sd_size);
  b_base = sb_base + uint32_t(sb_size);
}

// Same section order as zmagic, but the headers take no address space, so rd_base is the origin
// itself.
void nmagic() {
  if (Bflag) error(8, "%s", text::kBIgnoredN);
  if (Tflag)
    rd_base = rounded(rd_base, 4096, text::kTRounded);
  else if (!a_base(4096, &rd_base))
    rd_base = kTextOrigin;
  t_base = rd_base + size_sum(rd_size, seg_size[0], seg_size[1]);
  i_base = round(t_base + uint32_t(t_size), 16);
  f_base = i_base + uint32_t(i_size);
  // Without -D, cont_layout puts the data on a 4096-byte boundary derived from the end of fini;
  // otherwise it gets the fixed data origin.
  if (Dflag)
    d_base = rounded(d_base, 4096, text::kDRounded);
  else
    d_base = cont_layout ? round(f_base + uint32_t(f_size), 4096) : kDataOrigin;
  data_base = d_base;
  l8_base = d_base + uint32_t(d_size);
  l4_base = l8_base + uint32_t(l8_size);
  sd_base = l4_base + uint32_t(l4_size);
  sb_base = sd_base + uint32_t(sd_size);
  b_base = sb_base + uint32_t(sb_size);
}

void omagic() {
  // -T arrives in rd_base; the text takes it here.
  if (Tflag)
    t_base = rounded(rd_base, 16, text::kTRounded);
  else if (!a_base(16, &t_base))
    t_base = kOmagicOrigin;
  i_base = round(t_base + uint32_t(t_size), 16);
  f_base = i_base + uint32_t(i_size);
  // Here the read-only data leads the data segment, so -D places rd_base. The value must be read
  // from d_base before d_base is recomputed from the sizes below.
  if (Dflag)
    rd_base = rounded(d_base, 16, text::kDRounded);
  else
    rd_base = t_base + size_sum(t_size, i_size, f_size);
  data_base = rd_base;
  seg_base[0] = rd_base + uint32_t(rd_size);
  seg_base[1] = seg_base[0] + uint32_t(seg_size[0]);
  d_base = seg_base[1] + uint32_t(seg_size[1]);
  l8_base = d_base + uint32_t(d_size);
  l4_base = l8_base + uint32_t(l8_size);
  sd_base = l4_base + uint32_t(l4_size);
  // -B wins over the ROM case. With rom_flag the small bss follows the initialised data at its RAM
  // address: rom_base 0x80000000 and sizes 0x100, 0x10, 0x8 and 0x20 give 0x80000138.
  if (Bflag)
    sb_base = rounded(sb_base, 16, text::kBRounded);
  else if (rom_flag)
    sb_base = rom_base + size_sum(d_size, l8_size, l4_size, sd_size);
  else
    sb_base = sd_base + uint32_t(sd_size);
  b_base = sb_base + uint32_t(sb_size);
}

// Half-open: end is the first address past the range.
struct Range {
  uint32_t start, end;
  bool empty() const { return start == end; }
};

// The range that starts higher must be non-empty and begin before the other ends. So 0x1000-0x2000
// and 0x2000-0x3000 do not collide, and neither does an empty range lying inside another.
bool overlaps(const Range &p, const Range &q) {
  if (q.start < p.start) return p.start < q.end && !p.empty();
  return q.start < p.end && !q.empty();
}

// The end is summed in 64 bits so that a section near the top of the address space does not wrap
// round to a low end.
bool inside(uint32_t a, uint32_t start, int64_t size) {
  return a >= start && uint64_t(a) <= uint64_t(start) + uint64_t(size);
}

}  // namespace

int do_layout(int hdrsize) {
  if (sharable > 0) return dso_layout(hdrsize);
  switch (outmagic) {
    case 0x108: nmagic(); break;
    case 0x107: omagic(); break;
    default: zmagic(hdrsize); break;
  }
  if (ELFflag && rflag) {
    // An ELF relocatable object's sections have no address: each starts
    // at 0, so that symbol values and relocation offsets count from their
    // section's start, and gp-relative values from a gp of 0.
    rd_base = t_base = i_base = f_base = d_base = data_base = l8_base = l4_base = sd_base = sb_base =
        b_base = seg_base[0] = seg_base[1] = 0;
    gp_value = 0;
    return hdrsize;
  }
  check_overlap(hdrsize);
  calc_gp_value();
  return hdrsize;
}

// Needs the final section bases. gp is anchored at the first small section in use: the literals,
// or the small bss when there is no initialised small data, or the GOT in a dynamic output. With
// rom_flag it is counted from the RAM address, past the d_size bytes of plain data.
void calc_gp_value() {
  const bool no_small = l8_size == 0 && l4_size == 0 && sd_size == 0;
  const bool dynamic = sharable > 0;
  if (rom_flag && !relocatable)
    gp_value = rom_base + uint32_t(d_size) + kGpOffset;
  else if (no_small)
    gp_value = (!dynamic || need_big_got ? sb_base : got_base) + kGpOffset;
  else if (need_big_got && dynamic)
    gp_value = got_base + kGpOffset;
  else
    gp_value = l8_base + kGpOffset;
}

void check_overlap(int hdrsize) {
  const uint32_t code = size_sum(t_size, i_size, f_size);
  const uint32_t ro = size_sum(rd_size, seg_size[0], seg_size[1]);
  Range text, data, bss;
  if (sharable > 0) {
    text = {base_address, base_address + size_sum(hdrsize, dsoscn_t_size) + ro + code};
  } else if (outmagic == 0x107) {
    text = {t_base, t_base + code};
  } else {
    text = {rd_base, rd_base + code + ro};
  }
  data = {data_base, data_base + size_sum(d_size, sd_size)};
  // omagic lays the read-only sections out from data_base, so their size belongs to the data range
  // and is left out of the text range above.
  if (outmagic == 0x107 && sharable <= 0) data.end += ro;
  // The GOT is counted once: with the data normally, with the bss when need_big_got is set.
  if (sharable > 0 && !need_big_got) data.end += uint32_t(got_size);
  bss = {sb_base, sb_base + size_sum(sb_size, b_size)};
  if (sharable > 0 && need_big_got) bss.end += uint32_t(got_size);
  if (overlaps(text, data)) overlap_error(text::kOverlap);
  if (overlaps(text, bss)) overlap_error(text::kOverlap);
  if (overlaps(bss, data)) overlap_error(text::kOverlap);

  // The RAM check matters only for a ROM image that has something to put in RAM. The sum is
  // widened first so that large sizes cannot overflow.
  if (!rom_flag || int64_t(d_size) + l8_size + l4_size + sd_size + sb_size <= 0) return;
  const struct {
    const char *name;
    uint32_t start;
    int64_t size;
    bool check;
  } kRam[] = {
      {".text", t_base, int64_t(code), true},
      {".rdata", rd_base, rd_size, rd_base != rom_base},
      {".xdata", seg_base[0], seg_size[0], true},
      {".pdata", seg_base[1], seg_size[1], true},
      {".data", d_base, d_size, true},
      {".lit8", l8_base, l8_size, true},
      {".lit4", l4_base, l4_size, true},
      {".sdata", sd_base, sd_size, true},
      // Laid out from the RAM address itself unless -B placed them.
      {".sbss", sb_base, sb_size, Bflag != 0},
      {".bss", b_base, b_size, Bflag != 0},
  };
  for (const auto &s : kRam)
    if (s.check && inside(rom_base, s.start, s.size)) overlap_error(text::kRamOverlap, s.name);
}
