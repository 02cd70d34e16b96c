// mkcoffobj: writes a MIPS COFF relocatable object from a short text
// description, for tests of the programs that read objects.  Test-only.
//
//   mkcoffobj description OUT [be|le] [ovfl]
//
// One directive per line; "#" starts a comment.  Numbers are decimal or
// 0x-hexadecimal.  Header directives:
//   magic N            file magic (default 0x160, 0x162 for a little-endian
//                      object; 0x180 for a ucode object)
//   le                 little-endian: section words in that order, and every
//                      header and table converted after writing
//   noopthdr           no optional header
//   opt KEY=N ...      optional-header fields: magic vstamp tsize dsize bsize
//                      entry text_start data_start bss_start gprmask gp_value
// Sections, in header order; the directives after one add to it:
//   section NAME FLAGS [size=N] [vaddr=N]   FLAGS: a number or one of text
//                      data bss rdata sdata sbss lit8 lit4 init fini ucode lib
//   words N ...        32-bit words in the target's order
//   bytes N ...        bytes
//   double D ... / float F ...   literals in the target's order
//   file PATH          the contents of a file (a .ucode section from ucasm)
//   reloc VADDR TYPE SYMNDX [extern]   TYPE: a number or abs refhalf refword
//                      jmpaddr refhi reflo gprel literal
//   ovfl               the relocation count in the overflow form (65535 in
//                      the header, the true count in a first entry)
//   gp G BYTES         one entry of the section's gp table (the header first)
// Then, optionally:
//   symbols            the rest of the description gives the symbolic
//                      tables in mksymt's language (testsupport/symtab)
// "le" and "ovfl" on the command line do the same as the `le` directive
// and an `ovfl` of the first section with relocations.
//
// Layout: file header, optional header, section headers, contents in
// section order, relocations, gp tables, then the symbolic tables as the
// symbol-table routines write them (big-endian; converted with the rest for
// a little-endian object).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "ecoffel.h"
#include "libobj/records.h"
#include "libobj/symrec.h"
#include "platform/endian.h"
#include "platform/symtab.h"
#include "symdesc.h"

namespace {

struct Section {
  std::string name;
  uint32_t flags = 0;
  int32_t size = -1;
  int32_t vaddr = 0;
  std::vector<unsigned char> bytes;
  std::vector<reloc> rels;
  bool ovfl = false;
  std::vector<gptab> gp;
};

struct Desc {
  std::string path;
  int lineno = 0;
  int magic = -1;
  bool le = false, opthdr = true;
  aouthdr ah{};
  std::vector<Section> sections;
  bool symbols = false;

  [[noreturn]] void fail(const std::string &msg) {
    std::fprintf(stderr, "mkcoffobj: %s:%d: %s\n", path.c_str(), lineno, msg.c_str());
    std::exit(1);
  }
  long num(const std::string &s) {
    errno = 0;
    char *end;
    long long v = std::strtoll(s.c_str(), &end, 0);
    if (s.empty() || *end || errno) fail("not a number: " + s);
    return long(v);
  }
  Section &cur() {
    if (sections.empty()) fail("no section yet");
    return sections.back();
  }
};

struct Name {
  const char *name;
  uint32_t value;
};
constexpr Name kFlags[] = {{"text", STYP_TEXT}, {"data", STYP_DATA},   {"bss", STYP_BSS},
                           {"rdata", STYP_RDATA}, {"sdata", STYP_SDATA}, {"sbss", STYP_SBSS},
                           {"lit8", STYP_LIT8}, {"lit4", STYP_LIT4},   {"init", STYP_INIT},
                           {"fini", 0x01000000}, {"ucode", STYP_UCODE}, {"lib", STYP_LIB}};
constexpr Name kTypes[] = {{"abs", R_ABS},     {"refhalf", R_REFHALF}, {"refword", R_REFWORD},
                           {"jmpaddr", R_JMPADDR}, {"refhi", R_REFHI}, {"reflo", R_REFLO},
                           {"gprel", R_GPREL}, {"literal", R_LITERAL}};

template <size_t N>
uint32_t named(Desc &d, const std::string &s, const Name (&table)[N]) {
  for (auto &n : table)
    if (s == n.name) return n.value;
  return uint32_t(d.num(s));
}

void put_word(Desc &d, std::vector<unsigned char> &b, uint32_t w) {
  unsigned char x[4];
  if (d.le)
    plat::pl32(x, w);
  else
    plat::pb32(x, w);
  b.insert(b.end(), x, x + 4);
}

void directive(Desc &d, const std::vector<std::string> &w) {
  const std::string &k = w[0];
  auto need = [&](size_t n) {
    if (w.size() < n) d.fail("too few words for " + k);
  };
  if (k == "magic") {
    need(2);
    d.magic = int(d.num(w[1]));
  } else if (k == "le") {
    d.le = true;
  } else if (k == "noopthdr") {
    d.opthdr = false;
  } else if (k == "opt") {
    for (size_t i = 1; i < w.size(); ++i) {
      size_t eq = w[i].find('=');
      if (eq == std::string::npos) d.fail("opt wants KEY=N");
      std::string key = w[i].substr(0, eq);
      long v = d.num(w[i].substr(eq + 1));
      aouthdr &a = d.ah;
      if (key == "magic") a.magic = int16_t(v);
      else if (key == "vstamp") a.vstamp = int16_t(v);
      else if (key == "tsize") a.tsize = int32_t(v);
      else if (key == "dsize") a.dsize = int32_t(v);
      else if (key == "bsize") a.bsize = int32_t(v);
      else if (key == "entry") a.entry = int32_t(v);
      else if (key == "text_start") a.text_start = int32_t(v);
      else if (key == "data_start") a.data_start = int32_t(v);
      else if (key == "bss_start") a.bss_start = int32_t(v);
      else if (key == "gprmask") a.gprmask = uint32_t(v);
      else if (key == "gp_value") a.gp_value = int32_t(v);
      else d.fail("unknown optional-header field " + key);
    }
  } else if (k == "section") {
    need(3);
    Section s;
    s.name = w[1];
    if (s.name.size() > 8) d.fail("section name longer than 8 bytes");
    s.flags = named(d, w[2], kFlags);
    for (size_t i = 3; i < w.size(); ++i) {
      if (w[i].rfind("size=", 0) == 0) s.size = int32_t(d.num(w[i].substr(5)));
      else if (w[i].rfind("vaddr=", 0) == 0) s.vaddr = int32_t(d.num(w[i].substr(6)));
      else d.fail("unknown section option " + w[i]);
    }
    d.sections.push_back(s);
  } else if (k == "words") {
    for (size_t i = 1; i < w.size(); ++i) put_word(d, d.cur().bytes, uint32_t(d.num(w[i])));
  } else if (k == "bytes") {
    for (size_t i = 1; i < w.size(); ++i) d.cur().bytes.push_back(uint8_t(d.num(w[i])));
  } else if (k == "double" || k == "float") {
    for (size_t i = 1; i < w.size(); ++i) {
      char *end;
      double v = std::strtod(w[i].c_str(), &end);
      if (*end) d.fail("not a number: " + w[i]);
      if (k == "float") {
        float f = float(v);
        uint32_t u;
        std::memcpy(&u, &f, 4);
        put_word(d, d.cur().bytes, u);
      } else {
        uint64_t u;
        std::memcpy(&u, &v, 8);
        // The most significant word first in big-endian order, last in little.
        put_word(d, d.cur().bytes, uint32_t(d.le ? u : u >> 32));
        put_word(d, d.cur().bytes, uint32_t(d.le ? u >> 32 : u));
      }
    }
  } else if (k == "file") {
    need(2);
    std::ifstream in(w[1], std::ios::binary);
    if (!in) d.fail("cannot read " + w[1]);
    d.cur().bytes.insert(d.cur().bytes.end(), std::istreambuf_iterator<char>(in), {});
  } else if (k == "reloc") {
    need(4);
    reloc r{};
    r.r_vaddr = int32_t(d.num(w[1]));
    r.r_type = named(d, w[2], kTypes);
    r.r_symndx = uint32_t(d.num(w[3]));
    r.r_extern = w.size() > 4 && w[4] == "extern";
    d.cur().rels.push_back(r);
  } else if (k == "ovfl") {
    d.cur().ovfl = true;
  } else if (k == "gp") {
    need(3);
    d.cur().gp.push_back(gptab{int32_t(d.num(w[1])), int32_t(d.num(w[2]))});
  } else {
    d.fail("unknown directive " + k);
  }
}

std::vector<std::string> words(const std::string &line) {
  std::vector<std::string> v;
  std::istringstream in(line.substr(0, line.find('#')));
  std::string t;
  while (in >> t) v.push_back(t);
  return v;
}

size_t align4(size_t v) { return (v + 3) & ~size_t(3); }

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: mkcoffobj description OUT [le] [ovfl]\n");
    return 2;
  }
  Desc d;
  d.path = argv[1];
  d.ah.magic = 0x107;
  d.ah.vstamp = 0x30b;
  bool ovfl_first = false;
  for (int i = 3; i < argc; ++i) {
    if (!std::strcmp(argv[i], "le")) d.le = true;
    else if (!std::strcmp(argv[i], "ovfl")) ovfl_first = true;
    else if (!std::strcmp(argv[i], "be")) continue;
    else {
      std::fprintf(stderr, "mkcoffobj: unknown option %s\n", argv[i]);
      return 2;
    }
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "mkcoffobj: cannot open %s\n", argv[1]);
    return 1;
  }
  st_setmsgname("mkcoffobj");
  std::string line;
  // `le` may come after words were given: the words are kept as numbers
  // until the header directives are known, so read the description twice.
  std::vector<std::string> lines;
  while (std::getline(in, line)) lines.push_back(line);
  for (auto &l : lines)
    if (words(l) == std::vector<std::string>{"le"}) d.le = true;
  size_t n = 0;
  for (; n < lines.size(); ++n) {
    d.lineno = int(n + 1);
    auto w = words(lines[n]);
    if (w.empty()) continue;
    if (w[0] == "symbols") {
      d.symbols = true;
      ++n;
      break;
    }
    directive(d, w);
  }
  if (d.symbols) {
    symdesc_begin(argv[1]);
    for (size_t k = 0; k < n; ++k) symdesc_line("");  // keep its line numbers the file's
    for (; n < lines.size(); ++n) symdesc_line(lines[n]);
    symdesc_end();
  }
  if (ovfl_first)
    for (auto &s : d.sections)
      if (!s.rels.empty()) {
        s.ovfl = true;
        break;
      }

  const plat::Codec &big = plat::kBigCodec;
  const size_t nscn = d.sections.size();
  std::vector<unsigned char> out(FILHSZ + (d.opthdr ? AOUTHSZ : 0) + nscn * SCNHSZ);
  std::vector<scnhdr> sh(nscn);
  for (size_t k = 0; k < nscn; ++k) {
    Section &s = d.sections[k];
    std::memcpy(sh[k].s_name, s.name.data(), s.name.size());
    sh[k].s_flags = s.flags | (s.ovfl ? uint32_t(S_NRELOC_OVFL) : 0u);
    sh[k].s_paddr = sh[k].s_vaddr = s.vaddr;
    sh[k].s_size = s.size >= 0 ? s.size : int32_t(s.bytes.size());
    if (!s.bytes.empty()) {
      sh[k].s_scnptr = int32_t(out.size());
      out.insert(out.end(), s.bytes.begin(), s.bytes.end());
      out.resize(align4(out.size()));
    }
  }
  for (size_t k = 0; k < nscn; ++k) {
    Section &s = d.sections[k];
    if (s.rels.empty()) continue;
    std::vector<reloc> rels = s.rels;
    if (s.ovfl) {
      reloc count{};
      count.r_vaddr = int32_t(rels.size() + 1);
      rels.insert(rels.begin(), count);
    }
    sh[k].s_relptr = int32_t(out.size());
    sh[k].s_nreloc = s.ovfl ? 0xffff : uint16_t(rels.size());
    for (auto &r : rels) {
      unsigned char b[RELSZ];
      r.write(b, big);
      out.insert(out.end(), b, b + RELSZ);
    }
  }
  for (size_t k = 0; k < nscn; ++k) {
    Section &s = d.sections[k];
    if (s.gp.empty()) continue;
    sh[k].s_lnnoptr = int32_t(out.size());
    sh[k].s_nlnno = uint16_t(s.gp.size());
    for (auto &g : s.gp) {
      unsigned char b[gptab::kSize];
      g.write(b, big);
      out.insert(out.end(), b, b + gptab::kSize);
    }
  }
  filehdr fh{};
  fh.f_magic = uint16_t(d.magic >= 0 ? d.magic : d.le ? MIPSELMAGIC : MIPSEBMAGIC);
  fh.f_nscns = uint16_t(nscn);
  fh.f_opthdr = d.opthdr ? AOUTHSZ : 0;
  if (d.symbols) {
    fh.f_symptr = int32_t(out.size());
    fh.f_nsyms = int32_t(cbHDRR);
  }
  fh.write(out.data(), big);
  if (d.opthdr) d.ah.write(out.data() + FILHSZ, big);
  for (size_t k = 0; k < nscn; ++k) sh[k].write(out.data() + FILHSZ + fh.f_opthdr + k * SCNHSZ, big);

  int fd = ::open(argv[2], O_RDWR | O_CREAT | O_TRUNC, 0666);
  if (fd < 0 || ::write(fd, out.data(), out.size()) != ssize_t(out.size())) {
    std::fprintf(stderr, "mkcoffobj: cannot write %s: %s\n", argv[2], std::strerror(errno));
    return 1;
  }
  if (d.symbols && st_writest(fd, -1) != 0) {
    std::fprintf(stderr, "mkcoffobj: cannot write the symbolic tables of %s\n", argv[2]);
    return 1;
  }
  if (d.le) {
    off_t size = ::lseek(fd, 0, SEEK_END);
    std::vector<unsigned char> all(static_cast<size_t>(size));
    if (::pread(fd, all.data(), all.size(), 0) != ssize_t(all.size()) || ecoffel_convert(all) != 0 ||
        ::pwrite(fd, all.data(), all.size(), 0) != ssize_t(all.size())) {
      std::fprintf(stderr, "mkcoffobj: cannot convert %s\n", argv[2]);
      return 1;
    }
  }
  if (::close(fd) != 0) return 1;
  return 0;
}
