// size: prints the sizes of the sections of objects, executables and
// archive members, as a per-section table or as one line of text, data and
// bss sizes per object, through the classic object-reading routines.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/ldfcn.h"
#include "platform/rt.h"
#include "platform/symtab.h"

namespace {

// Arguments are handled one at a time: process opens a file, tells by its type whether it is a
// plain object or an archive, and hands the object, or each member whose header can be read, to
// dosize, which prints. Flags are parsed first and leave their choices (layout, radix, whether
// names are shown) in file-level variables, so main has to finish the flag loop before the first
// file is processed. A failure prints a message and bumps errorcount while the remaining files
// still get their turn; the count only decides the exit status.
constexpr const char *kDefaultFile = "a.out";
constexpr const char *kVersion = "%s: Info: Mips: version %d.%d\n";
constexpr const char *kUnknownFlag = "%s: Info: unknown flag (%c) ignored\n";
constexpr const char *kCannotOpen = "%s: cannot open %s\n";
constexpr const char *kCannotLdaopen = "%s:  cannot ldaopen %s\n";
constexpr const char *kNoSectionHeader = "%s: Error: cannot read section header for %s\n";
constexpr const char *kNoOptionalHeader = "%s: Error: cannot read optional header for %s\n";
constexpr const char *kHeading = "text\tdata\tbss\tdec\thex\n";
constexpr const char *kTableHeading = "\tSection\t\tSize\t  Physical Address    Virtual Address\n\n";
constexpr int kMajor = 3, kMinor = 0;

// Radix-indexed formats: 0 hexadecimal, 1 decimal, 2 octal.
constexpr const char *kTotalFormat[3] = {"%" PRIx64 "\t", "%" PRIu64 "\t", "%" PRIo64 "\t"};
constexpr const char *kCellFormat[3] = {"%8" PRIx32 " ", "%8" PRIu32 " ", "%8" PRIo32 " "};

// The names of the section table, in listing order.  ".conflic" is the
// eight characters the section-header view keeps of ".conflict".
constexpr const char *kNames[] = {
    ".text",   ".init",    ".rdata",   ".data",    ".lit8",   ".lit4",   ".sdata", ".sbss",
    ".bss",    ".ucode",   ".dynamic", ".dynstr",  ".reginfo", ".conflic", ".liblist", ".msym",
    ".rel.dyn", ".dynsym", ".got",     ".hash",    ".pdata",  ".xdata",
};
constexpr int kNameCount = int(sizeof kNames / sizeof kNames[0]);
static_assert(kNameCount == 22);

const char *progname = "size";
int f5 = 1;       // 1 section table, 0 one line
int numbase = 1;  // 0 hexadecimal, 1 decimal, 2 octal
// Matters in one-line mode only, where it appends the object's name to its line. main sets it when
// more than one file is named, process sets it for an archive, and nothing clears it again.
int bsd_print_name = 0;
int errorcount = 0;

// Eight is the size of the field, so a name that fills it and has no terminating NUL is compared
// without reading past its end.
bool same_name(const char (&s_name)[8], const char *name) { return std::strncmp(s_name, name, 8) == 0; }

void dosize(LDFILE *h, const char *name) {
  scnhdr slot[kNameCount] = {};
  uint64_t total = 0;
  unsigned nscns = HEADER(h).f_nscns;
  // ldshread numbers sections from 1, so the loop includes nscns itself.
  for (unsigned i = 1; i <= nscns; i++) {
    scnhdr sh;
    if (ldshread(h, i, &sh) != LD_SUCCESS) {
      std::fprintf(stderr, kNoSectionHeader, progname, name);
      errorcount++;
      return;
    }
    // A section whose name is not in kNames gets no row but still counts in the total. If two
    // sections share a name, the later header takes the slot.
    for (int k = 0; k < kNameCount; k++) {
      if (same_name(sh.s_name, kNames[k])) {
        slot[k] = sh;
        break;
      }
    }
    total += uint32_t(sh.s_size);
  }

  if (f5) {
    std::printf("\nSize of %s:", name);
    std::printf(kTotalFormat[numbase], total);
    std::printf("\n\n");
    std::printf("%s", kTableHeading);
    for (int k = 0; k < kNameCount; k++) {
      const scnhdr &s = slot[k];
      // A zero size means either a slot that was never filled or an empty section; neither is
      // listed.
      if (s.s_size == 0) continue;
      // The precision of 8 keeps printf inside s_name, which need not end in a NUL.
      std::printf("%15.8s    ", s.s_name);
      std::printf(kCellFormat[numbase], uint32_t(s.s_size));
      std::printf("        ");
      std::printf(kCellFormat[numbase], uint32_t(s.s_paddr));
      std::printf("          ");
      std::printf(kCellFormat[numbase], uint32_t(s.s_vaddr));
      std::printf("\n");
    }
    return;
  }

  aouthdr ah;
  if (ldohread(h, &ah) != LD_SUCCESS) {
    std::fprintf(stderr, kNoOptionalHeader, progname, name);
    errorcount++;
    return;
  }
  // The optional header comes in the file's order; one of the other order
  // is turned around here, or its sizes would print byte-reversed.
  if (LDSWAP(h)) {
    unsigned char img[aouthdr::kSize];
    ah.write(img, plat::kBigCodec);
    swap_aouthdr(img);
    ah.read(img, plat::kBigCodec);
  }
  uint32_t t = uint32_t(ah.tsize), d = uint32_t(ah.dsize), b = uint32_t(ah.bsize);
  std::printf(kTotalFormat[numbase], uint64_t(t));
  std::printf(kTotalFormat[numbase], uint64_t(d));
  std::printf(kTotalFormat[numbase], uint64_t(b));
  // Added in 64 bits so that three 32-bit sizes cannot wrap. These last two columns ignore
  // numbase: sizes 4096, 256 and 16 under -x print as 1000, 100 and 10, then 4368 and 1110.
  uint64_t sum = uint64_t(t) + d + b;
  std::printf("%" PRIu64 "\t%" PRIx64, sum, sum);
  if (bsd_print_name) std::printf("\t%s\n", name);
  else std::printf("\n");
}

void process(const char *file) {
  LDFILE *h = ldopen(file, nullptr);
  if (!h) {
    std::fflush(stdout);
    std::fprintf(stderr, kCannotOpen, progname, file);
    errorcount++;
    return;
  }
  if (TYPE(h) != ARTYPE) {
    dosize(h, file);
    ldaclose(h);
    return;
  }
  bsd_print_name = 1;
  LDFILE *m = ldaopen(file, h);
  ldaclose(h);
  if (!m) {
    std::fflush(stdout);
    std::fprintf(stderr, kCannotLdaopen, progname, file);
    errorcount++;
    return;
  }
  // ldclose returns 0 when it has moved m on to the next member instead of closing it, so the body
  // runs once per member. A member whose header cannot be read is passed over silently.
  do {
    ARCHDR ah;
    if (ldahread(m, &ah) == LD_SUCCESS) {
      std::string name = file;
      name += f5 ? "[" : ":";
      // ar_name may fill its field without a NUL, hence the bounded length. Member foo.o of libx.a
      // is shown as libx.a[foo.o] in the table and as libx.a:foo.o on one line.
      name.append(ah.ar_name, strnlen(ah.ar_name, 14));
      if (f5) name += "]";
      dosize(m, name.c_str());
    }
  } while (ldclose(m) == 0);
}

}  // namespace

int main(int argc, char **argv) {
  progname = argv[0];
  st_setmsgname(progname);
  int i = 1;
  // Flags may be joined, as in -Bx, and the last of two conflicting ones wins. The first argument
  // without a leading dash ends them; a later -x is taken as a file name.
  for (; i < argc && argv[i][0] == '-'; i++) {
    for (const char *p = argv[i] + 1; *p; p++) {
      switch (*p) {
        case 'A': f5 = 1; break;
        case 'B': f5 = 0; break;
        case 'd': numbase = 1; break;
        case 'o': numbase = 2; break;
        case 'x': numbase = 0; break;
        case 'V':
          std::fflush(stdout);
          std::fprintf(stderr, kVersion, progname, kMajor, kMinor);
          break;
        default:
          std::fflush(stdout);
          std::fprintf(stderr, kUnknownFlag, progname, *p);
          break;
      }
    }
  }
  if (!f5) std::printf("%s", kHeading);
  if (argc - i > 1) bsd_print_name = 1;
  if (i >= argc) process(kDefaultFile);
  for (; i < argc; i++) process(argv[i]);
  rt::exit(errorcount > 0 ? 1 : 0);
}
