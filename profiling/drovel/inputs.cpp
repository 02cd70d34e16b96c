// drovel's readers of the executable's text (ELF through the object library,
// MIPS COFF directly) and of the basic-block address and count files.  Every
// offset and size from a file is checked against the file before use.
#include "inputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "drovel.h"
#include "libobj/obj.h"
#include "platform/endian.h"
#include "platform/ldfcn.h"

namespace drovel {

std::vector<uint32_t> text;
// A word address, the byte address divided by 4: text that starts at 0x400000 gives 0x100000.
// Block addresses are counted in words from here.
uint32_t text_offset = 0;
uint32_t text_words = 0;
int text_order = plat::kBig;
// Runs parallel to text, one entry a word. It stays empty when no relocations are used, and
// walk_blocks then passes a null pointer.
std::vector<uint32_t> relocation;
std::vector<uint32_t> addrs_file, counts_file;
// These point into addrs_file and counts_file, so resizing either vector would leave them
// dangling.
uint32_t *bbaddrs = nullptr, *bbcounts = nullptr;
uint32_t ncounts = 0;

namespace {

constexpr uint32_t kAddrsMagic = 0x0F0E0010, kCountsMagic = 0x0F0E0011;

// The whole file in memory, read in one block.
std::vector<unsigned char> read_file(const char *path) {
  errno = 0;
  int fd = open(path, O_RDONLY);
  if (fd < 0) sysfatal("opening %s", path);
  struct stat st;
  if (fstat(fd, &st) != 0) sysfatal("doing fstat on %s", path);
  std::vector<unsigned char> b(size_t(st.st_size));
  size_t got = 0;
  // read may return less than was asked for, so it repeats until the size from fstat is reached; a
  // file that shrinks meanwhile ends in the error below.
  while (got < b.size()) {
    errno = -1;
    ssize_t n = read(fd, b.data() + got, b.size() - got);
    if (n <= 0) sysfatal("reading %s", path);
    got += size_t(n);
  }
  if (close(fd) != 0) sysfatal("closing %s", path);
  return b;
}

// The words of the range [lo, lo + 4n) that lie at file offset `off`.
void take_text(const unsigned char *image, size_t size, uint64_t off, uint32_t nwords,
               int order) {
  // The product is widened to 64 bits, so a large word count cannot wrap round and pass the test.
  if (off + uint64_t(nwords) * 4 > size) {
    errno = -1;
    sysfatal("reading text section of %s", name);
  }
  text.assign(size_t(nwords) + 1, 0);
  for (uint32_t k = 0; k < nwords; k++) text[k] = plat::rd32(order, image + off + 4 * size_t(k));
  text_words = nwords;
  text_order = order;
}

// The map starts zeroed: only entries with a relocation may be non-zero.
// Relocations outside the text range have no entry and are skipped.
void start_map() { relocation.assign(size_t(text_words) + 1, 0); }
// Keeps the upper 24 bits of info, which in an ELF entry are the symbol index. With text_offset
// 0x100000, address 0x400010 sets entry 4.
void map_relocation(uint32_t vaddr, uint32_t info) {
  uint32_t i = vaddr / 4 - text_offset;
  if (vaddr / 4 >= text_offset && i < text_words) relocation[i] = info >> 8;
}

// One section as the range rules see it.
struct Sec {
  const char *name;
  uint32_t addr, size;
};

// .init and then .fini must continue the range .text starts.
void check_following(const std::vector<Sec> &secs, size_t ti) {
  // Only sections that come directly after .text in the table are tested. With .text at 0x400000
  // and 0x100 bytes long, .init must start at 0x400100; the sum is kept in 64 bits so that it
  // cannot wrap.
  uint64_t end = uint64_t(secs[ti].addr) + secs[ti].size;
  size_t k = ti + 1;
  if (k < secs.size() && strcmp(secs[k].name, ".init") == 0) {
    if (secs[k].addr != end) fatal("%s .init section must follow .text", name);
    end += secs[k].size;
    k++;
  }
  if (k < secs.size() && strcmp(secs[k].name, ".fini") == 0) {
    if (secs[k].addr != end) fatal("%s .fini section must follow .text/.init", name);
  }
}

void read_elf_open(obj &o);

void read_elf() {
  // Static so that a message ending the run leaves it reachable.
  static obj o;
  errno = 0;
  if (!obj_open(&o, name)) {
    if (errno == 0) errno = ENOEXEC;
    sysfatal("opening %s", name);
  }
  read_elf_open(o);
  // Everything needed is copied out of the image.
  obj_close(&o);
}

void read_elf_open(obj &o) {
  const plat::Codec &c = obj_codec(&o);
  Elf32_Ehdr eh;
  eh.read(o.o_pelfhdr, c);
  int order = eh.e_ident[5] == 2 ? plat::kBig : plat::kLittle;
  std::vector<Sec> secs;
  std::vector<Elf32_Shdr> hdrs;
  for (int i = 0; i < eh.e_shnum; i++) {
    Elf32_Shdr s;
    obj_section(&s, &o, i);
    const char *n = obj_section_index_name(&o, i);
    secs.push_back({n ? n : "", s.sh_addr, s.sh_size});
    hdrs.push_back(s);
  }
  size_t ti = secs.size();
  for (size_t i = 0; i < secs.size(); i++)
    if (strcmp(secs[i].name, ".text") == 0) {
      ti = i;
      break;
    }
  if (ti == secs.size()) fatal("no .text section\n");
  check_following(secs, ti);
  // The range every reader of the block files shares: all sections that
  // execute, from the lowest start to the highest end.
  uint32_t lo = 0xffffffffu;
  // hi is 64 bits wide because a section may end exactly at 2^32. If nothing executes it stays 0,
  // and the test after the loop ends the run.
  uint64_t hi = 0, off = 0;
  for (const Elf32_Shdr &s : hdrs)
    if ((s.sh_flags & 4) && s.sh_size) {
      // off follows the lowest section. take_text reads one run of the file from there, so the
      // sections must lie as far apart in the file as they do in memory.
      if (s.sh_addr < lo) lo = s.sh_addr, off = s.sh_offset;
      hi = std::max<uint64_t>(hi, uint64_t(s.sh_addr) + s.sh_size);
    }
  if (hi <= lo) fatal("no .text section\n");
  text_offset = lo / 4;
  take_text(o.o_praw, o.o_size, off, uint32_t((hi - lo) / 4), order);
  if (!use_relocation) return;
  size_t ri = secs.size();
  for (size_t i = 0; i < secs.size(); i++)
    if (strcmp(secs[i].name, ".rel.text") == 0) {
      ri = i;
      break;
    }
  if (ri == secs.size() || hdrs[ri].sh_entsize == 0) {
    fputs("drovel: Warning: no relocation present; -use_relocation ignored\n", stderr);
    return;
  }
  const Elf32_Shdr &r = hdrs[ri];
  if (uint64_t(r.sh_offset) + r.sh_size > o.o_size) {
    errno = -1;
    sysfatal("reading text section relocation of %s", name);
  }
  start_map();
  uint32_t n = r.sh_size / r.sh_entsize;
  for (uint32_t k = 0; k < n; k++) {
    uint64_t at = r.sh_offset + uint64_t(k) * r.sh_entsize;
    // Entries may claim fewer than the 8 bytes read here. With a size of 20 and entries of 4, the
    // one at 12 is read and the one at 16 would run to 24, so the loop stops.
    if (at + 8 > uint64_t(r.sh_offset) + r.sh_size) break;
    map_relocation(plat::rd32(order, o.o_praw + at), plat::rd32(order, o.o_praw + at + 4));
  }
}

// Relies on read_executable having seen at least 116 bytes: a 20-byte file header, a 56-byte
// optional header and one 40-byte section header. The fixed offsets read before the table check
// lie within that.
void read_coff(const std::vector<unsigned char> &f) {
  int order = plat::kBig;
  uint16_t magic = plat::rd16(order, f.data());
  auto accepted = [](uint16_t m) { return m == 0x160 || m == 0x162 || m == 0x163 || m == 0x166; };
  // The magic doubles as a byte-order mark: 0x160 stored little-endian reads as 0x6001, and only
  // its swapped form is accepted.
  if (!accepted(magic) && accepted(uint16_t(magic >> 8 | magic << 8))) {
    order = plat::kLittle;
    magic = plat::rd16(order, f.data());
  }
  if (!accepted(magic))
    fatal("%s file header magic number is %x, not %x, %x, %x or %x", name, magic, 0x160, 0x162,
          0x163, 0x166);
  uint16_t amagic = plat::rd16(order, f.data() + 20);
  if (amagic != 0x10b) fatal("%s aout header magic number is %x, not %x", name, amagic, 0x10b);
  // The whole section table, however long, as far as the file holds it.
  uint32_t nscns = plat::rd16(order, f.data() + 2);
  if (76 + uint64_t(nscns) * 40 > f.size()) {
    errno = -1;
    sysfatal("reading header from %s", name);
  }
  std::vector<Sec> secs;
  std::vector<uint32_t> ptrs, relptrs, nrelocs, flags;
  for (uint32_t i = 0; i < nscns; i++) {
    const unsigned char *h = f.data() + 76 + 40 * size_t(i);
    secs.push_back({nullptr, plat::rd32(order, h + 12), plat::rd32(order, h + 16)});
    ptrs.push_back(plat::rd32(order, h + 20));
    relptrs.push_back(plat::rd32(order, h + 24));
    nrelocs.push_back(plat::rd16(order, h + 32));
    flags.push_back(plat::rd32(order, h + 36));
  }
  // Section names are up to 8 bytes, not always terminated.
  std::vector<std::string> keep(nscns);
  for (uint32_t i = 0; i < nscns; i++) {
    keep[i].assign(reinterpret_cast<const char *>(f.data() + 76 + 40 * size_t(i)),
                   strnlen(reinterpret_cast<const char *>(f.data() + 76 + 40 * size_t(i)), 8));
    // These pointers hold because keep got its full size beforehand and is not resized; moving a
    // short string would change its address.
    secs[i].name = keep[i].c_str();
  }
  size_t ti = nscns;
  for (size_t i = 0; i < nscns; i++)
    if (keep[i] == ".text") {
      ti = i;
      break;
    }
  if (ti == nscns) fatal("no .text section\n");
  check_following(secs, ti);
  uint64_t size = secs[ti].size;
  if (ti + 1 < nscns && keep[ti + 1] == ".init") {
    size += secs[ti + 1].size;
    if (ti + 2 < nscns && keep[ti + 2] == ".fini") size += secs[ti + 2].size;
  } else if (ti + 1 < nscns && keep[ti + 1] == ".fini") {
    size += secs[ti + 1].size;
  }
  text_offset = secs[ti].addr / 4;
  take_text(f.data(), f.size(), ptrs[ti], uint32_t(size / 4), order);
  if (!use_relocation) return;
  if (nrelocs[ti] == 0) {
    fputs("drovel: Warning: no relocation present; -use_relocation ignored.\n", stderr);
    return;
  }
  start_map();
  uint64_t at = relptrs[ti];
  uint64_t count = nrelocs[ti];
  if (flags[ti] & 0x20000000u) {
    // The count overflowed its field: the first entry holds it.
    if (at + 8 > f.size()) {
      errno = -1;
      sysfatal("reading size of text section relocation of %s", name);
    }
    count = plat::rd32(order, f.data() + at);
  }
  if (at + count * 8 > f.size()) {
    errno = -1;
    sysfatal("reading text section relocation of %s", name);
  }
  for (uint64_t k = 0; k < count; k++)
    map_relocation(plat::rd32(order, f.data() + at + 8 * k),
                   plat::rd32(order, f.data() + at + 8 * k + 4));
}

}  // namespace

// Sorted by address and closed by an entry at 0xffffffff, so that a procedure can be taken to end
// where the next entry starts. n_procedures leaves out that last entry.
std::vector<Procedure> procedure_table;
std::vector<int32_t> line_numbers;
uint32_t n_procedures = 0;

// Without a readable symbol table it returns early and leaves the table empty, without even the
// closing entry, so check n_procedures before indexing.
void make_procedure_table(const char *exe) {
  procedure_table.clear();
  n_procedures = 0;
  LDFILE *h = ldopen(exe, nullptr);
  if (!h) return;
  if (ldreadst(h, 0x304) != LD_SUCCESS || !SYMTAB(h)) {
    ldclose(h);
    return;
  }
  const CHDRR &st = *SYMTAB(h);
  line_numbers.clear();
  if (st.pline && st.hdr.ilineMax > 0) line_numbers.assign(st.pline, st.pline + st.hdr.ilineMax);
  uint32_t n = st.hdr.ipdMax > 0 ? uint32_t(st.hdr.ipdMax) : 0;
  procedure_table.reserve(size_t(n) + 1);
  static std::vector<std::string> names;  // outlives the handle
  names.clear();
  // The reservation matters: p.name points into these strings, and growing the vector would move
  // them. At most n procedures are made, with at most one name each, so it never grows.
  names.reserve(n);
  for (int32_t f = 0; f < st.hdr.ifdMax && st.pfd; f++) {
    const FDR &fd = st.pfd[f];
    if (fd.ipdFirst == ipdFirstNil) continue;
    for (int32_t j = 0; j < fd.cpd; j++) {
      // Never more records than the header counts, whatever the files say.
      uint32_t ip = uint32_t(fd.ipdFirst) + uint32_t(j);
      if (ip >= n || procedure_table.size() >= n || !st.ppd) break;
      const PDR &pd = st.ppd[ip];
      Procedure p{};
      p.address = pd.adr;
      SYMR sym;
      // isym counts from the file's own first symbol, so isymBase turns it into an index for the
      // whole table; -1 means the procedure has no symbol.
      if (pd.isym != -1 && fd.csym > 0 &&
          ldtbread(h, long(pd.isym) + fd.isymBase, &sym) == LD_SUCCESS) {
        const char *nm = ldgetname(h, &sym);
        if (nm) {
          names.emplace_back(nm);
          p.name = names.back().c_str();
        }
        p.address = uint32_t(sym.value);
      }
      p.regmask = pd.regmask;
      p.fregmask = pd.fregmask;
      p.framesize = uint32_t(pd.frameoffset);
      p.first_line = pd.iline == -1 ? -1 : pd.iline + fd.ilineBase;
      procedure_table.push_back(p);
    }
  }
  ldclose(h);
  n_procedures = uint32_t(procedure_table.size());
  std::sort(procedure_table.begin(), procedure_table.end(),
            [](const Procedure &a, const Procedure &b) { return a.address < b.address; });
  Procedure end{};
  end.address = 0xffffffffu;
  procedure_table.push_back(end);
}

// walk_blocks sets these for each block before it calls analyze, which has no parameter for them.
uint32_t count, bbcount, takencount, untakencount;
uint64_t dinst = 0;
uint32_t dislimit1 = 0;

namespace {
}  // namespace

// A zero entry after a block's start is not an address but marks that the block has a taken-branch
// count. Entries 10, 0, 14 step from 10 straight to 14. The terminator at ncounts is never read as
// such a mark, so from a valid entry the result stays at or below ncounts.
uint32_t next_block(uint32_t i) { return i + 1 < ncounts && bbaddrs[i + 1] == 0 ? i + 2 : i + 1; }

// Adds up block length times count. Blocks starting at 0 and 4 with the terminator at 10 and
// counts 3 and 2 give 4 * 3 + 6 * 2 = 24; a dislimit of 0.5 then makes dislimit1 12.
void compute_dinst() {
  dinst = 0;
  for (uint32_t i = 0; i < ncounts; i = next_block(i)) {
    uint32_t nx = next_block(i);
    if (bbaddrs[nx] >= bbaddrs[i]) dinst += uint64_t(bbaddrs[nx] - bbaddrs[i]) * bbcounts[i];
  }
  dislimit1 = uint32_t(double(dinst) * dislimit);
}

void walk_blocks(BlockFn analyze) {
  for (uint32_t i = 0; i < ncounts;) {
    count = bbcount = bbcounts[i];
    takencount = untakencount = 0;
    uint32_t nx = next_block(i);
    if (nx == i + 2) {
      // The slot beside the zero entry holds the taken count: a block run 10 times with 7 there
      // leaves 3 untaken.
      takencount = bbcounts[i + 1];
      untakencount = count - takencount;
      if (count < takencount)
        fprintf(stderr, "Warning: branch taken count of %u for bb at %x\n\tis higher than bb count of %u\n",
                takencount, (text_offset + bbaddrs[i]) * 4, count);
    }
    // Two taken-branch entries in a row would end a block before it starts.
    if (bbaddrs[nx] < bbaddrs[i])
      fatal("%s entry %u (%u) lies outside the text range or out of order", bbaddrs_name, nx,
            bbaddrs[nx]);
    uint32_t n = bbaddrs[nx] - bbaddrs[i];
    // Blocks that never ran are not passed on.
    if (count)
      analyze(text.data() + bbaddrs[i], relocation.empty() ? nullptr : relocation.data() + bbaddrs[i],
              n, (text_offset + bbaddrs[i]) * 4);
    i = nx;
  }
}

// Rotates left by 5 before each xor, so the order of the words counts: 1 then 2 gives 34, 2 then 1
// gives 65.
uint32_t text_hash(const uint32_t *words, uint32_t n) {
  uint32_t h = 0;
  for (uint32_t k = 0; k < n; k++) h = (h << 5 | h >> 27) ^ words[k];
  return h;
}

void read_executable() {
  std::vector<unsigned char> f = read_file(name);
  if (f.size() < 116) {
    errno = -1;
    sysfatal("reading header from %s", name);
  }
  if (memcmp(f.data(), "\177ELF", 4) == 0)
    read_elf();
  else
    read_coff(f);
}

// Needs read_executable first, because it hashes text and checks addresses against text_words.
void read_block_files() {
  std::vector<unsigned char> a = read_file(bbaddrs_name);
  if (a.size() % 4) fatal("%s length of %d bytes not multiple of %d", bbaddrs_name, int(a.size()), 4);
  if (a.size() < 16) fatal("%s only %d bytes long", bbaddrs_name, int(a.size()));
  // The file holds a magic, a hash, ncounts entries and a terminator: 24 bytes are 6 words and
  // give 3 entries. The minimum of 16 bytes above leaves one.
  ncounts = uint32_t(a.size() / 4 - 3);
  std::vector<unsigned char> c;
  if (counts) {
    c = read_file(bbcounts_name);
    if (c.size() != a.size() - 4)
      fatal("%s length (%d) not equal to %s length - 4 (%d)", bbcounts_name, int(c.size()),
            bbaddrs_name, int(a.size() - 4));
  }
  // The address file is big-endian; a count file is in the order its
  // magic shows.
  addrs_file.assign(a.size() / 4 + 1, 0);
  for (size_t k = 0; k < a.size() / 4; k++) addrs_file[k] = plat::rd32(plat::kBig, a.data() + 4 * k);
  if (addrs_file[0] != kAddrsMagic)
    fatal("%s magic number is %x, not %x", bbaddrs_name, addrs_file[0], kAddrsMagic);
  bbaddrs = addrs_file.data() + 2;
  if (counts) {
    // Anything but a little-endian magic is taken as big-endian, and the test after the loop
    // rejects what is neither.
    int order = plat::rd32(plat::kLittle, c.data()) == kCountsMagic ? plat::kLittle : plat::kBig;
    counts_file.assign(c.size() / 4 + 1, 0);
    for (size_t k = 0; k < c.size() / 4; k++) counts_file[k] = plat::rd32(order, c.data() + 4 * k);
    if (counts_file[0] != kCountsMagic)
      fatal("%s magic number is %x, not %x", bbcounts_name, counts_file[0], kCountsMagic);
    uint32_t h = text_hash(text.data(), text_words);
    if (h != addrs_file[1] || h != counts_file[1])
      fatal("%s text hash = %x, %s text hash = %x, %s text hash = %x", name, h, bbaddrs_name,
            addrs_file[1], bbcounts_name, counts_file[1]);
    bbcounts = counts_file.data() + 2;
  } else {
    // Without a count file each block counts as run once, so dinst is the number of instructions
    // in all blocks.
    counts_file.assign(size_t(ncounts) + 2, 1);
    bbcounts = counts_file.data();
  }
  // Entries must ascend within the text range (taken-branch entries are 0);
  // the terminator is entry ncounts.
  uint32_t prev = 0;
  for (uint32_t i = 0; i <= ncounts; i++) {
    uint32_t e = bbaddrs[i];
    // Zero may be the first block's address, so entry 0 is not skipped; the terminator is always
    // checked.
    if (e == 0 && i > 0 && i < ncounts) continue;
    // Equal neighbours pass and make an empty block, and e may equal text_words, since the
    // terminator can stand just past the last word.
    if (e < prev || e > text_words)
      fatal("%s entry %u (%u) lies outside the text range or out of order", bbaddrs_name, i, e);
    prev = e;
  }
}

}  // namespace drovel
