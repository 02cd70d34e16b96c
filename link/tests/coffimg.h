// A small builder of MIPS COFF object images for the input-reading tests:
// sections with contents, relocation counts and gp tables, an optional
// header, and symbolic tables (strings, file descriptors, relative files,
// externals, dense numbers), in either header byte order, tables either
// back to back or apart.
#pragma once

#include <cstdint>
#include <cstring>
#include <climits>
#include <string>
#include <vector>

#include "libobj/records.h"
#include "libobj/symrec.h"

// build() lays sections out in three passes: the contents of all sections, then all relocation
// entries, then all gp tables. The fields are not checked against each other, so sizes, counts and
// contents can disagree as a test needs.
struct ImgSection {
  std::string name;
  uint32_t flags;
  std::vector<unsigned char> bytes;  // contents (target order, as given)
  // Without the overflow flag this many zero entries are written. It is ignored when rels is
  // filled or S_NRELOC_OVFL is set.
  int nreloc = 0;                    // entries written after the contents
  // The count includes the entry that holds it: 5 gives that entry and 4 zero ones.
  uint32_t overflow_count = 0;       // with S_NRELOC_OVFL: the first entry's r_vaddr
  std::vector<gptab> gp;             // gp table entries
  // Any negative value means the length of bytes. A size given without bytes describes a section
  // that takes no room in the file.
  int32_t size = -1;                 // s_size when not the contents' length
  std::vector<reloc> rels;           // entries to write (else nreloc zero entries)
};

inline ImgSection sec(std::string name, uint32_t flags, std::vector<unsigned char> bytes = {},
                      int nreloc = 0, std::vector<gptab> gp = {}, int32_t size = -1) {
  ImgSection s;
  s.name = std::move(name);
  s.flags = flags;
  s.bytes = std::move(bytes);
  s.nreloc = nreloc;
  s.gp = std::move(gp);
  s.size = size;
  return s;
}

struct ImgExternal {
  std::string name;
  int32_t value;
  int sc, st;
  int ifd;
  int weak = 0;
};

struct ImgFile {
  std::string name;  // empty: rss -1
  // Added to cbSs alone. The next file's issBase still follows the real string bytes, so the
  // claimed range can run into the next file's strings.
  int32_t cbSs_extra = 0;
  // INT32_MIN stands for no override, which leaves -1 and 0 free to be asked for. It is applied
  // last, to named and unnamed files alike.
  int32_t rss_override = INT32_MIN;
  int merge = 0;      // fMerge
  int32_t csym = 0;   // counts compared when descriptors are merged
  int32_t crfd = 0, rfdBase = 0;
};

struct CoffImage {
  uint16_t magic = 0x160;
  // Relocation entries follow this order too, while section contents are copied byte for byte.
  int header_order = 0;  // the codec of headers and tables
  bool opthdr = true;
  aouthdr ah{};
  std::vector<ImgSection> sections;
  bool symbolic = true;
  std::vector<ImgFile> files;
  std::vector<int32_t> rfds;
  std::vector<ImgExternal> externals;
  std::vector<DNR> dense;
  bool apart = false;  // leave gaps between the symbolic tables and gp tables
  uint16_t vstamp = 0x30b;

  std::vector<unsigned char> out;

  // Grows the image with zero bytes up to the end of the write, so gaps read as zeros and the
  // headers at the front can be filled in last. The caller moves its own position on.
  void put_at(size_t at, const void *p, size_t n) {
    if (out.size() < at + n) out.resize(at + n);
    std::memcpy(out.data() + at, p, n);
  }
  // Goes through a buffer of the record's file size, so the host's struct layout never reaches the
  // image.
  template <class R>
  void rec_at(size_t at, const R &r) {
    std::vector<unsigned char> b(R::kSize);
    r.write(b.data(), plat::codec(header_order));
    put_at(at, b.data(), b.size());
  }
  size_t gap() { return apart ? 16 : 0; }

  std::vector<unsigned char> build() {
    out.clear();
    const plat::Codec &c = plat::codec(header_order);
    size_t nscn = sections.size();
    // Contents start behind the room for all headers. The headers are written at the end, once the
    // offsets they hold are known.
    size_t at = FILHSZ + (opthdr ? AOUTHSZ : 0) + SCNHSZ * nscn;
    std::vector<scnhdr> sh(nscn);
    for (size_t k = 0; k < nscn; ++k) {
      auto &s = sections[k];
      std::memset(sh[k].s_name, 0, 8);
      // A name of eight characters fills the field with no terminator, and a longer one is cut.
      std::memcpy(sh[k].s_name, s.name.data(), std::min<size_t>(8, s.name.size()));
      sh[k].s_flags = s.flags;
      sh[k].s_size = s.size >= 0 ? s.size : int32_t(s.bytes.size());
      if (!s.bytes.empty()) {
        sh[k].s_scnptr = int32_t(at);
        put_at(at, s.bytes.data(), s.bytes.size());
        at += s.bytes.size();
      }
    }
    for (size_t k = 0; k < nscn; ++k) {
      auto &s = sections[k];
      if (s.nreloc == 0 && s.overflow_count == 0 && s.rels.empty()) continue;
      sh[k].s_relptr = int32_t(at);
      uint32_t n = s.nreloc;
      // 0xffff in s_nreloc marks the overflow, and the real count goes into the first word of an
      // extra leading entry.
      if (s.flags & S_NRELOC_OVFL) {
        sh[k].s_nreloc = 0xffff;
        unsigned char first[8] = {};
        c.w32(first, s.overflow_count);
        put_at(at, first, 8);
        n = s.overflow_count;
        at += 8;
        // The leading entry is already written. The test for 0 keeps the unsigned count from
        // wrapping into a huge allocation.
        n = n > 0 ? n - 1 : 0;
      } else {
        sh[k].s_nreloc = uint16_t(n);
      }
      // The count comes from rels here, not from nreloc. With the overflow flag set, rels is not
      // written.
      if (!s.rels.empty() && !(s.flags & S_NRELOC_OVFL)) {
        sh[k].s_nreloc = uint16_t(s.rels.size());
        for (auto &r : s.rels) {
          unsigned char b[8];
          r.write(b, c);
          put_at(at, b, 8);
          at += 8;
        }
        continue;
      }
      std::vector<unsigned char> zeros(size_t(n) * 8, 0);
      put_at(at, zeros.data(), zeros.size());
      at += zeros.size();
    }
    for (size_t k = 0; k < nscn; ++k) {
      auto &s = sections[k];
      if (s.gp.empty()) continue;
      at += gap();
      // A gp table is located through the section header's line number fields: s_lnnoptr is its
      // place and s_nlnno its entry count, header entry included.
      sh[k].s_lnnoptr = int32_t(at);
      sh[k].s_nlnno = uint16_t(s.gp.size());
      for (auto &g : s.gp) {
        rec_at(at, g);
        at += gptab::kSize;
      }
    }
    filehdr fh{};
    fh.f_magic = magic;
    fh.f_nscns = uint16_t(nscn);
    fh.f_opthdr = opthdr ? AOUTHSZ : 0;
    if (symbolic) {
      HDRR h{};
      h.magic = 0x7009;
      h.vstamp = int16_t(vstamp);
      // Room is kept for the symbolic header, which is written after the tables because it holds
      // their offsets and counts.
      size_t hdr_at = at;
      at += cbHDRR;
      std::string ss, ssext;
      std::vector<FDR> fdrs;
      for (auto &f : files) {
        FDR d{};
        // Offsets of a file's strings count from the start of the shared table: "a.c" and "b.c"
        // get issBase 0 and 4.
        d.issBase = int32_t(ss.size());
        // An unnamed file still takes one NUL byte, so the next issBase moves on by one.
        if (f.name.empty()) {
          d.rss = -1;
          d.cbSs = 1;
          ss.push_back('\0');
        } else {
          d.rss = 0;
          ss += f.name;
          ss.push_back('\0');
          d.cbSs = int32_t(f.name.size() + 1) + f.cbSs_extra;
        }
        if (f.rss_override != INT32_MIN) d.rss = f.rss_override;
        d.fMerge = uint32_t(f.merge);
        d.csym = f.csym;
        d.crfd = f.crfd;
        d.rfdBase = f.rfdBase;
        fdrs.push_back(d);
      }
      std::vector<EXTR> exts;
      for (auto &e : externals) {
        EXTR x{};
        x.ifd = e.ifd;
        x.weakext = uint32_t(e.weak);
        x.asym.iss = int32_t(ssext.size());
        x.asym.value = e.value;
        x.asym.sc = uint32_t(e.sc);
        x.asym.st = uint32_t(e.st);
        ssext += e.name;
        ssext.push_back('\0');
        exts.push_back(x);
      }
      h.issMax = int32_t(ss.size());
      h.cbSsOffset = int32_t(at);
      put_at(at, ss.data(), ss.size());
      at += ss.size() + gap();
      h.issExtMax = int32_t(ssext.size());
      h.cbSsExtOffset = int32_t(at);
      put_at(at, ssext.data(), ssext.size());
      at += ssext.size() + gap();
      h.ifdMax = int32_t(fdrs.size());
      h.cbFdOffset = int32_t(at);
      for (auto &d : fdrs) {
        rec_at(at, d);
        at += cbFDR;
      }
      at += gap();
      h.crfd = int32_t(rfds.size());
      h.cbRfdOffset = int32_t(at);
      for (int32_t r : rfds) {
        unsigned char w[4];
        c.w32(w, uint32_t(r));
        put_at(at, w, 4);
        at += 4;
      }
      at += gap();
      h.iextMax = int32_t(exts.size());
      h.cbExtOffset = int32_t(at);
      for (auto &x : exts) {
        rec_at(at, x);
        at += cbEXTR;
      }
      h.idnMax = int32_t(dense.size());
      h.cbDnOffset = int32_t(at);
      for (auto &d : dense) {
        rec_at(at, d);
        at += cbDNR;
      }
      rec_at(hdr_at, h);
      fh.f_symptr = int32_t(hdr_at);
      // For this format the field holds the size of the symbolic header, not a number of symbols.
      fh.f_nsyms = int32_t(cbHDRR);
    }
    // The section headers now have their final pointers and counts, so the front of the image can
    // be filled in.
    rec_at(0, fh);
    size_t p = FILHSZ;
    if (opthdr) {
      rec_at(p, ah);
      p += AOUTHSZ;
    }
    for (auto &s : sh) {
      rec_at(p, s);
      p += SCNHSZ;
    }
    return out;
  }
};
