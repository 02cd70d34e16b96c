// The ucode link's pass 2: each ucode object's instructions read from its
// .ucode section, renumbered into the output's dense numbers and labels,
// externals the link made local turned into local symbols, and written
// behind the output's opening Ubgn.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "diag.h"
#include "globals.h"
#include "objfile.h"
#include "output.h"
#include "tables.h"
#include "ucode_link.h"
#include "ucquery.h"

namespace {

// ---- the label map ----
// Segments of 256 output labels, reached through a pointer table that
// doubles as the labels grow.  Label numbers come from the input, so past
// kDenseSegments segments (16M labels) a segment is found through a hash
// table instead: a hostile label number then costs one segment, not a
// pointer table covering everything below it.
constexpr int32_t kExternalFile = 0x7fffffff;  // a dense number of an external
constexpr int kLabelsPerSegment = 256;
constexpr int kFirstSegments = 400;
constexpr int kDenseSegments = 1 << 16;

std::vector<uint32_t *> labmapseg;  // labmapseg.size() is labmapseg_size
std::unordered_map<uint32_t, uint32_t *> far_segments;
int64_t ilabmapMax;  // labels the dense segments cover
int32_t nextlabel = 1;

uint32_t *new_segment() {
  auto *s = static_cast<uint32_t *>(std::calloc(kLabelsPerSegment, sizeof(uint32_t)));
  if (!s) error(1, "Ran out of memory for labmap tables\n");
  return s;
}

uint32_t *segment_of(uint32_t k) {
  if (k < uint32_t(kDenseSegments)) {
    if (k >= labmapseg.size()) {
      size_t n = labmapseg.empty() ? kFirstSegments : labmapseg.size();
      while (n <= k) n *= 2;
      try {
        labmapseg.resize(n, nullptr);
      } catch (const std::bad_alloc &) {
        error(1, "Ran out of memory for labmap tables\n");
      }
      ilabmapMax = int64_t(labmapseg.size()) * kLabelsPerSegment;
    }
    uint32_t *&s = labmapseg[k];
    if (!s) s = new_segment();
    return s;
  }
  uint32_t *&s = far_segments[k];
  if (!s) s = new_segment();
  return s;
}

// ---- the output ----
int ucode_fd = -1;

void put(const Bcrec &rec) {
  ucode::WordOutput &out = ucode::word_output();
  ucode::Status s = ucode::write_record(out, rec);
  if (s != ucode::Status::ok) error(1, "%s", ucode::message(s, outputfile, out.err_no()).c_str());
}

// The record's length in the stream, as the writer gives it.
int64_t record_bytes(const Bcrec &rec) {
  const utabrec &t = utab[rec.Opc];
  int64_t words = t.instlength + (t.hasconst ? 1 : 0);
  if (ucode::carries_chars(rec)) words += 1 + (int64_t(ucode::char_valu(rec).Ival) + 3) / 4;
  return words * 4;
}

// ---- one object ----
struct Relocator {
  obj_file *o;
  int32_t idnMax;

  int32_t dense(int32_t dn, bool may_be_none) {
    if (dn < 0 || dn >= idnMax) error(4, "bad dense number in ucode\n");
    const int32_t m = get_dnmap(o->dnmap_base + dn);
    if (m == 0 && !may_be_none) error(4, "reference to non-existent symbol ucode\n");
    return m;
  }

  // Register variables and parameters need no symbol of the output.
  static bool symbol_optional(const Bcrec &r) {
    return ((r.Opc == Ulod || r.Opc == Ustr) && r.Mtype == Rmt) || r.Opc == Upar || r.Opc == Upmov;
  }

  void renumber(Bcrec &r) {
    if (hasblkno(r)) {
      if (r.Opc == Ulab || r.Opc == Uldef) {
        bcrec_set_word(r, 2, dense(r.Length, false));
      } else {
        const bool optional = symbol_optional(r);
        const int32_t m = dense(r.I1, optional);
        r.I1 = optional ? 0 : m;
      }
    }
    switch (r.Opc) {
      case Uclab:
      case Ufjp:
      case Utjp:
      case Uujp:
      case Ulab:
      case Uldef:
        r.I1 = get_newlabel(r.I1);
        break;
      case Uxjp:
        bcrec_set_word(r, 4, get_newlabel(int32_t(r.Label2)));
        r.I1 = get_newlabel(r.I1);
        break;
      case Uldc:
        if (r.Dtype == Gdt)
          bcrec_set_word(r, 3, get_newlabel(r.Constval.Ival));
        else if (r.Dtype == Fdt)
          bcrec_set_word(r, 3, dense(r.Constval.Ival, false));
        break;
      case Uinit:
        if (r.Dtype == Fdt || r.Dtype == Ndt) bcrec_set_word(r, 6, dense(r.initval.Ival, false));
        break;
      default:
        break;
    }
  }

  // An external the layout made static: its definitions and references
  // become local ones.
  void make_local(Bcrec &r) {
    if (r.Opc != Ucsym && r.Opc != Uent && r.Opc != Uesym && r.Opc != Ugsym) return;
    const MDNR *d = xmdn(r.I1);
    if (d->rfd != kExternalFile) return;
    if (!(xmext(d->index)->flags & MF_HIDDEN)) return;
    switch (r.Opc) {
      case Ugsym:
        r.Opc = Ulsym;
        break;
      case Ucsym:
        r.Opc = Ulsym;
        if (int a = ucode_align_class(r.Length); a >= 0) r.Lexlev = uint8_t(a);
        break;
      case Uent:
        r.Extrnal = uint8_t(r.Extrnal & ~1u);
        break;
      case Uesym: {
        // The same number of bytes of no-ops keeps the output's size.
        const int want = uopsize(Uesym), step = uopsize(Unop);
        r.Opc = Unop;
        for (int done = step; done < want; done += step) put(r);
        break;
      }
      default:
        break;
    }
  }
};

}  // namespace

int ucode_align_class(int32_t size) {
  if (size >= 8) return 3;
  if (size >= 4) return 2;
  if (size >= 2) return 1;
  if (size == 1) return 0;
  return -1;
}

int32_t get_newlabel(int32_t label) {
  if (label < 0) {
    error(3, "bad label in get_labmap()\n");
    return 0;
  }
  uint32_t *s = segment_of(uint32_t(label) / kLabelsPerSegment);
  uint32_t &e = s[uint32_t(label) % kLabelsPerSegment];
  if (e == 0) e = uint32_t(nextlabel++);
  return int32_t(e);
}

void reset_labels() {
  for (uint32_t *s : labmapseg)
    if (s) std::memset(s, 0, kLabelsPerSegment * sizeof(uint32_t));
  for (auto &f : far_segments) std::memset(f.second, 0, kLabelsPerSegment * sizeof(uint32_t));
}

void stat_labmap() {
  int used = 0;
  for (uint32_t *s : labmapseg) used += s != nullptr;
  used += int(far_segments.size());
  std::printf("Number of labmapseg segments used = %d allocated = %d (%d per segment)\n", used,
              int(labmapseg.size()), int(kLabelsPerSegment * sizeof(uint32_t)));
  std::printf("\tsize of labmap entry = %d\n", int(sizeof(uint32_t)));
}

void ucode_output_begin() {
  if (ucode_fd >= 0) {
    ucode::word_output().close();
    ::close(ucode_fd);
  }
  ucode_fd = ::open(output_temp_name(), O_WRONLY | O_CLOEXEC);
  if (ucode_fd < 0) error(1, "Can't re-open output file (%s)\n", std::strerror(errno));
  TELMAR_ASSERT(u_outbuf);
  const int32_t at = u_outbuf ? u_outbuf->offset + u_outbuf->nbytes : 0;
  if (::lseek(ucode_fd, at, SEEK_SET) < 0) error(1, "Can't re-open output file (%s)\n", std::strerror(errno));
  uputinitfd(ucode_fd);
  inituwrite("");
  if (utab[Ubgn].instlength == 0) uini();
  Bcrec b;
  b.Opc = Ubgn;
  b.I1 = hostsex;
  bcrec_set_word(b, 2, (vstamp >> 8) & 0xff);
  bcrec_set_word(b, 3, vstamp & 0xff);
  put(b);
}

void ucode_output_end() {
  Bcrec s;
  s.Opc = Ustp;
  s.I1 = 0;
  put(s);
  ucode::WordOutput &out = ucode::word_output();
  if (ucode::Status st = out.flush(); st != ucode::Status::ok)
    error(1, "%s", ucode::message(st, outputfile, out.err_no()).c_str());
  out.close();
  ::close(ucode_fd);
  ucode_fd = -1;
}

void ucode_relocate(unsigned char *contents, int32_t size) {
  if (utab[Ubgn].instlength == 0) uini();
  obj_file *o = cur_obj;
  Relocator rel{o, o->dnmap_base >= 0 ? o->hdr.idnMax : 0};
  // Damage in the section is this object's format error, not the end of
  // the whole program the ucode library's own reader would make it.
  ucode::WordInput in;
  in.set_memory(contents, size_t(size > 0 ? size : 0));
  reset_labels();
  static char chars[kStringtextLen];
  int64_t consumed = 0;
  bool first = true, stopped = false;
  for (;;) {
    Bcrec r;
    const ucode::Status s = ucode::read_record(in, r, chars, sizeof chars);
    if (s == ucode::Status::eof || (s == ucode::Status::ok && r.Opc == Ueof)) break;
    if (s != ucode::Status::ok) error(4, "%s", ucode::message(s).c_str());
    consumed += record_bytes(r);
    if (first) {
      if (r.Opc != Ubgn) error(4, "no BGN ucode\n");
      first = false;
      continue;
    }
    if (stopped) error(4, "ucode after STP ucode\n");
    if (r.Opc == Ustp) {
      stopped = true;
      continue;
    }
    rel.renumber(r);
    rel.make_local(r);
    put(r);
  }
  if (!stopped) error(4, "no STP ucode\n");
  // Every byte of the section must have been a record: the output's size
  // was laid out from the sections' sizes.
  if (consumed != size) error(4, "bad size of ucode section\n");
}

void reset_ucode_link() {
  for (uint32_t *s : labmapseg) std::free(s);
  labmapseg.clear();
  labmapseg.shrink_to_fit();
  for (auto &f : far_segments) std::free(f.second);
  far_segments.clear();
  ilabmapMax = 0;
  nextlabel = 1;
  if (ucode_fd >= 0) {
    ucode::word_output().close();
    ::close(ucode_fd);
    ucode_fd = -1;
  }
}
