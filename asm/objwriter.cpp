// The object writer.
#include "objwriter.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "diag.h"
#include "libobj/records.h"
#include "libobj/relocfield.h"
#include "listing.h"
#include "platform/gptab.h"
#include "platform/rt.h"
#include "platform/symtab.h"
#include "reloc.h"
#include "stglue.h"
#include "symbols.h"

// Base of the temporary file's path as well as the final name: wrcoffobj appends a suffix to it,
// so both lie in the same directory and the closing rename stays within one file system.
char outname[1024] = "b.out";
bool restext;
Layout layout;

namespace {

constexpr std::string_view kUnit = "ostrelobj";


// Sections in header (and layout) order.
constexpr int kOrder[] = {0, 9, 7, 8, 2, 6, 5, 1, 3, 4};
bool excpt_segment(int s) { return s == 7 || s == 8; }
// Segments 7 and 8 take part only under excpt_opt. Each walk over kOrder applies this same filter,
// because header count, file offsets and written parts must agree on which sections exist.
bool in_layout(int s) { return !excpt_segment(s) || excpt_opt; }
// Segments 3 and 4 take up addresses but no bytes in the file, so their headers keep zero content
// and relocation offsets.
bool has_contents(int s) { return s != 3 && s != 4; }

const char *section_name(int s) {
  switch (s) {
    case 0: return restext ? ".Trtext" : ".text";
    case 9: return ".rdata";
    case 7: return ".xdata";
    case 8: return ".pdata";
    case 2: return ".data";
    case 6: return ".lit8";
    case 5: return ".lit4";
    case 1: return ".sdata";
    case 3: return ".sbss";
    default: return ".bss";
  }
}

uint32_t section_flags(int s) {
  switch (s) {
    case 0: return STYP_TEXT;
    case 9: return STYP_RDATA;
    case 7: return 0x02400000;
    case 8: return 0x02800000;
    case 2: return STYP_DATA;
    case 6: return STYP_LIT8;
    case 5: return STYP_LIT4;
    case 1: return STYP_SDATA;
    case 3: return STYP_SBSS;
    default: return STYP_BSS;
  }
}

// The section number a local relocation names for a segment (0: none).
uint32_t section_number(int s) {
  // A result of 0 means that no number exists for the segment, as for 8, or for 7 without
  // excpt_opt. wrcoffobj turns that 0 into a warning.
  switch (s) {
    case 0: return R_SN_TEXT;
    case 9: return R_SN_RDATA;
    case 2: return R_SN_DATA;
    case 1: return R_SN_SDATA;
    case 3: return R_SN_SBSS;
    case 4: return R_SN_BSS;
    case 6: return R_SN_LIT8;
    case 5: return R_SN_LIT4;
    case 7: return excpt_opt ? uint32_t(R_SN_XDATA) : 0u;
    default: return 0;
  }
}

using relfield::sext16;

// The temporary file the object is written to, removed when the run ends
// before the object is complete.
std::string temp_name;
// An empty temp_name means there is nothing to delete. Clearing it makes a second call harmless,
// which matters because the exit hook, reset_objwriter and a failed rename all come here.
void remove_temp() {
  if (!temp_name.empty()) ::unlink(temp_name.c_str());
  temp_name.clear();
}

// Moves the current file and line to the symbol's own position before posting, so the message
// points there. The earlier position is not put back.
void report_at(const Symbol &s, std::string_view message, const char *extra) {
  currentfile = s.file;
  currentline = s.line;
  posterror(message, extra, kError);
}

// The unit is laid out in one address space from 0, which a 32-bit target's
// user space (below 0x80000000) must hold; the file's offsets are signed
// 32-bit numbers as well.
constexpr int64_t kAddressLimit = INT32_MAX;
constexpr std::string_view kTooLarge = "segments together exceed 2G bytes";

// Prepares the symbols for layout: reverses the chain, settles each kind letter and gives the
// symbols of segments 3 and 4 their offsets. It must run once and before lay_out, since it also
// grows the counters that lay_out turns into section sizes. False means the address limit was
// passed.
bool finish_symbols() {
  // The creation chain, newest first, becomes `next`, oldest first.
  int32_t oldest = 0;
  for (int32_t r = lastsym; r;) {
    Symbol &s = sym(r);
    const int32_t older = s.older;
    s.next = oldest;
    oldest = r;
    // A symbol still undefined becomes external, so resolve() leaves its fields alone and its
    // relocation entries name the symbol instead of a section.
    if (s.kind == 'u') s.kind = 'U', s.external = true;
    r = older;
  }
  // From here lastsym is the oldest symbol and walks follow `next`; on entry it was the newest and
  // led through `older`.
  lastsym = oldest;
  for (int32_t r = lastsym; r; r = sym(r).next) {
    Symbol &s = sym(r);
    if (s.idn <= 0) continue;
    switch (s.kind) {
      // The kind is refined by segment: 1 gives G and 9 gives R, with upper or lower case carried
      // over from the original letter.
      case 'D': s.kind = s.seg == 1 ? 'G' : s.seg == 9 ? 'R' : 'D'; break;
      case 'd': s.kind = s.seg == 1 ? 'g' : s.seg == 9 ? 'r' : 'd'; break;
      case 'B': if (s.seg == 3) s.kind = 'S'; break;
      case 'b': if (s.seg == 3) s.kind = 's'; break;
      case 'C': if (s.small) s.kind = 'E'; break;
      default: break;
    }
    if (s.seg == 3 || s.seg == 4) {
      if (gp_tables[3]) {
        gp_tables[3] = add_gp_table(gp_tables[3], s.size, s.size, std::min(s.size, 8), 0);
        if (!gp_tables[3]) call_perror(kError, "");
      }
      // assign_bss_offset
      int32_t size = s.size;
      if (size < 1) {
        posterror("Length of .lcomm was less than 1", s.name, kWarning);
        size = 1;
      }
      // The alignment is the largest power of two not above the size, capped at 8. With the
      // counter at 5, a 6-byte symbol is aligned to 4, gets offset 8 and leaves the counter at 14.
      align(s.seg, size < 2 ? 1 : size < 4 ? 2 : size < 8 ? 4 : 8);
      if (int64_t(seg_ic[s.seg]) + size > kAddressLimit) {
        posterror(kTooLarge, "", kError);
        return false;
      }
      s.value = seg_ic[s.seg];
      seg_ic[s.seg] += size;
    }
  }
  return true;
}

// Places the sections one after another in kOrder, each padded to 16 bytes, and records bases and
// sizes in `layout`. It relies on finish_symbols having completed the counters of segments 3 and
// 4.
bool lay_out() {
  // Index 10 is not in kOrder, so its base and size are still zero from the clearing in wrcoffobj
  // and the first section starts at address 0.
  int prev = 10;
  for (int s : kOrder) {
    if (!in_layout(s)) continue;
    if (s == 1 || s == 2) add_data_to_gp_table(s, 1);
    const int64_t base = int64_t(layout.base[prev]) + layout.size[prev];
    // The padded end is tested in 64 bits before anything is narrowed or aligned. A counter of 20
    // counts as 32 here, the size the section has after align.
    if (base + (int64_t(seg_ic[s]) + 15) / 16 * 16 > kAddressLimit) {
      posterror(kTooLarge, "", kError);
      return false;
    }
    layout.base[s] = int32_t(base);
    align(s, 16);
    layout.size[s] = seg_ic[s];
    if ((s == 1 || s == 3) && gp_tables[s]) {
      gp_tables[s] = add_gp_table(gp_tables[s], 0, 0, 16, 0);
      if (!gp_tables[s]) call_perror(kError, "");
      else layout.gp_entries[s] = int32_t(ask_gp_table(gp_tables[s]));
    }
    prev = s;
  }
  // A gp table whose segment is empty moves on to the larger segment.
  for (auto [from, to] : {std::pair{3, 4}, std::pair{1, 2}}) {
    if (layout.size[from] == 0 && gp_tables[from]) {
      gp_tables[to] = gp_tables[from];
      gp_tables[from] = nullptr;
      layout.gp_entries[to] = layout.gp_entries[from];
      layout.gp_entries[from] = 0;
    }
  }
  // Segments 6, 5, 1 and 3 follow one another in kOrder, and this point lets a signed 16-bit
  // offset span them from the start of segment 6: its first byte is at -32752, and the largest
  // offset, 32767, reaches byte 65519.
  layout.gp_value = layout.base[6] + 32752;
  return true;
}

// The field w of relocation record k (kind `kind`) against s, resolved in
// place; false when it is to stay as it is.
bool resolve_field(int32_t k, uint8_t kind, const Symbol &s, uint32_t &w) {
  // The symbol's value is already a laid-out address, because wrcoffobj adds the segment bases
  // before calling resolve(). The bits of w outside the field are kept in every instruction case.
  int32_t v = s.value;
  switch (kind) {
    case kGpRld:
      // A symbol 100 bytes into segment 6 with a zero addend gives 100 - 32752 = -32652, stored as
      // 0x8074.
      if (s.defined) v -= layout.gp_value;
      v += sext16(w);
      if (!relfield::fits_s16(v)) report_at(s, "GP reference is not addressable", s.name);
      w = (w & 0xffff0000u) | (uint32_t(v) & 0xffff);
      return true;
    case kHiRld: {
      // The high half needs the low half's addend, so its partner must be the very next record. As
      // resolve() goes upward through the records, that partner still has its unresolved field and
      // its segment-relative address; resolving in another order would add the value twice.
      const Rld *lo = k + 1 < nextrld ? &rld_list[k + 1] : nullptr;
      if (!lo || !is_real_segment(lo->seg) || lo->address + 4 > uint32_t(seg_ic[lo->seg])) {
        assertion_failed("segment in realsegments", kUnit, 661);
        return false;
      }
      const uint32_t low = segment_word(lo->seg, int32_t(lo->address));
      v = int32_t(relfield::hilo_addend(w, low) + uint32_t(v));
      w = (w & 0xffff0000u) | relfield::hi16_carry(uint32_t(v));
      return true;
    }
    case kLoRld:
      v += sext16(w);
      w = (w & 0xffff0000u) | (uint32_t(v) & 0xffff);
      return true;
    case kJmpRld: {
      // The two shifts sign-extend the 26-bit field, which holds a byte addend until now and a
      // word address afterwards. A value of 0x400 with addend 8 gives 0x408, stored as 0x102.
      const int32_t field = int32_t((w & 0x03ffffffu) << 6) >> 6;
      const uint32_t t = uint32_t(v) + uint32_t(field);
      if (t % 4) report_at(s, "Jump target not on word boundary", s.name);
      // 67108864 is 2^26, the number of words the field can address. Beyond it the instruction is
      // left untouched, whereas a misaligned target is reported and still stored.
      if (t / 4 >= 67108864u) {
        report_at(s, "Jump target not in low 256 Meg", s.name);
        return false;
      }
      w = (w & 0xfc000000u) | (t / 4);
      return true;
    }
    case kDataRld: w += uint32_t(v); return true;
    case kHalfRld: w = (w + uint32_t(v)) & 0xffff; return true;
    // The field holds an address shifted right by one.
    case kShiftHalfRld: w = (w + (uint32_t(v) >> 1)) & 0xffff; return true;
    case kLitRld:
      // The low 16 bits are an unsigned offset within the literal segment, so the segment's base
      // is used and not the symbol's value. If segment 5 starts 32 bytes after segment 6, offset 8
      // becomes 32 + 8 - 32752 = -32712, stored as 0x8038.
      v = layout.base[s.seg] - layout.base[6] + int32_t(w & 0xffff) - 32752;
      if (!relfield::fits_s16(v)) {
        currentfile = s.file, currentline = s.line;
        posterror("GP area overflowed", "", kError);
      }
      w = (w & 0xffff0000u) | (uint32_t(v) & 0xffff);
      return true;
    default: return false;  // 4, 5 and 7 are the link editor's
  }
}

bool is_half(uint8_t kind) { return kind == kHalfRld || kind == kShiftHalfRld; }

// The field of the kind at p, resolved in place.
void resolve_at(unsigned char *p, int32_t k, uint8_t kind, const Symbol &s) {
  const plat::Codec &c = target_codec();
  // The field is read and written at its own offset, whatever alignment
  // the options ask of data.
  uint32_t w = is_half(kind) ? c.r16(p) : c.r32(p);
  if (!resolve_field(k, kind, s, w)) return;
  if (is_half(kind)) c.w16(p, uint16_t(w));
  else c.w32(p, w);
}

// Every element of a repeated item resolves alike: the run of data that
// holds them has the element as its pattern, and the pattern is resolved
// once.  Elements in plain bytes are resolved one by one.
void resolve_repeated(int32_t k, const Rld &r, int32_t offset, const Symbol &s) {
  // A paired item is two adjacent words, the second at +4, hence 8 bytes.
  const int width = r.pair_kind ? 8 : is_half(r.kind) ? 2 : 4;
  // End of the last element, computed in 64 bits because stride times count can exceed 32. Offset
  // 16, stride 8, three elements of width 4 end at 16 + 16 + 4 = 36.
  const int64_t end = offset + int64_t(r.stride) * (r.repeat - 1) + width;
  if (offset < 0 || r.stride < width || end > seg_ic[r.seg]) {
    assertion_failed("address < seg_ic", kUnit, 640);
    return;
  }
  SegmentRun *run = segment_run_at(r.seg, offset);
  // The pattern may be patched only if the run covers exactly this item, in start, stride and
  // length. Otherwise the change would also show in bytes outside the item, or miss some elements.
  const bool whole = run && run->at == offset && run->plen == r.stride && run->len == int64_t(r.stride) * r.repeat;
  for (int32_t i = 0; i < (whole ? 1 : r.repeat); ++i) {
    const int32_t at = offset + i * r.stride;
    unsigned char *p = whole ? run->pattern : segment_bytes(r.seg, at, width);
    resolve_at(p, k, r.kind, s);
    if (r.pair_kind) resolve_at(p + 4, k, r.pair_kind, s);
  }
}

// Applies local symbol values to the segment images, totals the relocation bytes of each section
// and turns record addresses into laid-out ones. It must run only once per object, since both the
// addresses and the fields are changed in place.
void resolve() {
  for (int32_t k = 1; k < nextrld; ++k) {
    Rld &r = rld_list[k];
    if (r.kind == kRldNone) continue;
    if (!is_real_segment(r.seg)) {
      assertion_failed("segment in realsegments", kUnit, 612);
      continue;
    }
    // Counted before any of the skips below, since external references and symbol-less jumps still
    // get entries in the file.
    layout.reloc_bytes[r.seg] += 8 * rld_fields(r);
    // The segment offset is saved first: the bytes are found by offset, while the entry written
    // later carries the address with the base added.
    const int32_t offset = int32_t(r.address);
    r.address += uint32_t(layout.base[r.seg]);
    if (r.kind == kJmpRld && !r.symbol) continue;
    if (!r.symbol) {
      assertion_failed("symbol <> nil", kUnit, 630);
      continue;
    }
    Symbol &s = sym(r.symbol);
    // The field keeps only its addend; the link editor supplies the symbol's address.
    if (s.external) continue;
    if (r.repeat > 0) {
      resolve_repeated(k, r, offset, s);
      continue;
    }
    const int width = is_half(r.kind) ? 2 : 4;
    if (offset < 0 || offset + width > segment_capacity(r.seg) || offset + width > seg_ic[r.seg]) {
      assertion_failed("address < seg_ic", kUnit, 640);
      continue;
    }
    resolve_at(segment_bytes(r.seg, offset, width), k, r.kind, s);
  }
}

// Continues after short writes and interrupted calls, so true means all n bytes were accepted.
// Zero bytes succeed at once.
bool write_all(int fd, const unsigned char *p, size_t n) {
  while (n > 0) {
    const ssize_t k = ::write(fd, p, n);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    p += k, n -= size_t(k);
  }
  return true;
}

// The entries of a repeated item's record, one per field in address order
// (for a .dword the two words of each element in turn), from e, which holds
// what they share; written in blocks as they are made.
bool write_repeated(int fd, reloc e, const Rld &r) {
  constexpr int kBlock = 8192;
  std::vector<unsigned char> buf;
  buf.reserve(size_t(kBlock) * reloc::kSize);
  const uint8_t kinds[2] = {r.kind, r.pair_kind};
  const int per = r.pair_kind ? 2 : 1;
  for (int32_t i = 0; i < r.repeat; ++i) {
    for (int j = 0; j < per; ++j) {
      // r.address already includes the segment base. For a paired item at 0x100 with stride 8 the
      // entries are 0x100, 0x104, 0x108, 0x10c and so on.
      e.r_vaddr = int32_t(r.address + uint32_t(i) * r.stride + uint32_t(4 * j));
      e.r_type = rld_coff_type[kinds[j]];
      unsigned char img[reloc::kSize];
      e.write(img, plat::kBigCodec);
      buf.insert(buf.end(), img, img + sizeof img);
    }
    if (buf.size() >= size_t(kBlock) * reloc::kSize) {
      if (!write_all(fd, buf.data(), buf.size())) return false;
      buf.clear();
    }
  }
  return write_all(fd, buf.data(), buf.size());
}

// The whole file up to the symbolic tables: buffers, the segments, written
// straight from their images piece by piece, and the entries of repeated
// relocations, made as they are written.
class Out {
 public:
  using Maker = std::function<bool(int fd)>;
  void bytes(const void *p, size_t n) {
    // Consecutive buffers are merged into one part; a new one starts only after a segment or a
    // maker, which keeps the output in the order of the calls.
    if (parts_.empty() || parts_.back().seg >= 0 || parts_.back().make) parts_.emplace_back();
    const auto *b = static_cast<const unsigned char *>(p);
    parts_.back().buf.insert(parts_.back().buf.end(), b, b + n);
  }
  // The maker runs inside write(), so whatever it refers to must live unchanged until then.
  void made(Maker make) {
    Part p;
    p.make = std::move(make);
    parts_.push_back(std::move(p));
  }
  template <typename R>
  void record(const R &r) {
    unsigned char img[R::kSize];
    r.write(img, plat::kBigCodec);
    bytes(img, sizeof img);
  }
  void segment(int s, int32_t size) {
    Part p;
    p.seg = s;
    p.size = size;
    parts_.push_back(std::move(p));
  }
  bool write(int fd) const {
    bool ok = true;
    for (const Part &p : parts_) {
      if (!ok) break;
      if (p.make) ok = p.make(fd);
      else if (p.seg < 0) ok = write_all(fd, p.buf.data(), p.buf.size());
      else
        for_segment_pieces(p.seg, p.size, [&](const unsigned char *b, size_t n) {
          // The piece walk is not stopped by a failure, so the flag turns the remaining pieces
          // into no-ops.
          if (ok) ok = write_all(fd, b, n);
        });
    }
    return ok;
  }

 private:
  struct Part {
    std::vector<unsigned char> buf;
    // Stays -1 for buffers and makers; write() tests `make` first and then this sign.
    int seg = -1;
    int32_t size = 0;
    Maker make;
  };
  std::vector<Part> parts_;
};

}  // namespace

// Writes the object in a fixed order: finish the symbols, lay out the sections, move the symbols
// by their bases, emit them, resolve local fields, then compute all offsets and write. Size errors
// return before the temporary file is created, leaving any existing output as it was.
void wrcoffobj() {
  layout = Layout{};
  if (!finish_symbols()) return;
  // This sum is meaningful only after finish_symbols, which adds the storage of segment 3.
  if (int64_t(seg_ic[1]) + seg_ic[3] + seg_ic[5] + seg_ic[6] >= 65536) {
    posterror("gp-relative segments together exceed 64k bytes", "", kError);
    return;
  }
  if (!lay_out()) return;
  // One walk over the symbols (they are many) moves each by its segment's base.
  bool moved[kNumSegments] = {};
  // Segments 5 and 6 are absent, so their symbols keep unmoved values; the kLitRld case adds the
  // segment base itself.
  for (int s : {0, 1, 2, 3, 4, 9, 7, 8}) moved[s] = !(excpt_segment(s) && !excpt_opt);
  for (int32_t r = lastsym; r; r = sym(r).next) {
    Symbol &y = sym(r);
    if (y.seg < kNumSegments && moved[y.seg]) y.value += layout.base[y.seg];
  }
  emit_symbols();
  resolve();

  int nscns = 0;
  int64_t contents = 0, relocs = 0, gp_bytes = 0;
  for (int s : kOrder) {
    if (!in_layout(s) || layout.size[s] == 0) continue;
    ++nscns;
    // The header's count has 16 bits, so at 65535 entries or more one extra leading entry holds
    // the real count. Exactly 65535 entries become 65536 here, and the header then shows 65535
    // with the overflow flag.
    if (layout.reloc_bytes[s] / 8 >= 65535) layout.reloc_bytes[s] += 8;
    if (has_contents(s)) contents += layout.size[s];
    relocs += layout.reloc_bytes[s];
  }
  for (int s = 0; s < kNumSegments; ++s)
    if (gp_tables[s] && layout.size[s]) gp_bytes += 8 * layout.gp_entries[s];
  const int32_t headers = int32_t(filehdr::kSize + aouthdr::kSize) + 40 * nscns;
  // Every file offset is a signed 32-bit number: a unit with more relocation
  // entries than that can place (a relocated item repeated hundreds of
  // millions of times) has no object.
  if (headers + contents + relocs + gp_bytes > kAddressLimit) {
    posterror("object file exceeds 2G bytes", "", kError);
    return;
  }

  // Create the file beside its final name.
  temp_name = std::string(outname) + ".XXXXXX";
  std::vector<char> tmpl(temp_name.begin(), temp_name.end());
  // mkstemp overwrites the X characters in place and needs a writable, terminated buffer; the name
  // it chose is copied back into temp_name below.
  tmpl.push_back('\0');
  const int fd = ::mkstemp(tmpl.data());
  if (fd < 0) {
    // No file was created under this name, so the cleanup must not try to delete it.
    temp_name.clear();
    call_perror(kError, outname);
    return;
  }
  temp_name = tmpl.data();
  static bool registered = false;
  if (!registered) rt::at_exit(remove_temp), registered = true;
  // The mask can be read only by setting it, so it is put back at once. mkstemp creates a private
  // file; with mask 022 the mode becomes 0644, as for an ordinarily created file.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);

  if (debugflag > 0 && non_reorg_flag == 0) non_reorg_flag = 16384;
  Out out;
  filehdr fh{};
  fh.f_magic = bigendian ? (diag_flag ? 0x160 : isa == 1 ? 0x163 : isa == 2 ? 0x140 : 0x160)
                         : (isa == 1 ? 0x166 : isa == 2 ? 0x142 : 0x162);
  fh.f_nscns = uint16_t(nscns);
  fh.f_timdat = int32_t(std::time(nullptr));
  // The symbolic tables follow headers, contents, relocations and gp tables. The seek before
  // st_writest uses this same value.
  fh.f_symptr = int32_t(headers + contents + relocs + gp_bytes);
  fh.f_nsyms = int32_t(st_sizeofsymhdr());
  fh.f_opthdr = uint16_t(aouthdr::kSize);
  fh.f_flags = uint16_t((non_pic_flag ? 0x1000 : 0) | non_reorg_flag);
  out.record(fh);

  aouthdr ah{};
  ah.magic = int16_t(mednat ? 0x8107 : 0x107);
  ah.vstamp = 0x300;
  ah.tsize = layout.size[0];
  for (int s : kOrder)
    if (in_layout(s) && is_real_segment(s) && s != 0) ah.dsize += layout.size[s];
  ah.bsize = layout.size[3] + layout.size[4];
  // Text comes first at address 0, so its padded size is also the address where the next section
  // starts.
  ah.data_start = layout.size[0];
  ah.bss_start = layout.base[4];
  ah.gprmask = gprmask;
  ah.cprmask[1] = fprmask;
  ah.gp_value = layout.gp_value;
  out.record(ah);

  // Both cursors advance in kOrder and must match the order in which segments and relocation
  // entries are appended below; otherwise the headers would point at the wrong bytes.
  int32_t scnptr = headers, relptr = int32_t(headers + contents);
  const int32_t gp_start = int32_t(headers + contents + relocs);
  for (int s : kOrder) {
    if (!in_layout(s) || layout.size[s] == 0) continue;
    scnhdr sh{};
    std::memset(sh.s_name, ' ', sizeof sh.s_name);
    const char *name = section_name(s);
    // Copies the terminator too, over the blank fill. The longest name, .Trtext, takes 8 bytes
    // with it.
    std::memcpy(sh.s_name, name, std::strlen(name) + 1);
    sh.s_paddr = sh.s_vaddr = layout.base[s];
    sh.s_size = layout.size[s];
    sh.s_flags = section_flags(s);
    if (has_contents(s)) {
      sh.s_scnptr = scnptr, scnptr += layout.size[s];
      sh.s_relptr = layout.reloc_bytes[s] ? relptr : 0;
      relptr += int32_t(layout.reloc_bytes[s]);
    }
    const int32_t n = int32_t(layout.reloc_bytes[s] / 8);
    sh.s_nreloc = uint16_t(n >= 65535 ? 65535 : n);
    if (n >= 65535) sh.s_flags |= S_NRELOC_OVFL;
    if (gp_tables[s]) {
      int32_t before = 0;
      // The gp tables are written by ascending segment number, not in kOrder, so the offset sums
      // the lower-numbered ones. If only table 1 precedes table 3 and has 3 entries, table 3
      // starts 24 bytes in.
      for (int t = 0; t < s; ++t)
        if (gp_tables[t] && layout.size[t]) before += layout.gp_entries[t];
      sh.s_lnnoptr = gp_start + 8 * before;
      sh.s_nlnno = uint16_t(layout.gp_entries[s]);
    }
    out.record(sh);
  }
  for (int s : kOrder)
    if (in_layout(s) && layout.size[s] && has_contents(s)) {
      out.segment(s, layout.size[s]);
    }
  for (int s : kOrder) {
    if (!in_layout(s) || layout.size[s] == 0 || !has_contents(s)) continue;
    const int32_t n = int32_t(layout.reloc_bytes[s] / 8);
    if (n >= 65535) {
      // The count in r_vaddr includes this extra entry, since the reserved 8 bytes are part of n.
      reloc overflow{};
      overflow.r_vaddr = n;
      out.record(overflow);
    }
    // One pass per section picks out its records in creation order, so a high half stays ahead of
    // its low half.
    for (int32_t k = 1; k < nextrld; ++k) {
      const Rld &r = rld_list[k];
      if (r.kind == kRldNone || r.seg != s) continue;
      reloc e{};
      e.r_vaddr = int32_t(r.address);
      e.r_type = rld_coff_type[r.kind];
      if (!r.symbol) {
        // Only a jump without a symbol reaches this normally; it is written relative to the text
        // section.
        e.r_symndx = R_SN_TEXT;
      } else {
        const Symbol &y = sym(r.symbol);
        // A defined local symbol is expressed by its section, as its value is already in the
        // field. Others are left to the link editor through their symbol index.
        if (y.defined && !y.external) {
          e.r_symndx = section_number(y.seg);
          if (e.r_symndx == 0) {
            currentfile = y.file, currentline = y.line;
            posterror("illegal segment type in relocation", "", kWarning);
          }
        } else {
          e.r_extern = 1;
          e.r_symndx = uint32_t(y.st_index) & 0xffffff;
        }
      }
      // The entry is captured by value but the record by reference, so rld_list must not be
      // changed before out.write.
      if (r.repeat > 0) out.made([e, &r](int fd) { return write_repeated(fd, e, r); });
      else out.record(e);
    }
  }
  if (!out.write(fd)) call_perror(kError, "");
  for (int s = 0; s < kNumSegments; ++s)
    if (gp_tables[s] && layout.size[s] && !write_gp_table(fd, gp_tables[s])) call_perror(kError, "");
  st_asend();
  if (listingflag) listing_first_part();
  if (::lseek(fd, fh.f_symptr, SEEK_SET) < 0 || st_writest(fd, -17) != 0) call_perror(kError, "");
  if (::close(fd) != 0) call_perror(kError, outname);
  // Until this step the output name still refers to whatever was there before, so a partly written
  // object does not appear under it.
  if (::rename(temp_name.c_str(), outname) != 0) {
    call_perror(kError, outname);
    remove_temp();
    return;
  }
  // The file now belongs to its final name; clearing this keeps the exit hook from acting on the
  // old one.
  temp_name.clear();
  if (listingflag) listing_second_part();
}

// Restores the defaults for another run and deletes a temporary file left by an unfinished one.
void reset_objwriter() {
  std::strcpy(outname, "b.out");
  restext = false;
  layout = Layout{};
  remove_temp();
}
