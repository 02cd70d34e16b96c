// zalto's input side: the checks on the executable, its text range and
// read-only data, the output copy and the room for the new code, then the
// block analysis (leaders, skip ranges, the text hash, the stolen registers).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "libobj/records.h"
#include "platform/endian.h"
#include "zalto.h"

namespace zalto {

namespace {

// Checks the executable, copies its text into in.text as host words and works out where blocks
// begin. open_files() picks the COFF or ELF reader, which fills the shared in record with the text
// range, the read-only data, the segment ends and the start of the next segment; it then places
// the new code and makes the output copy. pass1() uses that record to mark leaders and skipped
// words, hash the text and pick three registers, and pass1a() adds leaders for tracing. skipaddrs
// must be complete before open_files() runs.
constexpr uint32_t kPage = 4096;
uint32_t round_page(uint64_t x) { return uint32_t((x + kPage - 1) / kPage * kPage); }

void lib_error(const char *fmt, ...) {
  (void)fmt;  // the library's own complaints are summed up by ours
}
// fatal() adds its own line end, so a newline at the end of the text is taken off. The text goes
// through %s, since it may itself hold percent signs.
[[noreturn]] void lib_fatal(const char *fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  size_t l = std::strlen(buf);
  if (l && buf[l - 1] == '\n') buf[l - 1] = 0;
  fatal("%s", buf);
}
void lib_fatal_hook(const char *fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  lib_fatal("%s", buf);
}

// ------------------------------------------------------------- COFF ----
struct CoffRow {
  const char *name;
  uint32_t flags;
  const char *type;
  int slot;  // index into the noted sections, -1 ignored
};
enum { kText, kInit, kFini, kRdata, kData, kLit8, kLit4, kSdata, kSbss, kBss, kLib, kRel, kSlots };
// The order of the rows matters: coff_range() goes through them once and expects the file's
// headers in the same order. .rdata appears twice so that it can match before .text or after
// .fini.
const CoffRow kCoffRows[] = {
    {".reginfo", 0x200000, "STYP_REGINFO", -1},   {".dynamic", 0x2000, "STYP_DYNAMIC", -1},
    {".liblist", 0x40000, "STYP_DSOLIST", -1},    {".rel.dyn", 0x8000, "STYP_REL_DYN", kRel},
    {".conflict", 0x100000, "STYP_CONFLICT", -1}, {".dynstr", 0x10000, "STYP_DYNSTR", -1},
    {".dynsym", 0x4000, "STYP_DYNSYM", -1},       {".hash", 0x20000, "STYP_HASH", -1},
    {".rdata", 0x100, "STYP_RDATA", kRdata},      {".text", 0x20, "STYP_TEXT", kText},
    {".init", 0x80000000u, "STYP_INIT", kInit},   {".fini", 0x1000000, "STYP_FINI", kFini},
    {".rdata", 0x100, "STYP_RDATA", kRdata},      {".got", 0x1000, "STYP_GOT", -1},
    {".data", 0x40, "STYP_DATA", kData},          {".lit8", 0x8000000, "STYP_LIT8", kLit8},
    {".lit4", 0x10000000, "STYP_LIT4", kLit4},    {".sdata", 0x200, "STYP_SDATA", kSdata},
    {".sbss", 0x400, "STYP_SBSS", kSbss},         {".bss", 0x80, "STYP_BSS", kBss},
    {".lib", 0x40000000, "STYP_LIB", kLib},
};

// The raw header checks of a COFF file, done on its first bytes before the
// library sees it so that every refusal has its own message.
void check_coff_header(const unsigned char *h, size_t have) {
  // The magic is read high byte first, so 0x162 stored low byte first shows up as 0x6201 and marks
  // the file as swapped. The caller has made sure of these two bytes; the later fields wait for
  // the length tests below.
  uint16_t magic = plat::ub16(h);
  bool swapped = false;
  switch (magic) {
    case 0x160: case 0x162: case 0x163: case 0x166: break;
    case 0x6001: case 0x6201: case 0x6301: case 0x6601: swapped = true; break;
    default:
      fatal("Input file magic number is %x, not %x, %x, %x or %x", magic, 0x162, 0x160, 0x166, 0x163);
  }
  if (have < 20) sysfatal(-1, "reading %s", opt.infile.c_str());
  const plat::Codec &c = plat::codec(swapped ? plat::kLittle : plat::kBig);
  uint16_t flags = c.r16(h + 18);
  if ((flags & 0x3000) == 0x2000 || (flags & 0x3000) == 0x3000) {
    std::fflush(stdout);
    std::fputs("error: dynamic programs not supported, link -non_shared\n", stderr);
    std::exit(1);
  }
  uint16_t nscns = c.r16(h + 2);
  if (nscns > 31) fatal("overflowed %d sections", 31);
  uint16_t opthdr = c.r16(h + 16);
  if (opthdr != 56) fatal("Input a.out header is %d bytes, not %d", opthdr, 56);
  if (have < 24) sysfatal(-1, "reading %s", opt.infile.c_str());
  uint16_t amagic = c.r16(h + 20);
  if (amagic != 0413) {
    if (amagic != 0407 && amagic != 0410)
      fatal("Input file a.out magic number is %o, not %o, %o, or %o", amagic, 0413, 0410, 0407);
    fatal("Input file a.out magic number is %o, not %o", amagic, 0413);
  }
  uint32_t symhdr = c.r32(h + 12);
  (void)symhdr;
  if (swapped) {
    // The object library reads COFF headers in this host's order only.
    errno = ENOEXEC;
    sysfatal(errno, "opening %s", opt.infile.c_str());
  }
}

void coff_range() {
  obj *o = &in.pin;
  const plat::Codec &c = obj_codec(o);
  filehdr fh;
  fh.read(o->o_pfilehdr, c);
  aouthdr ah;
  ah.read(o->o_paouthdr, c);
  in.magic = uint16_t(fh.f_magic);
  in.oldentry = uint32_t(ah.entry);
  in.order = (in.magic == 0x162 || in.magic == 0x166) ? plat::kLittle : plat::kBig;
  in.text_size = uint32_t(ah.tsize);
  if (in.text_size % kPage) warn("text size of %d in input not a multiple of page size", int(in.text_size));
  if (fh.f_nsyms != 0 && fh.f_nsyms != 96)
    fatal("symbol header size is %d, not %d.\n", int(fh.f_nsyms), 96);

  scnhdr noted[kSlots];
  bool have[kSlots] = {};
  int nscns = fh.f_nscns;
  int h = 0;
  // h moves on when a header matches the current row, r moves on every time. Headers .text,
  // .rdata, .data match rows 9, 12 and 14. A name that is unknown or out of order holds h where it
  // is, and the headers from there on are not noted.
  for (size_t r = 0; h < nscns && r < sizeof kCoffRows / sizeof kCoffRows[0]; ++r) {
    scnhdr s;
    s.read(o->o_pscnhdr + size_t(h) * SCNHSZ, c);
    if (std::strncmp(s.s_name, kCoffRows[r].name, 8) != 0) continue;
    if (uint32_t(s.s_flags) != kCoffRows[r].flags)
      fatal("%x %s where %x expected in %s section", uint32_t(s.s_flags), kCoffRows[r].type, kCoffRows[r].flags,
            kCoffRows[r].name);
    if (kCoffRows[r].slot >= 0) {
      noted[kCoffRows[r].slot] = s;
      have[kCoffRows[r].slot] = true;
    }
    ++h;
  }
  if (!have[kText]) fatal("%s has no text section", opt.infile.c_str());
  if (have[kRdata]) {
    in.rdata_vaddr = uint32_t(noted[kRdata].s_vaddr);
    in.rdata_size = uint32_t(noted[kRdata].s_size);
    uint32_t off = uint32_t(noted[kRdata].s_scnptr);
    if (uint64_t(off) + in.rdata_size > o->o_size)
      fatal("%s: .rdata lies outside the file", opt.infile.c_str());
    for (uint32_t k = 0; k + 4 <= in.rdata_size; k += 4) in.rdata.push_back(plat::rd32(in.order, o->o_praw + off + k));
  }
  if (have[kLib]) fatal("%s uses shared libraries; I don't do shared libraries", opt.infile.c_str());
  if (fh.f_nsyms == 0) warn("'%s' has been stripped.\n\tVornic will not work on this program", opt.infile.c_str());

  const scnhdr &t = noted[kText];
  in.text_lo = uint32_t(t.s_vaddr);
  in.text_offset = uint32_t(t.s_scnptr);
  // end and fend keep the running end in memory and in the file. .init and .fini must begin
  // exactly there in both, because the text is later read as one run from text_offset.
  uint32_t end = in.text_lo + uint32_t(t.s_size), fend = in.text_offset + uint32_t(t.s_size);
  if (have[kInit]) {
    const scnhdr &s = noted[kInit];
    if (uint32_t(s.s_vaddr) != end)
      fatal("%s text section ends at %x, init section starts at %x", opt.infile.c_str(), end, uint32_t(s.s_vaddr));
    if (uint32_t(s.s_scnptr) != fend)
      fatal("%s text section ends at %x, init section starts at %x", opt.infile.c_str(), fend, uint32_t(s.s_scnptr));
    end += uint32_t(s.s_size);
    fend += uint32_t(s.s_size);
  }
  if (have[kFini]) {
    const scnhdr &s = noted[kFini];
    if (uint32_t(s.s_vaddr) != end)
      fatal("%s text+init ends at %x, fini starts at %x", opt.infile.c_str(), end, uint32_t(s.s_vaddr));
    if (uint32_t(s.s_scnptr) != fend)
      fatal("%s text+init ends at %x, fini starts at %x", opt.infile.c_str(), fend, uint32_t(s.s_scnptr));
    end += uint32_t(s.s_size);
  }
  in.text_hi = end;
  // The text segment of a COFF program starts at its headers.
  in.seg_end = uint32_t(ah.text_start) + in.text_size;
  in.seg_file_end = in.text_size;
  // The next segment starts with the lowest section above the text
  // segment; the optional header's data start is not always set right.
  for (int k = 0; k < nscns; ++k) {
    // This scan reads the headers afresh, so it does not depend on the order in kCoffRows.
    // Sections without an address or with no size are passed over, and the lowest address wins.
    scnhdr s;
    s.read(o->o_pscnhdr + size_t(k) * SCNHSZ, c);
    uint32_t va = uint32_t(s.s_vaddr);
    if (va == 0 || va < in.seg_end || s.s_size == 0) continue;
    if (!in.have_next_seg || va < in.next_seg) in.next_seg = va;
    in.have_next_seg = true;
  }
}

// ------------------------------------------------------------- ELF ----
void elf_range() {
  obj *o = &in.pin;
  const plat::Codec &c = obj_codec(o);
  Elf32_Ehdr eh;
  eh.read(o->o_pelfhdr, c);
  in.order = eh.e_ident[5] == 2 ? plat::kBig : plat::kLittle;
  if (eh.e_type != 2) fatal("%s is not an executable; only executables can be instrumented", opt.infile.c_str());
  in.text_lo = 0x7FFFFFFF;
  in.text_hi = 0;
  in.text_size = obj_text_size(o);
  in.oldentry = eh.e_entry;
  bool any = false;
  for (int i = 0; i < eh.e_shnum; ++i) {
    Elf32_Shdr s;
    s.read(o->o_psecthdr + size_t(i) * SHDRSZ, c);
    const char *name = obj_section_index_name(o, i);
    if ((s.sh_flags & 4) && s.sh_size) {
      any = true;
      if (s.sh_addr < in.text_lo) {
        in.text_lo = s.sh_addr;
        in.text_offset = s.sh_offset;
      }
      if (uint64_t(s.sh_addr) + s.sh_size > in.text_hi) in.text_hi = s.sh_addr + s.sh_size;
    }
    if (name && std::strcmp(name, ".rodata") == 0 && s.sh_type != 8 /* SHT_NOBITS */) {
      in.rdata_vaddr = s.sh_addr;
      in.rdata_size = s.sh_size;
      if (uint64_t(s.sh_offset) + s.sh_size > o->o_size)
        fatal("%s: .rodata lies outside the file", opt.infile.c_str());
      in.rdata.clear();
      for (uint32_t k = 0; k + 4 <= s.sh_size; k += 4)
        in.rdata.push_back(plat::rd32(in.order, o->o_praw + s.sh_offset + k));
    }
  }
  if (eh.e_machine != 8) fatal("I don't handle Elf non MIPS binaries");
  // ELF input is given a COFF magic number whatever its byte order; in.order holds the real order.
  in.magic = 0x160;
  if (!any) fatal("%s has no text section", opt.infile.c_str());
  // The loadable segment that holds the text, and the lowest one above it.
  bool found = false;
  for (int i = 0; i < eh.e_phnum; ++i) {
    Elf32_Phdr ph;
    ph.read(o->o_pproghdr + size_t(i) * PHDRSZ, c);
    if (ph.p_type != PT_LOAD) continue;
    if ((ph.p_flags & 1) && in.text_lo >= ph.p_vaddr && in.text_hi - ph.p_vaddr <= ph.p_memsz) {
      in.seg_end = ph.p_vaddr + ph.p_memsz;
      in.seg_file_end = ph.p_offset + ph.p_filesz;
      found = true;
    }
  }
  if (!found) fatal("%s: its text lies in no executable segment", opt.infile.c_str());
  for (int i = 0; i < eh.e_phnum; ++i) {
    Elf32_Phdr ph;
    ph.read(o->o_pproghdr + size_t(i) * PHDRSZ, c);
    if (ph.p_type != PT_LOAD || ph.p_vaddr < in.seg_end) continue;
    if (!in.have_next_seg || ph.p_vaddr < in.next_seg) in.next_seg = ph.p_vaddr;
    in.have_next_seg = true;
  }
}

// A dynamic or interpreter segment, or the shared-object file type, makes the file dynamic. The
// type alone would miss a dynamically linked executable.
bool elf_dynamic(obj *o) {
  const plat::Codec &c = obj_codec(o);
  Elf32_Ehdr eh;
  eh.read(o->o_pelfhdr, c);
  for (int i = 0; i < eh.e_phnum; ++i) {
    Elf32_Phdr ph;
    ph.read(o->o_pproghdr + size_t(i) * PHDRSZ, c);
    if (ph.p_type == PT_DYNAMIC || ph.p_type == 3 /* PT_INTERP */) return true;
  }
  return eh.e_type == 3;  // a shared object
}

}  // namespace

// ------------------------------------------------------------ open_files ----
void open_files() {
  // Installed before the first library call, so that a fatal complaint from the library ends
  // through fatal() with zalto's prefix.
  obj_set_message_hooks(lib_error, lib_error, lib_fatal_hook);
  // The first bytes decide ELF or COFF; a COFF file is checked before the
  // library sees it, so that each refusal has its own message.
  unsigned char head[24] = {};
  int fd = open(opt.infile.c_str(), O_RDONLY);
  if (fd < 0) sysfatal(errno, "opening %s", opt.infile.c_str());
  ssize_t got = pread(fd, head, sizeof head, 0);
  close(fd);
  if (got < 0) sysfatal(errno, "opening %s", opt.infile.c_str());
  bool elf = got >= 4 && std::memcmp(head, "\177ELF", 4) == 0;
  if (!elf) {
    if (got < 2) sysfatal(-1, "opening %s", opt.infile.c_str());
    check_coff_header(head, size_t(got));
  }
  // Cleared so that a refusal without a system error behind it is reported as ENOEXEC.
  errno = 0;
  if (!obj_open(&in.pin, opt.infile.c_str())) sysfatal(errno ? errno : ENOEXEC, "opening %s", opt.infile.c_str());
  obj *o = &in.pin;
  in.otype = obj_otype(o);
  if (obj_call_shared(o) || obj_shared(o) || (in.otype == OT_ELF && elf_dynamic(o))) {
    std::fflush(stdout);
    std::fputs("error: dynamic programs not supported, link -non_shared\n", stderr);
    std::exit(1);
  }
  if (in.otype == OT_COFF) coff_range();
  else elf_range();

  if (in.text_hi <= in.text_lo || in.text_lo % 4 || in.text_hi % 4)
    fatal("%s has no text section", opt.infile.c_str());
  in.n = (in.text_hi - in.text_lo) / 4;
  if (uint64_t(in.text_offset) + uint64_t(in.n) * 4 > o->o_size)
    fatal("%s: its text lies outside the file", opt.infile.c_str());
  // Two zero words follow the text, so has_taken_counter() can look at the word after the last
  // instruction.
  in.text.assign(size_t(in.n) + 2, 0);
  for (uint32_t i = 0; i < in.n; ++i) in.text[i] = plat::rd32(in.order, o->o_praw + in.text_offset + 4 * i);

  // pass1() marks leaders up to index n + 1, so the bit sets cover n + 2 words: an n of 31 needs
  // 33 bits, two elements.
  size_t words = (size_t(in.n) + 2 + 31) / 32;
  map.assign(size_t(in.n) + 2, 0);
  label_bits.assign(words, 0);
  if (skipaddrs.size() > 1) skip_bits.assign(words, 0);

  if (opt.textdata) {
    // After the whole executable segment: GNU's layout keeps read-only
    // data in it after the text.
    uint32_t end = std::max(in.text_hi, in.seg_end);
    // newpc_offset counts words and fptr counts file bytes. With text_hi at 0x401234 and seg_end
    // at 0x401800 the new code starts at 0x402000, word 0x100800.
    in.newpc_offset = round_page(end) / 4;
    in.fptr = round_page(std::max<uint64_t>(uint64_t(in.text_offset) + 4ull * in.n, in.seg_file_end));
  } else {
    // The new code takes the old text's place; whatever follows the text
    // in its segment would be overwritten, so such a layout is refused.
    if (in.seg_end > in.text_hi && in.rdata_vaddr >= in.text_hi && in.rdata_size)
      fatal("-notextdata would overwrite the read-only data after the text of %s", opt.infile.c_str());
    in.newpc_offset = in.text_lo / 4;
    in.fptr = in.text_offset;
  }

  // The output copy, under a temporary name until it is complete.
  in.out_tmp = make_temporary(opt.outfile, 0755);
  if (in.out_tmp.empty() || !obj_rewrite(&in.pout, o, in.out_tmp.c_str()))
    sysfatal(errno ? errno : EIO, "creating %s", opt.outfile.c_str());
  in.have_out = true;
}

// The new code and its map, rounded to pages, must end before the first
// page of the next loadable segment.
void check_room(uint32_t new_end) {
  // Without a later segment there is no limit. Otherwise the rounded end may touch the next
  // segment's first page but not enter it: with a segment at 0x10000000, an end of 0x0FFFF001
  // rounds to 0x10000000 and passes.
  if (!in.have_next_seg) return;
  uint64_t end = (uint64_t(new_end) + kPage - 1) / kPage * kPage;
  if (end > (in.next_seg & ~(kPage - 1)))
    fatal("no room for the new code of %s: it would reach the segment at %x (link it with a higher data address)",
          opt.infile.c_str(), in.next_seg);
}

// --------------------------------------------------- instruction kinds ----
bool is_cond_branch(uint32_t w) {
  uint32_t op = op_of(w);
  switch (op) {
    // Opcode 1 holds both branches and traps; rt values 8 to 14 are the trap range and do not
    // branch.
    case 1: { uint32_t rt = rt_of(w); return rt < 8 || rt > 14; }
    // A register compared with itself is equal, so such a beq is taken every time and has no
    // condition to count.
    case 4: return rs_of(w) != rt_of(w);
    case 5: case 6: case 7: case 20: case 21: case 22: case 23: return true;
    case 16: case 17: case 18: case 19: return rs_of(w) == 8;
    default: return false;
  }
}

bool is_branch_or_jump(uint32_t w) {
  uint32_t op = op_of(w);
  if (is_cond_branch(w)) return true;
  if (op == 4 || op == 2 || op == 3) return true;
  return op == 0 && (fn_of(w) == 8 || fn_of(w) == 9);
}

// True for branches whose target is relative to the instruction, the beq of equal registers
// included. pass1() needs this wider test because such a beq still ends a block and has a target.
bool is_branch(uint32_t w) {
  uint32_t op = op_of(w);
  if (op == 1) { uint32_t rt = rt_of(w); return rt < 8 || rt > 14; }
  if ((op >= 4 && op <= 7) || (op >= 20 && op <= 23)) return true;
  return op >= 16 && op <= 19 && rs_of(w) == 8;
}

bool has_taken_counter(uint32_t i) {
  if (!opt.branchcounts || i >= in.n) return false;
  // No counter is given when the delay slot itself holds a branch or jump.
  return is_cond_branch(in.text[i]) && !is_branch_or_jump(in.text[i + 1]);
}

// ---------------------------------------------------------------- pass1 ----
void pass1() {
  const uint32_t n = in.n;
  set_bit(label_bits, 0);
  set_bit(label_bits, n);
  if (in.oldentry > in.text_lo) {
    // An entry at text_lo is covered by bit 0. The bound is n + 1 because that is the last index
    // label_bits was sized for.
    uint32_t e = (in.oldentry - in.text_lo) / 4;
    if (e <= n + 1) set_bit(label_bits, e);
  }
  uint32_t census[32] = {};
  uint32_t h = 0;
  size_t range = 0;
  const uint32_t base = in.text_lo / 4;
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t w = in.text[i];
    // Skipped words are hashed as well, ahead of the skip test. This is the same fold that
    // vornic's process() applies.
    h = ((h << 5) | (h >> 27)) ^ w;
    if (!skip_bits.empty()) {
      // range moves forward only, which works because both the addresses and the range starts
      // rise.
      uint32_t a = in.text_lo + 4 * i;
      while (skipaddrs[range].start != 0xFFFFFFFFu && a > skipaddrs[range].end) ++range;
      if (skipaddrs[range].start != 0xFFFFFFFFu && a >= skipaddrs[range].start) set_bit(skip_bits, i);
    }
    uint32_t op = op_of(w), rs = rs_of(w), rt = rt_of(w), rd = rd_of(w), fn = fn_of(w);
    // Leaders.
    if (op == 0 && fn == 8) {
      // Nothing falls through after jr and its delay slot. Zero words there are marked one by one,
      // up to and including the first other word: a jr at 10 with zeros at 12 and 13 marks 12, 13
      // and 14.
      set_bit(label_bits, i + 2);
      for (uint32_t j = i + 2; j < n; ++j) {
        set_bit(label_bits, j);
        if (in.text[j] != 0) break;
      }
    } else if (op == 0 && fn == 9) {
      set_bit(label_bits, i + 2);
    } else if (op == 0 && (fn == 12 || fn == 13)) {
      // syscall and break have no delay slot, so the next word starts the block.
      set_bit(label_bits, i + 1);
    } else if (is_branch(w)) {
      // The offset counts from the delay slot: a branch at 20 with offset -5 leads to 16. Targets
      // outside the text get no mark.
      int64_t t = int64_t(i) + 1 + off_of(w);
      if (t >= 0 && t < int64_t(n)) set_bit(label_bits, uint32_t(t));
      set_bit(label_bits, i + 2);
    } else if (op == 2 || op == 3) {
      // A jump keeps the top four address bits of its delay slot, which are 0x3C000000 in word
      // addresses. With base 0x100000, a field of 0x100010 gives word 16 of the text.
      uint32_t target = ((base + i + 1) & 0x3C000000u) | (w & 0x3FFFFFFu);
      uint32_t t = target - base;
      if (target >= base && t < n) set_bit(label_bits, t);
      set_bit(label_bits, i + 2);
    }
    // Census.
    if (op == 0) {
      if (fn != 12 && fn != 13) ++census[rs], ++census[rt], ++census[rd];
    } else if (op == 1) {
      ++census[rs];
    } else if ((op >= 4 && op <= 15) || (op >= 20 && op <= 23)) {
      ++census[rs], ++census[rt];
    } else if (op >= 16 && op <= 19) {
      // The forms counted here are the moves, which name a general register in rt.
      if (rs == 0 || rs == 2 || rs == 4 || rs == 6) ++census[rt];
    } else if ((op >= 32 && op <= 38) || (op >= 40 && op <= 43) || op == 46) {
      ++census[rs], ++census[rt];
    } else if ((op >= 49 && op <= 51) || (op >= 53 && op <= 55) || (op >= 57 && op <= 59) || op >= 61) {
      // These are coprocessor loads and stores: rt is not a general register, so the base alone
      // counts.
      ++census[rs];
    }
  }
  text_hash = h;
  // Code addresses held as data: jump tables and the like.
  for (size_t k = in.rdata.size(); k-- > 0;) {
    uint32_t v = in.rdata[k];
    if (v >= in.text_lo && v < in.text_hi && v % 4 == 0) set_bit(label_bits, (v - in.text_lo) / 4);
  }
  tempreg1 = 31;
  for (int r : {0, 2, 3, 4, 5, 6, 7, 26, 27, 29}) census[r] = 0x7FFFFFFF;
  int best = 1;
  for (int r = 1; r <= 30; ++r)
    if (census[r] < census[best]) best = r;
  tempreg2 = best;
  // The register just taken gets the largest count so that the second search passes it by. In both
  // searches a tie goes to the lowest number.
  census[best] = 0x7FFFFFFF;
  best = 16;
  for (int r = 16; r <= 30; ++r)
    if (census[r] < census[best]) best = r;
  tempreg3 = best;
}

// Caps block length for the trace. a is the index where the next leader is forced, and b grows by
// 4 for a counted load or store. A leader at 100 with no loads or stores after it forces one at
// 115, then 130. With dtrace a load or store moves the limit to 16 words past itself, and the 31st
// in a block starts a new one, because b has reached 120 after 30.
void pass1a() {
  uint32_t a = 15, b = 0;
  for (uint32_t i = 0; i < in.n; ++i) {
    if (leader(i)) a = i + 15, b = 0;
    // The top bit of the word is set for opcodes 32 and up, the loads and stores.
    if (opt.dtrace && (in.text[i] & 0x80000000u)) {
      if (b == 120) set_bit(label_bits, i), b = 0;
      a = i + 16;
      b += 4;
    }
    if (a == i) set_bit(label_bits, i), a = i + 15, b = 0;
  }
}

}  // namespace zalto
