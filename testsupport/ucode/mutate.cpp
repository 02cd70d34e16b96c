// mutate: writes damaged copies of a binary ucode file, for the test that
// palvin never crashes on malformed input.  Test-only.
//
//   mutate input.F OUTDIR COUNT SEED
//
// Writes OUTDIR/m0.F ... OUTDIR/m<COUNT-1>.F.  Each copy is the input with
// one kind of damage, chosen in turn: cut short at some length, a few bytes
// changed, a 32-bit word set to a value that tends to break readers (0, -1,
// the extremes, small counts and sizes), or a run of words removed or
// repeated.  The same seed gives the same copies.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

uint32_t state;

uint32_t next() {
  state = state * 1103515245u + 12345u;
  return state >> 8;
}

uint32_t below(uint32_t n) { return n == 0 ? 0 : next() % n; }

std::vector<unsigned char> read_all(const char *path) {
  std::vector<unsigned char> data;
  FILE *f = std::fopen(path, "rb");
  if (f == nullptr) {
    std::fprintf(stderr, "mutate: cannot open %s\n", path);
    std::exit(1);
  }
  unsigned char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
  std::fclose(f);
  return data;
}

void put_word(std::vector<unsigned char> &d, std::size_t at, uint32_t v) {
  for (int i = 0; i < 4 && at + i < d.size(); ++i) d[at + i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

std::vector<unsigned char> damage(const std::vector<unsigned char> &in, unsigned kind) {
  std::vector<unsigned char> d = in;
  std::size_t words = d.size() / 4;
  switch (kind % 4) {
    case 0:  // cut short
      d.resize(below(static_cast<uint32_t>(d.size())));
      break;
    case 1: {  // a few bytes changed
      unsigned n = 1 + below(4);
      for (unsigned i = 0; i < n && !d.empty(); ++i) d[below(static_cast<uint32_t>(d.size()))] ^= 1 + below(255);
      break;
    }
    case 2: {  // a word set to an awkward value
      static const uint32_t values[] = {0,   0xffffffffu, 0x7fffffffu, 0x80000000u, 1,   2,    3,   4,
                                        8,   16,          64,          140,         141, 255,  256, 1024,
                                        1025, 15000,      15001,       65535,       0x8000, 0xfffffff0u};
      // Drawn one after the other: the order of a call's arguments is the
      // compiler's choice, and the copies must not depend on it.
      if (words) {
        const uint32_t value = values[below(sizeof values / sizeof *values)];
        put_word(d, 4 * below(static_cast<uint32_t>(words)), value);
      }
      break;
    }
    default: {  // words removed or repeated
      if (words < 2) break;
      std::size_t at = 4 * below(static_cast<uint32_t>(words));
      std::size_t len = 4 * (1 + below(8));
      if (at + len > d.size()) len = d.size() - at;
      if (below(2)) {
        d.erase(d.begin() + static_cast<std::ptrdiff_t>(at), d.begin() + static_cast<std::ptrdiff_t>(at + len));
      } else {
        std::vector<unsigned char> run(d.begin() + static_cast<std::ptrdiff_t>(at),
                                       d.begin() + static_cast<std::ptrdiff_t>(at + len));
        d.insert(d.begin() + static_cast<std::ptrdiff_t>(at), run.begin(), run.end());
      }
      break;
    }
  }
  return d;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: mutate input.F OUTDIR COUNT SEED\n");
    return 2;
  }
  std::vector<unsigned char> in = read_all(argv[1]);
  std::string dir = argv[2];
  long count = std::strtol(argv[3], nullptr, 10);
  state = static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 10));
  for (long k = 0; k < count; ++k) {
    std::vector<unsigned char> d = damage(in, static_cast<unsigned>(k));
    std::string path = dir + "/m" + std::to_string(k) + ".F";
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || (!d.empty() && std::fwrite(d.data(), 1, d.size(), f) != d.size()) || std::fclose(f) != 0) {
      std::fprintf(stderr, "mutate: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
