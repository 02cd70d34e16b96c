// hasket: turns feedback files into procedure reorder lists, one per file,
// heaviest procedures (most cycles per instruction) first.
#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "feedback_format.h"
#include "platform/endian.h"
#include "profutil.h"

namespace {

FILE *in = nullptr;

[[noreturn]] void stop(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void stop(const char *fmt, ...) {
  std::fflush(stdout);
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(stderr, fmt, ap);
  va_end(ap);
  std::exit(1);
}

[[noreturn]] void fr_error(const char *what) {
  std::fflush(stdout);
  if (std::feof(in)) std::fprintf(stderr, "%s :unexpected end of feedback file\n", what);
  else std::perror(what);
  std::exit(1);
}

void read_exact(void *buf, size_t n, const char *what) {
  if (std::fread(buf, 1, n, in) != n) fr_error(what);
}

uint32_t read_word(const char *what) {
  unsigned char b[4];
  read_exact(b, 4, what);
  return plat::ub32(b);
}

// The text and its NULs, with one more NUL so that a text whose only NUL
// is the one turned into a blank still ends.  A text with no NUL in its
// padded bytes is damaged: its end could not be told.
char *read_padded_string() {
  uint32_t len = read_word("Reading length of padded string");
  if (len >= 1024) stop("Length of padded string is unreasonably large (%d)\n", int32_t(len));
  const size_t size = size_t(fbfile::padded_size(len));
  char *s = static_cast<char *>(profutil::check_alloc(size + 1, "procedure name"));
  read_exact(s, size, "Padded string");
  if (!std::memchr(s, 0, size)) stop("Padded string is not terminated\n");
  s[size] = 0;
  return s;
}

struct Callee {
  uint32_t name;
  uint64_t density;
  uint32_t instructions;
};

void interpret() {
  unsigned char h[fbfile::kHeaderSize];
  read_exact(h, sizeof h, "File header");
  const uint32_t stamp = plat::ub32(h);
  if (stamp != fbfile::kStamp) stop("Bad magic number %x\n", stamp);
  const int32_t major = int32_t(plat::ub32(h + fbfile::kOffMajor)), minor = int32_t(plat::ub32(h + fbfile::kOffMinor));
  if (major < 1 || (major == 1 && minor < 30)) stop("I can't read feedback file versions prior to 1.30\n");
  const uint32_t announced = plat::ub32(h + fbfile::kOffEntries);
  for (uint32_t k = plat::ub32(h + fbfile::kOffArgs); k > 0; --k) std::free(read_padded_string());
  // Grown as the strings arrive: the header's counts are not trusted for
  // the size of an allocation.
  std::vector<char *> names;
  for (uint32_t k = plat::ub32(h + fbfile::kOffNames); k > 0; --k) {
    char *s = read_padded_string();
    s[std::strlen(s)] = ' ';  // the first NUL lies inside the padded bytes
    names.push_back(s);
  }
  std::vector<Callee> callees;
  // 64 bits: densities of long-running procedures times 10000 pass 32 bits.
  uint64_t total = 0;
  for (;;) {
    unsigned char t[4];
    size_t got = std::fread(t, 1, 4, in);
    if (got == 0 && std::feof(in)) break;
    if (got != 4) fr_error("Magic number for an entry");
    const uint32_t tag = plat::ub32(t);
    if (tag == fbfile::kProcTag) {
      if (callees.size() >= announced) stop("Unexpectedly many callees\n");
      unsigned char w[4 * fbfile::kProcWords];
      read_exact(w, sizeof w, "Callee information");
      Callee c;
      c.name = plat::ub32(w + 4 * fbfile::kPIndex);
      if (c.name >= names.size())
        stop("Callee name index %u is beyond the %zu procedure names\n", c.name, names.size());
      c.instructions = plat::ub32(w + 4 * fbfile::kPInstructions);
      const double cycles = double(plat::ub32(w + 4 * fbfile::kPCyclesHi)) * 4294967296.0 +
                            double(plat::ub32(w + 4 * fbfile::kPCyclesLo));
      // No instructions: no density, rather than a division by zero.
      c.density = c.instructions ? uint64_t((cycles + c.instructions - 1) / c.instructions) : 0;
      total += c.density;
      callees.push_back(c);
    } else if (tag == fbfile::kCallTag) {
      unsigned char w[4 * fbfile::kCallWords];
      read_exact(w, sizeof w, "Caller information");
    } else if (tag == fbfile::kBlockTag) {
      unsigned char w[4 * fbfile::kBlockWords];
      read_exact(w, sizeof w, "Basic block information");
    } else {
      stop("Expected magic number for caller or callee entry, not %x\n", tag);
    }
  }
  if (callees.size() < announced) stop("Unexpectedly few callees\n");
  std::stable_sort(callees.begin(), callees.end(),
                   [](const Callee &a, const Callee &b) { return a.density < b.density; });
  for (size_t k = callees.size(); k-- > 0;) {
    const Callee &c = callees[k];
    const uint64_t weight = total ? uint64_t((unsigned __int128)c.density * 10000 / total) : 0;
    std::printf("%s %d\n", names[c.name], int(weight));
  }
  for (char *s : names) std::free(s);
}

}  // namespace

int main(int argc, char **argv) {
  int files = 0;
  for (int k = 1; k < argc; ++k) {
    const char *a = argv[k];
    if (a[0] == '-') {
      if (a[1] == 'O' || a[1] == 'g' || a[1] == 'v' || a[1] == 'w') continue;
      stop("Unrecognized option: %s\n", a);
    }
    in = std::fopen(a, "rb");
    if (!in) {
      std::fflush(stdout);
      std::perror(a);
      return 1;
    }
    if (files++) std::printf("$phase\n");
    interpret();
    if (std::fclose(in) != 0) {
      std::fflush(stdout);
      std::perror(a);
      return 1;
    }
  }
  if (!files) {
    std::fprintf(stderr, "Usage: To convert files produced by 'vornic -feedback feedback_file ...' into\n");
    std::fprintf(stderr, "reorder_files for use with 'tessary', say:\n");
    std::fprintf(stderr, "  %s feedback_file(s) > reorder_file\n", argv[0]);
    return 1;
  }
  return 0;
}
