// strip: removes the symbolic information from objects in place: COFF and
// ucode objects by truncation, ELF files by a copy without .symtab, .strtab
// and .mdebug that then takes over the file's name.
#include <fcntl.h>
#include <libgen.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "libobj/obj.h"
#include "libobj/records.h"
#include "libobj/symrec.h"
#include "platform/endian.h"
#include "platform/forward.h"

namespace {

// Each named file is opened for reading and writing, and its first two bytes choose the path: a
// known COFF magic leads to process_coff, anything else is read through the object library and
// goes to process_elf. The COFF path edits the file itself, so it checks all the headers before
// its first write. The ELF path only reads the original, builds the result in a temporary file and
// renames that into place at the end. Any failure sets errs, which becomes the exit status, and
// the next file is still tried.
int errs = 0;

// Loops because pread may return fewer bytes than asked for. An interrupted call is retried; end
// of file before n bytes counts as failure, which callers use to detect a file that is too short.
bool pread_all(int fd, void *buf, size_t n, off_t off) {
  auto *p = static_cast<unsigned char *>(buf);
  while (n) {
    ssize_t k = pread(fd, p, n, off);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    p += k, n -= size_t(k), off += k;
  }
  return true;
}
bool pwrite_all(int fd, const void *buf, size_t n, off_t off) {
  auto *p = static_cast<const unsigned char *>(buf);
  while (n) {
    ssize_t k = pwrite(fd, p, n, off);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    p += k, n -= size_t(k), off += k;
  }
  return true;
}

// Installed by main for all three of the library's message hooks, so that the messages about a
// rejected file are strip's own.
void quiet(const char *, ...) {}

// ------------------------------------------------------------------ COFF ----

// The magics of COFF and ucode objects, as they read big-endian in either
// byte order of the file.
bool coff_magic(uint16_t m, bool &swapped) {
  // A file whose first bytes are 62 01 reads as 0x6201, which is 0x0162 byte-swapped, so it is
  // accepted with swapped set to true. When no magic matches, swapped is left unassigned and must
  // not be read.
  static const uint16_t own[] = {0x140, 0x142, 0x160, 0x162, 0x163, 0x166, 0x180, 0x182};
  for (uint16_t v : own) {
    if (m == v) return swapped = false, true;
    if (m == plat::bswap16(v)) return swapped = true, true;
  }
  return false;
}

void process_coff(int fd, const char *file, const unsigned char *raw, bool swapped) {
  const plat::Codec &c = swapped ? plat::kLittleCodec : plat::kBigCodec;
  filehdr h;
  h.read(raw, c);
  if (h.f_symptr == 0 || h.f_nsyms == 0) {
    std::fprintf(stderr, "strip: Info: %s already stripped\n", file);
    return;
  }
  // Truncation drops everything after the symbolic header: a file that keeps
  // section contents, relocations or gp tables (at the line-number pointer)
  // there is refused, untouched.  So is a file that ends before the tables
  // its headers name: cutting it "at" its symbolic header would lengthen it.
  uint32_t symptr = uint32_t(h.f_symptr);
  struct stat st;
  if (fstat(fd, &st) != 0) {
    std::perror(file);
    errs = 1;
    return;
  }
  const uint64_t fsize = uint64_t(st.st_size);
  auto truncated = [&] {
    std::fprintf(stderr, "strip: Error: %s is truncated: it ends before the tables its headers name; not stripped\n",
                 file);
    errs = 1;
  };
  // The sums are made in 64 bits, since 32-bit offsets and sizes taken from the file could wrap
  // and pass the test.
  if (uint64_t(FILHSZ) + h.f_opthdr + uint64_t(h.f_nscns) * SCNHSZ > fsize || uint64_t(symptr) + cbHDRR > fsize)
    return truncated();
  {
    unsigned char hb[cbHDRR];
    if (!pread_all(fd, hb, sizeof hb, off_t(symptr))) return truncated();
    HDRR sh;
    sh.read(hb, c);
    const struct {
      int32_t count;
      size_t size;
      int32_t offset;
    } tables[] = {
        {sh.cbLine, 1, sh.cbLineOffset},          {sh.idnMax, cbDNR, sh.cbDnOffset},
        {sh.ipdMax, cbPDR, sh.cbPdOffset}, {sh.isymMax, cbSYMR, sh.cbSymOffset},
        {sh.ioptMax, cbOPTR, sh.cbOptOffset}, {sh.iauxMax, cbAUXU, sh.cbAuxOffset},
        {sh.issMax, 1, sh.cbSsOffset},             {sh.issExtMax, 1, sh.cbSsExtOffset},
        {sh.ifdMax, cbFDR, sh.cbFdOffset}, {sh.crfd, cbRFDT, sh.cbRfdOffset},
        {sh.iextMax, cbEXTR, sh.cbExtOffset},
    };
    for (const auto &t : tables) {
      // An empty table's offset is not looked at, as no bytes depend on it.
      if (t.count <= 0) continue;
      if (t.offset < 0 || uint64_t(uint32_t(t.offset)) + uint64_t(uint32_t(t.count)) * t.size > fsize) return truncated();
    }
  }
  for (uint32_t i = 0; i < h.f_nscns; ++i) {
    unsigned char sb[SCNHSZ];
    if (!pread_all(fd, sb, sizeof sb, off_t(FILHSZ + h.f_opthdr + i * SCNHSZ))) return truncated();
    uint32_t size = c.r32(sb + 16), scnptr = c.r32(sb + 20), relptr = c.r32(sb + 24);
    uint32_t lnnoptr = c.r32(sb + 28), nreloc = c.r16(sb + 32), ngp = c.r16(sb + 34),
             flags = c.r32(sb + 36);
    if ((scnptr && !(flags & (STYP_BSS | STYP_SBSS)) && uint64_t(scnptr) + size > fsize) ||
        (relptr && nreloc && uint64_t(relptr) + uint64_t(nreloc) * RELSZ > fsize) ||
        (lnnoptr && ngp && uint64_t(lnnoptr) + uint64_t(ngp) * gptab::kSize > fsize))
      return truncated();
    // The comparison is strict, so data may end exactly where the symbolic header begins: with
    // symptr 0x400, a section at 0x300 of size 0x100 passes and one of size 0x101 is refused. Bss
    // sections are left out because they hold no bytes in the file.
    bool after = (scnptr && !(flags & (STYP_BSS | STYP_SBSS)) && uint64_t(scnptr) + size > symptr) ||
                 (relptr && nreloc && uint64_t(relptr) + uint64_t(nreloc) * RELSZ > symptr) ||
                 (lnnoptr && ngp && uint64_t(lnnoptr) + uint64_t(ngp) * gptab::kSize > symptr);
    if (after) {
      std::fprintf(stderr, "strip: Error: %s keeps section data after its symbolic header; not stripped\n", file);
      errs = 1;
      return;
    }
  }
  // Nothing has been written up to here, so every refusal above leaves the file as it was. The
  // header is rewritten only once the cut has succeeded, with the same codec it was read with,
  // which keeps the file's byte order.
  if (ftruncate(fd, off_t(symptr)) != 0) {
    std::perror(file);
    errs = 1;
    return;
  }
  h.f_symptr = 0;
  h.f_nsyms = 0;
  unsigned char out[FILHSZ];
  h.write(out, c);
  if (!pwrite_all(fd, out, sizeof out, 0)) {
    std::perror(file);
    errs = 1;
  }
}

// ------------------------------------------------------------------- ELF ----

bool dropped_name(const char *n) {
  // A null name, which name_of returns for an unreadable one, is not a match, so such a section is
  // kept.
  return n && (!std::strcmp(n, ".symtab") || !std::strcmp(n, ".strtab") || !std::strcmp(n, ".mdebug"));
}

void refuse(const char *file, const char *why) {
  std::fprintf(stderr, "strip: Error: %s: %s; not stripped\n", file, why);
  errs = 1;
}

// All refusals for layout reasons come before the temporary file is created. The descriptor fd is
// used only for reading and for the file's mode; the object o stays the caller's to close, and b
// points into it.
void process_elf(int fd, const char *file, obj *o) {
  if (!o || o->o_type != OT_ELF) {
    std::fprintf(stderr, "strip: Error: %s is not an ELF object file\n", file);
    errs = 1;
    return;
  }
  const unsigned char *b = o->o_praw;
  size_t n = o->o_size;
  const plat::Codec &c = b[5] == 1 ? plat::kLittleCodec : plat::kBigCodec;
  Elf32_Ehdr eh;
  eh.read(b, c);
  uint64_t shend = uint64_t(eh.e_shoff) + uint64_t(eh.e_shnum) * SHDRSZ;
  if (!eh.e_shnum || eh.e_shentsize != SHDRSZ || shend > n) {
    refuse(file, "bad section header table");
    return;
  }
  std::vector<Elf32_Shdr> sh(eh.e_shnum);
  for (size_t i = 0; i < sh.size(); ++i) sh[i].read(b + eh.e_shoff + i * SHDRSZ, c);
  // Returns null unless the name starts inside the string table, the table lies inside the file
  // and a NUL follows before the table's end; the result can therefore be used with strcmp.
  auto name_of = [&](const Elf32_Shdr &s) -> const char * {
    if (eh.e_shstrndx >= sh.size()) return nullptr;
    const Elf32_Shdr &t = sh[eh.e_shstrndx];
    if (uint64_t(t.sh_offset) + t.sh_size > n || s.sh_name >= t.sh_size) return nullptr;
    const char *p = reinterpret_cast<const char *>(b + t.sh_offset + s.sh_name);
    return std::memchr(p, 0, t.sh_size - s.sh_name) ? p : nullptr;
  };

  // The byte ranges the dropped sections hold in the file, merged.
  std::vector<int> newidx(sh.size(), -1);
  // newidx maps an old section number to its new one, or to -1 if it is dropped. Sections null,
  // .text, .symtab, .shstrtab give 0, 1, -1, 2. Only dropped sections with bytes in the file add a
  // range to gone.
  std::vector<std::pair<uint64_t, uint64_t>> gone;
  int kept = 0;
  for (size_t i = 0; i < sh.size(); ++i) {
    // Section 0 is kept whatever its name, since ELF reserves that index.
    if (i && dropped_name(name_of(sh[i]))) {
      if (sh[i].sh_type != SHT_NOBITS && sh[i].sh_size) {
        if (uint64_t(sh[i].sh_offset) + sh[i].sh_size > n) return refuse(file, "section outside the file");
        gone.emplace_back(sh[i].sh_offset, uint64_t(sh[i].sh_offset) + sh[i].sh_size);
      }
    } else {
      newidx[i] = kept++;
    }
  }
  if (kept == int(sh.size())) return;  // nothing to drop: untouched and silent
  std::sort(gone.begin(), gone.end());
  std::vector<std::pair<uint64_t, uint64_t>> merged;
  for (auto &g : gone) {
    // Touching or overlapping ranges are joined, so that moved does not subtract the same byte
    // twice. This relies on the sort by start offset above.
    if (!merged.empty() && g.first <= merged.back().second) merged.back().second = std::max(merged.back().second, g.second);
    else merged.push_back(g);
  }
  // Where a byte at old offset x lands: x less the dropped bytes below it.
  auto moved = [&](uint64_t x) {
    // With bytes 100 up to 200 dropped, offset 300 becomes 200, an offset of 150 inside the range
    // becomes 100, and 100 itself stays.
    uint64_t d = 0;
    for (auto &g : merged)
      if (g.first < x) d += std::min(x, g.second) - g.first;
    return x - d;
  };
  uint64_t first_gone = merged.empty() ? n : merged.front().first;
  for (auto &g : merged)
    if (g.first < shend && g.second > eh.e_shoff) return refuse(file, "a stripped section overlaps the section header table");

  // Program headers are never moved: no dropped byte may lie before the end
  // of the program header table or of any segment's bytes.
  uint64_t phend = uint64_t(eh.e_phoff) + uint64_t(eh.e_phnum) * PHDRSZ;
  if (eh.e_phnum) {
    if (phend > n) return refuse(file, "bad program header table");
    if (first_gone < phend) return refuse(file, "a stripped section lies before the program headers' end");
    for (size_t i = 0; i < eh.e_phnum; ++i) {
      Elf32_Phdr p;
      p.read(b + eh.e_phoff + i * PHDRSZ, c);
      // The test is against the segment's end alone, so a dropped range that lies wholly before
      // the segment is refused too: removing it would shift the segment's bytes away from
      // p_offset.
      if (p.p_filesz && first_gone < uint64_t(p.p_offset) + p.p_filesz)
        return refuse(file, "a segment covers a stripped section");
    }
  }

  // Kept headers, renumbered; a reference to a dropped section is refused.
  std::vector<Elf32_Shdr> out;
  for (size_t i = 0; i < sh.size(); ++i) {
    if (newidx[i] < 0) continue;
    Elf32_Shdr s = sh[i];
    // Zero means no link and needs no mapping. A relocation section that is kept while the .symtab
    // it links to is dropped ends in the refusal below.
    if (s.sh_link) {
      if (s.sh_link >= sh.size() || newidx[s.sh_link] < 0)
        return refuse(file, "a kept section refers to a stripped section");
      s.sh_link = uint32_t(newidx[s.sh_link]);
    }
    // sh_info holds a section number only for some sections; in others it has a different meaning
    // and must pass through unchanged.
    bool info_is_index = s.sh_type == SHT_REL || s.sh_type == SHT_RELA || (s.sh_flags & 0x40);
    if (info_is_index && s.sh_info) {
      if (s.sh_info >= sh.size() || newidx[s.sh_info] < 0)
        return refuse(file, "a kept section refers to a stripped section");
      s.sh_info = uint32_t(newidx[s.sh_info]);
    }
    if (s.sh_type != SHT_NOBITS || s.sh_offset >= first_gone) s.sh_offset = uint32_t(moved(s.sh_offset));
    out.push_back(s);
  }
  if (eh.e_shstrndx >= sh.size() || newidx[eh.e_shstrndx] < 0) return refuse(file, "no section-name table");

  // The temporary: created beside the file under an unpredictable name,
  // written whole, then renamed over the file.
  // A symbolic link keeps pointing at the file it names, which is stripped.
  char *real = realpath(file, nullptr);
  std::string path(real ? real : file);
  std::free(real);
  file = path.c_str();
  // dirname may modify its argument, so it gets a copy and path stays whole for the rename.
  std::vector<char> dirbuf(path.begin(), path.end());
  dirbuf.push_back(0);
  std::string tmp = std::string(dirname(dirbuf.data())) + "/___stripXXXXXX";
  struct stat st;
  if (fstat(fd, &st) != 0) {
    std::fprintf(stderr, "strip: Error: cannot stat %s\n", file);
    errs = 1;
    return;
  }
  // The temporary sits in the target's own directory because rename cannot cross file systems.
  // mkstemp replaces the X characters in tmp, so tmp holds the real name from here on.
  int t = mkstemp(tmp.data());
  if (t < 0) {
    std::perror(tmp.c_str());
    errs = 1;
    return;
  }
  auto fail = [&](const char *msg) {
    if (msg) std::fputs(msg, stderr);
    close(t);
    unlink(tmp.c_str());
    errs = 1;
  };
  // mkstemp creates the file for its owner only, so the original's permission bits are put on it.
  if (fchmod(t, st.st_mode & 07777) != 0) return fail(nullptr), std::perror(tmp.c_str());
  // Copy every byte outside the dropped ranges.
  uint64_t at = 0;
  // Runs once more than there are ranges, the last turn copying the tail. For a file of 1000 bytes
  // with 400 up to 600 dropped, it copies 0 up to 400, then 600 up to 1000.
  for (size_t k = 0; k <= merged.size(); ++k) {
    uint64_t end = k < merged.size() ? merged[k].first : n;
    if (end > at) {
      if (lseek(fd, off_t(at), SEEK_SET) < 0 || plat::forward(fd, t, long(end - at)) != long(end - at))
        return fail(k == 0 ? "writing sections prior to stripped sections\nstrip: Error: cannot write to temp file\n"
                           : "writing sections after stripped sections\nstrip: Error: cannot write to temp file\n");
    }
    if (k < merged.size()) at = merged[k].second;
  }
  Elf32_Ehdr ne = eh;
  ne.e_shnum = uint16_t(kept);
  ne.e_shstrndx = uint16_t(newidx[eh.e_shstrndx]);
  ne.e_shoff = uint32_t(moved(eh.e_shoff));
  unsigned char hb[ELFHSZ];
  ne.write(hb, c);
  // Overwrites the old header that was copied along with the other bytes, so it has to follow the
  // copy loop.
  if (!pwrite_all(t, hb, sizeof hb, 0)) return fail("Cannot rewrite ELF header.\n");
  std::vector<unsigned char> tb(out.size() * SHDRSZ);
  for (size_t i = 0; i < out.size(); ++i) out[i].write(&tb[i * SHDRSZ], c);
  if (!pwrite_all(t, tb.data(), tb.size(), ne.e_shoff)) return fail("Cannot rewrite ELF Section Headers\n");
  // The old table's surplus entries go when the table ends the file.
  uint64_t newlen = moved(n);
  // Fewer entries are written than the old table had. If the table was last in the file, the
  // length is cut to its new end; otherwise data follows it and the unused entries stay as filler,
  // because moved does not account for them.
  if (shend == n) newlen = uint64_t(ne.e_shoff) + tb.size();
  // The data is flushed to disk before the rename, so that the file's name does not come to stand
  // for contents that are not yet stored.
  if (ftruncate(t, off_t(newlen)) != 0 || fsync(t) != 0 || close(t) != 0) {
    std::perror(tmp.c_str());
    unlink(tmp.c_str());
    errs = 1;
    return;
  }
  // Until this step the original is intact under its name, and a failure here only removes the
  // temporary. Afterwards fd still refers to the old file, which process closes.
  if (rename(tmp.c_str(), file) != 0) {
    std::fprintf(stderr, "strip: Error: cannot relink %s to %s\n", tmp.c_str(), file);
    unlink(tmp.c_str());
    errs = 1;
  }
}

void process(const char *file) {
  int fd = open(file, O_RDWR);
  if (fd < 0) {
    std::perror(file);
    errs = 1;
    return;
  }
  unsigned char raw[FILHSZ];
  ssize_t k = pread(fd, raw, sizeof raw, 0);
  if (k < 0) {
    std::perror(file);
    errs = 1;
  } else if (k < ssize_t(sizeof raw)) {
    std::fprintf(stderr, "strip: Error: %s is not an object file-- can't read header\n", file);
    errs = 1;
  } else {
    bool swapped;
    // ub16 reads the two bytes big-endian, the form coff_magic expects.
    if (coff_magic(plat::ub16(raw), swapped)) {
      process_coff(fd, file, raw, swapped);
    } else {
      off_t size = lseek(fd, 0, SEEK_END);
      // A null result is passed on, as process_elf reports it. The object must stay open until
      // process_elf returns, since that works on the raw bytes the object holds.
      obj *o = size > 0 ? obj_read_from_fd(nullptr, fd, 0, long(size), true) : nullptr;
      process_elf(fd, file, o);
      if (o) obj_close(o);
    }
  }
  close(fd);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "Usage: %s filename...\n", argv[0]);
    return 1;
  }
  obj_set_message_hooks(quiet, quiet, quiet);
  int i = 1;
  // Every flag is reported and ignored without affecting the exit status.
  for (; i < argc && argv[i][0] == '-'; ++i)
    for (const char *p = argv[i] + 1; *p; ++p) std::fprintf(stderr, "%s: Info: unknown flag (%c) ignored\n", argv[0], *p);
  for (; i < argc; ++i) process(argv[i]);
  return errs;
}
