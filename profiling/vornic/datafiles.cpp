// vornic's data files: kinds by first word, the checks in their order, the
// combinations, the sizes, and the merge and feedback outputs.
#include "datafiles.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "platform/endian.h"

namespace vornic {

namespace {

// Turns the list of named data files into a set of open, checked streams. All inputs are opened
// first, then each is sorted by its leading word and tested against the executable and the files
// before it; tests that need the whole list wait until that loop ends. Outputs are created last,
// so a rejected input never truncates an existing merge or feedback file. Failures leave through
// the two stop helpers, so code after a check can rely on it.
constexpr uint32_t kAddrsMagic = 0x0F0E0010, kCountsMagic = 0x0F0E0011, kPerInstMagic = 0x0F0E0012;

[[noreturn]] void stop(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void stop(const char *fmt, ...) {
  std::fflush(stdout);
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(stderr, fmt, ap);
  va_end(ap);
  std::exit(1);
}

[[noreturn]] void sys_stop(const std::string &name) {
  std::fflush(stdout);
  std::perror(name.c_str());
  std::exit(1);
}

// Moves the stream's position and counts a short read as failure, so callers seek again before
// handing the stream on.
bool read_at(FILE *f, long off, void *buf, size_t n) {
  return std::fseek(f, off, SEEK_SET) == 0 && std::fread(buf, 1, n, f) == n;
}

}  // namespace

// Changes the options too: -zalto is switched on when no sample file was given.
Files open_files(Options &o, uint32_t range_size, uint32_t text_hash, uint32_t text_size) {
  Files fs;
  std::vector<FILE *> streams;
  for (const std::string &n : o.data_files) {
    FILE *f = std::fopen(n.c_str(), "rb");
    if (!f) sys_stop(n);
    streams.push_back(f);
  }
  struct stat exe;
  if (stat(o.executable.c_str(), &exe) != 0) sys_stop(o.executable);

  bool any_bb = false;  // an address, count or per-instruction file so far
  for (size_t k = 0; k < streams.size(); ++k) {
    const std::string &name = o.data_files[k];
    FILE *f = streams[k];
    struct stat st;
    if (fstat(fileno(f), &st) != 0) sys_stop(name);
    if (st.st_mtime < exe.st_mtime)
      std::fprintf(stderr, "Warning: Profile data file '%s' predates executable '%s'\n", name.c_str(),
                   o.executable.c_str());
    // Eight bytes are needed for the two words read next.
    if (st.st_size <= 7) stop("'%s' is too short to be a profile\n", name.c_str());
    unsigned char head[8];
    if (!read_at(f, 0, head, 8)) sys_stop(name);
    uint32_t be = plat::ub32(head), le = plat::ul32(head);
    // A count file has the byte order of the program that wrote it.
    int order = plat::kBig;
    uint32_t magic = be;
    // Only count and per-instruction files may be little-endian. Bytes 11 00 0E 0F read as
    // 0x11000E0F big-endian but 0x0F0E0011 little-endian, so that file is a count file with order
    // kLittle. A byte-swapped address file is not recognised and falls through to the sample
    // checks.
    if (be != kAddrsMagic && be != kCountsMagic && be != kPerInstMagic && (le == kCountsMagic || le == kPerInstMagic))
      magic = le, order = plat::kLittle;
    // Catches block data named after a sample file; any_bb catches the opposite order. The hash is
    // read in the file's own byte order, so order must be settled first.
    auto hash_check = [&](const char *kind) {
      if (!fs.samples.empty()) stop("Cannot use %s file '%s' with mon.out files\n", kind, name.c_str());
      if (plat::rd32(order, head + 4) != text_hash)
        stop("%s file '%s' does not match executable '%s'\n (Maybe it's the zaltofied executable? You should "
             "specify the original.)\n",
             kind, name.c_str(), o.executable.c_str());
    };
    if (magic == kAddrsMagic) {
      if (fs.addrs) stop("Duplicate bbaddrs file %s\n", name.c_str());
      hash_check("bbaddrs");
      // Two header words plus at least the terminator.
      if (st.st_size < 12) stop("'%s' is too small to be a bbaddrs file\n", name.c_str());
      unsigned char last[4];
      if (!read_at(f, long(st.st_size) - 4, last, 4)) sys_stop(name);
      // The terminator is the text length in 4-byte words: 1024 matches a text_size of 4096. The
      // product is 64-bit because 0x40000001 * 4 would wrap to 4 and could match a tiny text.
      if (uint64_t(plat::ub32(last)) * 4 != text_size)
        stop("bbaddrs file '%s' does not match length of executable '%s'\n", name.c_str(), o.executable.c_str());
      std::fseek(f, 8, SEEK_SET);
      fs.addrs = f;
      fs.addrs_size = long(st.st_size);
      any_bb = true;
    } else if (magic == kPerInstMagic) {
      hash_check("per-instruction-counts");
      std::fseek(f, 8, SEEK_SET);
      fs.percounts.push_back({f, name, order});
      any_bb = true;
    } else if (magic == kCountsMagic) {
      hash_check("bbcounts");
      std::fseek(f, 8, SEEK_SET);
      fs.counts.push_back({f, name, order});
      any_bb = true;
    } else {
      if (o.word[kZalto]) stop("Cannot use mon.out file '%s' with -zalto\n", name.c_str());
      // The sample-file checks.
      unsigned char h[20];
      if (std::fseek(f, 0, SEEK_SET) != 0) sys_stop(name);
      size_t got = std::fread(h, 1, 20, f);
      if (got != 20) {
        if (std::ferror(f)) sys_stop(name);
        stop("File '%s' has bad header or is too short to contain profile data\n", name.c_str());
      }
      uint32_t hm = plat::ub32(h), lo = plat::ub32(h + 4), hi = plat::ub32(h + 8);
      uint32_t sample_bytes = plat::ub32(h + 12), count_bytes = plat::ub32(h + 16);
      // The low three bits are the DataKind flags, so they are masked out of the comparison.
      if ((hm & ~7u) != 0x0F0E0000u) stop("Profile data file '%s' does not have a valid header\n", name.c_str());
      if (uint64_t(st.st_size) != 20ull + sample_bytes + count_bytes)
        stop("Size of mon.out file '%s' disagrees with its header\n", name.c_str());
      // Only the first sample file is compared with the executable; later ones must repeat its
      // 20-byte header exactly, which carries the result over to them.
      if (fs.samples.empty()) {
        std::memcpy(fs.first_header, h, 20);
        if (range_size == 0)
          stop("Symbol 'eprol' or 'etext' missing from text (you must either compile program\nwith '-p' and use "
               "'vornic', or process it with 'zalto' and use 'vornic -zalto')\n");
        uint32_t kind = hm & 7;
        bool ok = true;
        // Count data takes half the text range: a range of 4096 needs count_bytes of 2048. Samples
        // instead require the header's address span to equal the range.
        if ((kind & 6) && uint64_t(range_size) != 2ull * count_bytes) ok = false;
        if ((kind & 1) && range_size != hi - lo) ok = false;
        if (!ok)
          stop("executable '%s' conflicts with header of mon.out file '%s'\n", o.executable.c_str(), name.c_str());
        // Text bytes covered by each byte of sample data: a span of 4096 over 2048 bytes gives
        // 2.0. The fallback avoids dividing by zero.
        fs.text_per_cell = sample_bytes ? double(hi - lo) / double(sample_bytes) : 1.0;
      } else if (std::memcmp(h, fs.first_header, 20) != 0) {
        stop("Header of file '%s' disagrees with that of previous mon.out file\n", name.c_str());
      }
      if (any_bb) stop("Cannot use mon.out file '%s' with -zalto, bbaddrs, or bbcounts files\n", name.c_str());
      fs.samples.push_back(f);
      fs.sample_names.push_back(name);
    }
  }

  // Which data the run has.
  if (fs.samples.empty() || o.word[kZalto]) {
    bool assumed = !o.word[kZalto];
    o.word[kZalto] = 1;
    if (!fs.addrs) stop(assumed ? "Assuming -zalto, but bbaddrs file is missing\n" : "bbaddrs file is missing\n");
    if (fs.counts.empty() && fs.percounts.empty())
      stop(assumed ? "Assuming -zalto, but bbcounts file is missing\n" : "bbcounts file is missing\n");
  }
  // Done after the loop because the address file may be named last. Both have 8 header bytes, but
  // only addresses have a terminator: 10 entries make 48 bytes against 52.
  for (const CountStream &c : fs.counts) {
    struct stat st;
    if (fstat(fileno(c.f), &st) != 0) sys_stop(c.name);
    if (long(st.st_size) + 4 != fs.addrs_size) stop("%s file size does not match bbaddrs file size\n", "bbcounts");
  }

  if (o.set[kFeedback]) {
    fs.feedback = std::fopen(o.text[kFeedback].c_str(), "wb");
    if (!fs.feedback) sys_stop(o.text[kFeedback]);
  }
  if (fs.addrs) {
    fs.kinds = kKindInvocations | kKindBlockCounts;
    if (o.set[kMerge]) {
      fs.merge1 = std::fopen(o.text[kMerge].c_str(), "wb");
      if (!fs.merge1) sys_stop(o.text[kMerge]);
      unsigned char h[8];
      plat::pb32(h, kCountsMagic);
      plat::pb32(h + 4, text_hash);
      if (std::fwrite(h, 1, 8, fs.merge1) != 8) sys_stop(o.text[kMerge]);
    }
  } else {
    fs.kinds = int(plat::ub32(fs.first_header) & 7);
    uint32_t sample_bytes = plat::ub32(fs.first_header + 12), count_bytes = plat::ub32(fs.first_header + 16);
    if (o.set[kMerge]) {
      fs.merge1 = std::fopen(o.text[kMerge].c_str(), "wb");
      if (!fs.merge1) sys_stop(o.text[kMerge]);
      // A second stream gives the same file an independent position. Opening with "wb" truncates,
      // so this must come before the header is written.
      fs.merge2 = std::fopen(o.text[kMerge].c_str(), "wb");
      if (!fs.merge2) sys_stop(o.text[kMerge]);
      std::fwrite(fs.first_header, 1, 20, fs.merge1);
      static const unsigned char zeros[4096] = {};
      // Fills both areas to full length in blocks: 10000 bytes go out as 4096, 4096 and 1808.
      for (uint64_t left = uint64_t(sample_bytes) + count_bytes; left;) {
        size_t k = size_t(left < sizeof zeros ? left : sizeof zeros);
        if (std::fwrite(zeros, 1, k, fs.merge1) != k) sys_stop(o.text[kMerge]);
        left -= k;
      }
      // Leaves merge1 at the first byte after the header, with the zeros already in the file.
      std::fflush(fs.merge1);
      std::fseek(fs.merge1, 20, SEEK_SET);
    }
    // Count streams of sample files: the sample stream itself when there
    // are no samples, else a second stream on the same file.
    if (fs.kinds & (kKindInvocations | kKindBlockCounts)) {
      for (size_t k = 0; k < fs.samples.size(); ++k) {
        FILE *c = fs.samples[k];
        // Samples and counts in one file need separate read positions. Without samples, the same
        // handle sits in both lists and must not be closed twice.
        if (fs.kinds & kKindSamples) {
          c = std::fopen(fs.sample_names[k].c_str(), "rb");
          if (!c) sys_stop(fs.sample_names[k]);
        }
        fs.counts.push_back({c, fs.sample_names[k], plat::kBig});
      }
    }
  }
  return fs;
}

}  // namespace vornic
