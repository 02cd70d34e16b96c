// Opening files and archives, walking members, headers and the stream.
#include <algorithm>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <new>

#include "ldint.h"

namespace {

// Numbers handles as they are opened: open_handle increments it before use, so the first handle
// gets 1. Nothing here lowers it, so a closed handle's number is not given out again.
int g_fnum = 0;

// COFF magic numbers and the byte order of the target they announce.
int magic_target(uint16_t m) {
  // Takes the magic already converted to host order. The result is the target's order, which need
  // not be the order the records are stored in, so ld_load_object finds the two separately.
  switch (m) {
    case MIPSEBMAGIC: case MIPSEBMAGIC_2: case MIPSEBMAGIC_3: return plat::kBig;
    case MIPSELMAGIC: case MIPSELMAGIC_2: case MIPSELMAGIC_3: return plat::kLittle;
    default: return -1;
  }
}

constexpr char kArMagic[] = "!<arch>\n";
constexpr size_t kArHdr = 60;

// A decimal (or octal) field of an archive header: digits, then blanks.
bool ar_number(const unsigned char *p, size_t n, int base, long &out) {
  // Leading blanks are accepted, but a field without a digit is refused, so an all-blank field
  // gives false rather than 0. With n = 10 and base 10, "512" followed by seven blanks gives 512,
  // while "51x" fails in the trailing-blank loop.
  size_t i = 0;
  while (i < n && p[i] == ' ') ++i;
  if (i == n || p[i] < '0' || p[i] >= '0' + base) return false;
  long v = 0;
  for (; i < n && p[i] >= '0' && p[i] < '0' + base; ++i) {
    // Tested before the multiplication: a value of at most 2^50 times ten plus a digit still fits
    // a 64-bit long, so a long run of digits fails instead of overflowing.
    if (v > (1L << 50)) return false;
    v = v * base + (p[i] - '0');
  }
  for (; i < n; ++i)
    if (p[i] != ' ') return false;
  // Written on success alone; a caller must look at the result before it uses the value.
  out = v;
  return true;
}

}  // namespace

bool ar_decimal(const unsigned char *field, size_t n, long *out) {
  return ar_number(field, n, 10, *out);
}

namespace {

bool special_member(const unsigned char *name) {
  // The name field has no terminating NUL, so fixed prefixes are compared. A name such as "/17"
  // does not match here: it is an ordinary member whose name lies in the name table.
  if (name[0] == '/' && (name[1] == ' ' || name[1] == '\0' || name[1] == '/')) return true;
  if (std::memcmp(name, "/SYM64/", 7) == 0) return true;
  if (std::memcmp(name, "__________E", 11) == 0) return true;
  if (std::memcmp(name, "__.SYMDEF", 9) == 0) return true;
  return false;
}

// Frames every member of an archive; false when a header is malformed or a
// member runs past the end of the file.
bool parse_archive(ldfcn_state &s) {
  const unsigned char *m = s.map;
  // Skips the eight bytes of archive magic that open_handle has already matched.
  size_t off = 8;
  while (off < s.map_len) {
    if (s.map_len - off == 1 && m[off] == '\n') break;  // the last member's pad
    if (s.map_len - off < kArHdr) return false;
    const unsigned char *h = m + off;
    long size;
    if (h[58] != '`' || h[59] != '\n' || !ar_number(h + 48, 10, 10, size)) return false;
    // Compared against the bytes left rather than by adding to off, so a huge size cannot wrap.
    // The subtraction cannot go below zero because a whole header was just found to fit, and
    // ar_number takes no minus sign.
    if (size_t(size) > s.map_len - off - kArHdr) return false;
    if (s.first_hdr < 0) s.first_hdr = long(off);
    const long data = long(off + kArHdr);
    // This test must come before special_member, which also matches "//" and would let the name
    // table be passed over without being kept.
    if (std::memcmp(h, "//", 2) == 0 && (h[2] == ' ' || h[2] == '/'))
      s.longnames.assign(reinterpret_cast<const char *>(m + data), size_t(size));
    else if (!special_member(h))
      s.members.push_back({long(off), data, size});
    off += kArHdr + size_t(size);
    // Headers start on even offsets. A member at 8 with 5 bytes of contents has them at 68 to 72;
    // off becomes 73 and is moved to 74 for the next header.
    if (off & 1) ++off;
  }
  return true;
}

void unmap(ldfcn_state &s) {
  if (s.map) munmap(s.map, s.map_len);
  s.map = nullptr;
  s.map_len = 0;
}

ldfcn_state *open_state(const char *name) {
  if (!name) return nullptr;
  auto *s = new (std::nothrow) ldfcn_state;
  if (!s) return nullptr;
  s->path = name;
  int fd = open(name, O_RDONLY);
  struct stat st;
  // Four bytes are the least that ld_load_object needs to test for the ELF magic, and the limit
  // also keeps an empty file away from mmap, which refuses a zero length.
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 4) {
    if (fd >= 0) close(fd);
    delete s;
    return nullptr;
  }
  s->map_len = size_t(st.st_size);
  void *p = mmap(nullptr, s->map_len, PROT_READ, MAP_PRIVATE, fd, 0);
  if (p == MAP_FAILED) {
    close(fd);
    delete s;
    return nullptr;
  }
  s->map = static_cast<unsigned char *>(p);
  // From here the stream owns the descriptor: on success fclose closes it, and close(fd) is right
  // only on the paths where fdopen has not succeeded.
  s->file = fdopen(fd, "rb");
  if (!s->file) {
    close(fd);
    unmap(*s);
    delete s;
    return nullptr;
  }
  return s;
}

void free_state(ldfcn_state *s) {
  if (!s) return;
  // The object goes first, since its stream may read elf_img and its view may point into the
  // mapping. Accepting null lets ldclose and ldaclose pass a handle's state unchecked.
  ld_drop_object(*s);
  if (s->file) std::fclose(s->file);
  unmap(*s);
  delete s;
}

// Points the handle at the object the state designates.
void sync_handle(LDFILE *h) {
  // Must run after a load that changes the current object, since the public fields are copies of
  // the state. An ELF object is read from its memory stream at offset 0; a COFF member is read
  // from the file at its data offset, for example 68 for a first member whose header is at 8.
  ldfcn_state &s = *h->_st_;
  h->ioptr = s.mem ? s.mem : s.file;
  h->offset = 0;
  if (!s.mem && s.archive && s.cur < s.members.size()) h->offset = s.members[s.cur].data_off;
  h->header = s.is_object ? s.fh : filehdr{};
  h->type = s.archive ? ARTYPE : (s.is_object ? s.fh.f_magic : 0);
  h->_swap_ = (s.is_object && s.order != gethostsex()) ? 0x8000 : 0;
  // Points into the state, so the tables last until the object is dropped; a caller must not keep
  // the pointer across ldclose.
  h->tptr = s.have_st ? &s.st : nullptr;
  s.on_index = false;
  s.view_len = long(s.img.size());
  if (h->ioptr) std::fseek(h->ioptr, h->offset, SEEK_SET);
}

bool load_current(ldfcn_state &s) {
  if (!s.archive) return ld_load_object(s, 0, s.map_len);
  // An archive with nothing but special members still opens: the handle then has type ARTYPE, no
  // object and an empty view.
  if (s.cur >= s.members.size()) {
    ld_drop_object(s);
    return true;
  }
  const ld_member &m = s.members[s.cur];
  return ld_load_object(s, m.data_off, size_t(m.size));
}

// Opens a file and positions on its first object.  An archive is checked
// whole: every member must be framed correctly, and every member that
// claims to be an object must read as one.
LDFILE *open_handle(const char *name, size_t member) {
  ldfcn_state *s = open_state(name);
  if (!s) return nullptr;
  bool ok;
  if (s->map_len >= 8 && std::memcmp(s->map, kArMagic, 8) == 0) {
    s->archive = true;
    ok = parse_archive(*s);
    // A trial load of the members in turn, so a malformed object late in the archive fails the
    // open and not a later ldclose. Loading drops the previous object, hence the chosen member is
    // loaded again after the loop.
    for (size_t i = 0; ok && i < s->members.size(); ++i) {
      s->cur = i;
      ok = load_current(*s);
    }
    s->cur = member;
    ok = ok && load_current(*s);
  } else {
    // A lone file has to be an object, whereas an archive member that is neither ELF nor COFF
    // passes with is_object false.
    ok = ld_load_object(*s, 0, s->map_len) && s->is_object;
  }
  // One exit serves a failed load and a failed allocation: the state still belongs to this
  // function until it is stored in the handle.
  auto *h = ok ? new (std::nothrow) LDFILE{} : nullptr;
  if (!h) {
    free_state(s);
    return nullptr;
  }
  h->_fnum_ = ++g_fnum;
  h->_st_ = s;
  sync_handle(h);
  return h;
}

bool have_object(LDFILE *h) { return h && h->_st_ && h->_st_->is_object; }

// The object's routines put the stream back on the object after ldarsymread.
bool object_stream(LDFILE *h) {
  if (!have_object(h)) return false;
  // Restores ioptr, offset and view_len together; seeking with the index member's length still in
  // force would check the wrong bounds.
  if (h->_st_->on_index) sync_handle(h);
  return true;
}

// The stream position relative to the object's start.
long rel_tell(LDFILE *h) { return std::ftell(h->ioptr) - h->offset; }

}  // namespace

// ---- Opening and walking -----------------------------------------------------

LDFILE *ldopen(const char *name, LDFILE *h) {
  if (h) return h;
  return open_handle(name, 0);
}

LDFILE *ldaopen(const char *name, LDFILE *h) {
  if (!h || !h->_st_) return nullptr;
  // Opens and maps the file afresh, so the two handles have separate streams and can be closed in
  // either order. The file comes from name, the member position from h.
  return open_handle(name, h->_st_->cur);
}

int ldclose(LDFILE *h) {
  if (!h) return 1;
  ldfcn_state *s = h->_st_;
  // With three members in the walk, two calls return 0 and the third returns 1. A member that
  // fails to load also ends the walk, and after a 1 the handle is freed and must not be used.
  if (s && s->archive && s->cur + 1 < s->members.size()) {
    ++s->cur;
    if (load_current(*s)) {
      sync_handle(h);
      return 0;
    }
  }
  free_state(s);
  delete h;
  return 1;
}

int ldaclose(LDFILE *h) {
  if (!h) return LD_FAILURE;
  free_state(h->_st_);
  delete h;
  return LD_SUCCESS;
}

// ---- Headers ---------------------------------------------------------------------

namespace {

bool member_header(ldfcn_state &s, long hdr_off, ARCHDR *out) {
  if (hdr_off < 0 || size_t(hdr_off) + kArHdr > s.map_len) return false;
  const unsigned char *h = s.map + hdr_off;
  ARCHDR a{};
  long v;
  // Name: a long name from the name table, else the field up to its '/'
  // or trailing blanks.
  std::string name;
  // The digits are an offset into the name table. With the table "averylongname.o/\nnext.o/\n",
  // the field "/17" skips the first 17 characters and yields "next.o". An offset outside the table
  // leaves the name empty.
  if (h[0] == '/' && h[1] >= '0' && h[1] <= '9' && ar_number(h + 1, 15, 10, v)) {
    if (size_t(v) < s.longnames.size()) {
      const char *p = s.longnames.data() + v;
      size_t n = s.longnames.size() - size_t(v), k = 0;
      while (k < n && p[k] != '\n' && p[k] != '\0') ++k;
      name.assign(p, k);
      if (!name.empty() && name.back() == '/') name.pop_back();
    }
  } else {
    name.assign(reinterpret_cast<const char *>(h), 16);
    size_t e = name.find_last_not_of(' ');
    name.resize(e == std::string::npos ? 0 : e + 1);
    size_t nul = name.find('\0');
    if (nul != std::string::npos) name.resize(nul);
    // The size test keeps a name that is just "/", that of a System V index member, from becoming
    // empty.
    if (name.size() > 1 && name.back() == '/') name.pop_back();
  }
  // The name field keeps a terminating NUL; longer names are cut.
  size_t keep = std::min(name.size(), sizeof a.ar_name - 1);
  std::memcpy(a.ar_name, name.data(), keep);
  a.ar_name[keep] = '\0';
  // A numeric field that does not parse reads as 0 and does not fail the header. The mode alone is
  // octal: "100644" becomes 33188.
  a.ar_date = ar_number(h + 16, 12, 10, v) ? v : 0;
  a.ar_uid = ar_number(h + 28, 6, 10, v) ? int(v) : 0;
  a.ar_gid = ar_number(h + 34, 6, 10, v) ? int(v) : 0;
  a.ar_mode = ar_number(h + 40, 8, 8, v) ? v : 0;
  a.ar_size = ar_number(h + 48, 10, 10, v) ? v : 0;
  *out = a;
  return true;
}

const scnhdr *section_at(LDFILE *h, unsigned index) {
  if (!have_object(h) || index < 1 || index > h->_st_->scns.size()) return nullptr;
  return &h->_st_->scns[index - 1];
}

const scnhdr *section_named(LDFILE *h, const char *name, unsigned *index) {
  if (!have_object(h) || !name) return nullptr;
  auto &v = h->_st_->scns;
  // Eight characters are compared, the width of s_name, which may fill its field without a NUL.
  // Names that agree in their first eight characters therefore match the same, earliest section.
  for (size_t i = 0; i < v.size(); ++i)
    if (std::strncmp(v[i].s_name, name, 8) == 0) {
      if (index) *index = unsigned(i + 1);
      return &v[i];
    }
  return nullptr;
}

int seek_to(LDFILE *h, long off) {
  // Must precede ldfseek, which checks against whatever the stream reads at the moment and would
  // otherwise seek inside the index member.
  if (!object_stream(h)) return LD_FAILURE;
  return ldfseek(h, off, SEEK_SET) == 0 ? LD_SUCCESS : LD_FAILURE;
}

}  // namespace

int ldahread(LDFILE *h, ARCHDR *out) {
  if (!h || !h->_st_ || !out) return LD_FAILURE;
  ldfcn_state &s = *h->_st_;
  if (!s.archive || s.cur >= s.members.size()) return LD_FAILURE;
  return member_header(s, s.members[s.cur].hdr_off, out) ? LD_SUCCESS : LD_FAILURE;
}

int ldarsymread(LDFILE *h, ARCHDR *out) {
  if (!h || !h->_st_ || !out) return LD_FAILURE;
  ldfcn_state &s = *h->_st_;
  // The header is decoded before the stream is touched, so a failure leaves the handle on its
  // object. In an archive without members first_hdr is still -1, which member_header refuses.
  if (!s.archive || !member_header(s, s.first_hdr, out)) return LD_FAILURE;
  // The stream now reads the index member, until an object routine moves it
  // back to the object.
  s.on_index = true;
  // Makes ldfread and ldfseek stop at the index member's end.
  s.view_len = out->ar_size;
  h->ioptr = s.file;
  h->offset = s.first_hdr + long(kArHdr);
  return std::fseek(s.file, h->offset, SEEK_SET) == 0 ? LD_SUCCESS : LD_FAILURE;
}

int ldfhread(LDFILE *h, filehdr *out) {
  if (!have_object(h) || !out) return LD_FAILURE;
  *out = h->_st_->fh;
  return LD_SUCCESS;
}

int ldohread(LDFILE *h, aouthdr *out) {
  if (!have_object(h) || !out) return LD_FAILURE;
  ldfcn_state &s = *h->_st_;
  if (s.fh.f_opthdr < AOUTHSZ || !s.img.contains(FILHSZ, AOUTHSZ)) return LD_FAILURE;
  // Decoding with the host's codec leaves the fields in the order they are stored, which is what
  // the caller swaps when LDSWAP is set.
  out->read(s.img.data() + FILHSZ, plat::codec(gethostsex()));
  return LD_SUCCESS;
}

int ldshread(LDFILE *h, unsigned index, scnhdr *out) {
  const scnhdr *p = section_at(h, index);
  if (!p || !out) return LD_FAILURE;
  *out = *p;
  return LD_SUCCESS;
}

int ldnshread(LDFILE *h, const char *name, scnhdr *out) {
  unsigned index;
  if (!section_named(h, name, &index) || !out) return LD_FAILURE;
  ldfcn_state &s = *h->_st_;
  // The section table follows the file header and the optional header, whose length varies. The
  // load has already checked that the table lies inside the image, so no test is repeated here.
  const size_t off = FILHSZ + s.fh.f_opthdr + (index - 1) * SCNHSZ;
  out->read(s.img.data() + off, plat::codec(gethostsex()));
  return LD_SUCCESS;
}

long ldnreloc(LDFILE *h, const scnhdr *sh) {
  if (!object_stream(h) || !sh) return -1;
  if (sh->s_relptr == 0) return 0;
  if (!(sh->s_flags & S_NRELOC_OVFL)) return sh->s_nreloc;
  ldfcn_state &s = *h->_st_;
  if (!s.img.contains(uint32_t(sh->s_relptr), RELSZ)) return -1;
  reloc r;
  // When the count does not fit the section header, it is kept in the address field of the first
  // relocation entry.
  r.read(s.img.data() + uint32_t(sh->s_relptr), plat::codec(s.order));
  return long(uint32_t(r.r_vaddr));
}

// ---- The stream ------------------------------------------------------------------

int ldsseek(LDFILE *h, unsigned index) {
  const scnhdr *p = section_at(h, index);
  // A zero pointer means the section has no contents in the image; seeking there would land on the
  // file header.
  if (!p || p->s_scnptr == 0) return LD_FAILURE;
  return seek_to(h, uint32_t(p->s_scnptr));
}

int ldrseek(LDFILE *h, unsigned index) {
  const scnhdr *p = section_at(h, index);
  if (!p || p->s_relptr == 0) return LD_FAILURE;
  return seek_to(h, uint32_t(p->s_relptr));
}

int ldnsseek(LDFILE *h, const char *name) {
  const scnhdr *p = section_named(h, name, nullptr);
  if (!p || p->s_scnptr == 0) return LD_FAILURE;
  return seek_to(h, uint32_t(p->s_scnptr));
}

int ldnrseek(LDFILE *h, const char *name) {
  const scnhdr *p = section_named(h, name, nullptr);
  if (!p || p->s_relptr == 0) return LD_FAILURE;
  return seek_to(h, uint32_t(p->s_relptr));
}

int ldtbseek(LDFILE *h) {
  if (!have_object(h) || !h->_st_->have_st) return LD_FAILURE;
  return seek_to(h, uint32_t(h->_st_->fh.f_symptr));
}

size_t ldfread(void *buf, size_t size, size_t count, LDFILE *h) {
  if (!h || !h->_st_ || !h->ioptr || !buf || size == 0) return 0;
  const long pos = rel_tell(h);
  const size_t len = size_t(h->_st_->view_len);
  if (pos < 0 || size_t(pos) >= len) return 0;
  // Rounds down to whole records: with 10 bytes left and a size of 4, room is 2 and the last 2
  // bytes are not read. Without this limit a read in an archive would run on into the next member.
  const size_t room = (len - size_t(pos)) / size;
  return std::fread(buf, size, count < room ? count : room, h->ioptr);
}

int ldfseek(LDFILE *h, long offset, int whence) {
  if (!h || !h->_st_ || !h->ioptr) return -1;
  const long len = h->_st_->view_len;
  long target;
  switch (whence) {
    case SEEK_SET: target = offset; break;
    case SEEK_CUR: target = rel_tell(h) + offset; break;
    case SEEK_END: target = len + offset; break;
    default: return -1;
  }
  // The end itself is a valid position, from which ldfread returns 0; anything beyond it is
  // refused, although fseek would allow it.
  if (target < 0 || target > len) return -1;
  return std::fseek(h->ioptr, h->offset + target, SEEK_SET) == 0 ? 0 : -1;
}

// ---- Loading an object -------------------------------------------------------------

void ld_drop_object(ldfcn_state &s) {
  // Closed before elf_img is cleared, because the stream reads that buffer directly.
  if (s.mem) std::fclose(s.mem);
  s.mem = nullptr;
  s.elf_img.clear();
  s.img = plat::View();
  s.is_object = false;
  s.fh = filehdr{};
  s.scns.clear();
  s.have_st = false;
  s.st = CHDRR{};
  s.fdrs.clear(); s.pdrs.clear(); s.syms.clear(); s.exts.clear(); s.auxs.clear();
  s.opts.clear(); s.rfds.clear(); s.dns.clear(); s.ss.clear(); s.ssext.clear(); s.lines.clear();
  s.lfunc = false;
}

bool ld_load_object(ldfcn_state &s, long fileoff, size_t size) {
  ld_drop_object(s);
  if (fileoff < 0 || size_t(fileoff) > s.map_len || size > s.map_len - size_t(fileoff))
    return false;
  const unsigned char *p = s.map + fileoff;
  if (size >= 4 && std::memcmp(p, "\177ELF", 4) == 0) {
    // The ELF object is needed just while its image is built; the image has its own bytes in
    // elf_img, so the object is closed whether or not the build succeeds.
    obj *o = obj_read_from_fd(nullptr, fileno(s.file), fileoff, long(size), true);
    if (!o) return false;
    const bool ok = ld_elf_image(o, s.elf_img);
    obj_close(o);
    if (!ok) return false;
    // The stream and the view both keep the address of the buffer, so elf_img must not be resized
    // until ld_drop_object has closed the stream.
    s.mem = fmemopen(s.elf_img.data(), s.elf_img.size(), "rb");
    if (!s.mem) return false;
    s.img = plat::View(s.elf_img.data(), s.elf_img.size());
  } else {
    s.img = plat::View(p, size);
  }
  const plat::View &v = s.img;
  if (v.size() < FILHSZ) return true;  // not an object
  // The stored magic is tried in both byte orders, and the one that gives a known value is the
  // order of the records. The value itself then names the target, so f_magic below cannot map to
  // -1.
  if (magic_target(plat::ub16(v.data())) >= 0) s.order = plat::kBig;
  else if (magic_target(plat::ul16(v.data())) >= 0) s.order = plat::kLittle;
  else return s.mem == nullptr;  // not an object; an ELF image always is one
  const plat::Codec &c = plat::codec(s.order);
  s.fh.read(v.data(), c);
  s.target = magic_target(s.fh.f_magic);
  // Section headers, and the extent of what each of them points at.
  const uint64_t shoff = FILHSZ + uint64_t(s.fh.f_opthdr);
  if (!v.contains_array(shoff, s.fh.f_nscns, SCNHSZ)) return false;
  s.scns.resize(s.fh.f_nscns);
  for (size_t i = 0; i < s.scns.size(); ++i) {
    scnhdr &h = s.scns[i];
    h.read(v.data() + shoff + i * SCNHSZ, c);
    // Sections of the bss kinds occupy no bytes in the image, so their size is not held against
    // its length.
    const bool nobits = (h.s_flags & (STYP_BSS | STYP_SBSS)) != 0;
    if (!nobits && h.s_scnptr != 0 && !v.contains(uint32_t(h.s_scnptr), uint32_t(h.s_size)))
      return false;
    if (h.s_relptr != 0) {
      uint64_t n = h.s_nreloc;
      if (h.s_flags & S_NRELOC_OVFL) {
        // The first entry must be known to lie in the image before its count is read. That count
        // replaces s_nreloc, and the run checked with it starts at this same entry.
        if (!v.contains(uint32_t(h.s_relptr), RELSZ)) return false;
        reloc r;
        r.read(v.data() + uint32_t(h.s_relptr), c);
        n = uint32_t(r.r_vaddr);
      }
      if (!v.contains_array(uint32_t(h.s_relptr), n, RELSZ)) return false;
    }
  }
  if (!ld_load_symbolic(s)) return false;
  // Set last, so a load that fails part way never passes have_object; what it left behind is
  // cleared by the next ld_drop_object.
  s.is_object = true;
  return true;
}
