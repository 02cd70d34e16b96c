// zalto's spine: messages, the command line, the entry-point and skip-range
// files, the main sequence, the entry-point patches and the basic-block
// address file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/endian.h"
#include "zalto.h"

namespace zalto {

// Runs the instrumentation from command line to finished files, with zalto_main() setting the
// order. The options, the input, the address lists, the map and the chosen registers are globals
// that the steps fill and read, so the later steps rely on the earlier ones having run. Output is
// written under temporary names kept on a list; a fatal ending removes what is on it, and
// write_addrs() takes its name off after the rename. After the passes, poxie() patches listed
// entry points and write_addrs() stores the block table.
Options opt;
// Sorted by start, ends inclusive, with a closing range of all ones that stops pass1()'s cursor;
// empty when no skipaddrs file was given.
std::vector<Range> skipaddrs;
std::vector<uint32_t> entrypts;
Input in;
// Indexed by text word: map holds new word addresses, and the two bit sets mark block starts and
// skipped words. skip_bits stays empty when there are no ranges.
std::vector<uint32_t> map, label_bits, skip_bits;
uint32_t text_hash = 0;
int tempreg1 = 31, tempreg2 = 0, tempreg3 = 0;
uint32_t takencounts0 = 0;

// ------------------------------------------------------------ messages ----
namespace {

std::vector<std::string> g_temporaries;

void remove_temporaries() {
  for (const std::string &p : g_temporaries) unlink(p.c_str());
  g_temporaries.clear();
}

void vmessage(const char *prefix, const char *fmt, va_list ap) {
  std::fflush(stdout);
  std::fputs(prefix, stderr);
  std::vfprintf(stderr, fmt, ap);
  std::fputs(".\n", stderr);
}

[[noreturn]] void die() {
  remove_temporaries();
  std::fflush(nullptr);
  std::exit(1);
}

}  // namespace

void add_temporary(const std::string &path) { g_temporaries.push_back(path); }
void drop_temporary(const std::string &path) {
  g_temporaries.erase(std::remove(g_temporaries.begin(), g_temporaries.end(), path), g_temporaries.end());
}

void warn(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vmessage("zalto: Warning: ", fmt, ap);
  va_end(ap);
}

// Returns to the caller; the command-line parser can note the failure and go on, so that several
// mistakes show in one run.
void error(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vmessage("zalto: Error: ", fmt, ap);
  va_end(ap);
}

void fatal(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vmessage("zalto: ", fmt, ap);
  va_end(ap);
  die();
}

// An err of -1 stands for a file that ended early. The system's text is copied into prefix before
// printing, because strerror() may reuse its buffer. An err of 2 while opening x gives "zalto: No
// such file or directory, opening x."
void sysfatal(int err, const char *fmt, ...) {
  char prefix[128];
  // glibc answers every number with some text; a number it does not know
  // comes back as "Unknown error N", which takes the numeric form here.
  const char *text = err > 0 ? strerror(err) : nullptr;
  if (err == -1)
    std::snprintf(prefix, sizeof prefix, "zalto: unexpected end of file, ");
  else if (text && std::strncmp(text, "Unknown error", 13) != 0)
    std::snprintf(prefix, sizeof prefix, "zalto: %s, ", text);
  else
    std::snprintf(prefix, sizeof prefix, "zalto: error code %d, ", err);
  va_list ap;
  va_start(ap, fmt);
  vmessage(prefix, fmt, ap);
  va_end(ap);
  die();
}

void internal(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vmessage("zalto: Internal error: ", fmt, ap);
  va_end(ap);
}

std::string make_temporary(const std::string &final, int mode) {
  // The name is the final one plus a suffix, so both lie in one directory and the later rename
  // stays on one file system.
  std::string t = final + ".XXXXXX";
  int fd = mkstemp(t.data());
  if (fd < 0) return std::string();
  // umask() reports the mask only while setting it, so it is set to 0 and put back. mkstemp()
  // creates the file for its owner alone; with a mask of 022, mode 0666 becomes 0644 here.
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, mode_t(mode) & ~mask);
  close(fd);
  add_temporary(t);
  return t;
}

// --------------------------------------------------------- the options ----
namespace {

enum Kind { kSwitch, kIsa, kHexNum, kDecNum, kFile, kAddr };

struct OptionRow {
  const char *name;
  Kind kind;
  bool has_no;  // has a -no form
  int *flag;    // switches
  int which;    // value options: which value
};

enum Which {
  kNone, kWritetrap, kSample, kTraceFd, kIn, kOut, kEntrypts, kDataTable, kSkip, kAddrs, kCounts,
  kItraceDtrace
};

const OptionRow kOptions[] = {
    {"quiet", kSwitch, true, &opt.quiet, kNone},
    {"verbose", kSwitch, true, &opt.verbose, kNone},
    {"bsdsigtramp", kSwitch, true, &opt.bsdsigtramp, kNone},
    {"rld", kSwitch, true, &opt.rld, kNone},
    {"mips1", kIsa, true, nullptr, 0},
    {"mips2", kIsa, true, nullptr, 1},
    {"textdata", kSwitch, true, &opt.textdata, kNone},
    {"stackcheck", kSwitch, true, &opt.stackcheck, kNone},
    {"aligncheck", kSwitch, true, &opt.aligncheck, kNone},
    {"kernel", kSwitch, true, &opt.kernel, kNone},
    {"includelibs", kSwitch, true, &opt.include_libs, kNone},
    {"bbclock", kSwitch, true, &opt.dobbclock, kNone},
    {"datawatch", kSwitch, true, &opt.datawatch, kNone},
    {"branchcounts", kSwitch, true, &opt.branchcounts, kNone},
    {"idtrace", kSwitch, true, nullptr, kItraceDtrace},
    {"itrace", kSwitch, true, &opt.itrace, kNone},
    {"dtrace", kSwitch, true, &opt.dtrace, kNone},
    {"oldtrace", kSwitch, true, &opt.old_trace, kNone},
    {"debugtrace", kSwitch, true, &opt.debug_trace, kNone},
    {"writetrap", kHexNum, true, nullptr, kWritetrap},
    {"idtrace_sample", kDecNum, true, nullptr, kSample},
    {"idtrace_file", kDecNum, false, nullptr, kTraceFd},
    {"i", kFile, false, nullptr, kIn},
    {"o", kFile, false, nullptr, kOut},
    {"entrypts", kFile, false, nullptr, kEntrypts},
    {"data_table", kAddr, false, nullptr, kDataTable},
    {"skipaddrs", kFile, false, nullptr, kSkip},
    {"bbaddrs", kFile, false, nullptr, kAddrs},
    {"bbcounts", kFile, false, nullptr, kCounts},
};

const char kUsage[] =
    "zalto: Usage is: zalto infile [-o outfile] options...\n       options are:\n\t-[no]quiet\n"
    "\t-[no]branchcounts\n\t-[no]idtrace\n\t-[no]itrace\n\t-[no]dtrace\n\t-idtrace_file <number>\n"
    "\t-bbaddrs name\n\t-bbcounts name\n\t-mips1\n\t-mips2\n\t-includelibs\n";

uint32_t hex_value(const char *s) {
  uint32_t v = 0;
  for (; *s; ++s) {
    char c = *s;
    if (c >= '0' && c <= '9') v = v * 16 + uint32_t(c - '0');
    else if (c >= 'a' && c <= 'f') v = v * 16 + uint32_t(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') v = v * 16 + uint32_t(c - 'A' + 10);
    else error("illegal digit in hex argument");
  }
  return v;
}

// Stops at the first character that is no digit, without a complaint: 12abc gives 12.
uint32_t dec_value(const char *s) {
  uint32_t v = 0;
  for (; *s >= '0' && *s <= '9'; ++s) v = v * 10 + uint32_t(*s - '0');
  return v;
}

// One file-name option: the later value wins, an earlier one is reported.
void set_name(std::string &slot, const char *what, const char *flag, const char *value, bool &failed) {
  if (!slot.empty()) {
    error("%s specified more than once: -%s %s", what, flag, value);
    failed = true;
  }
  slot = value;
}

// Mistakes are noted and parsing goes on, except that a missing value ends the loop. A noted
// mistake then prints the usage and exits, at a point where no temporary file exists yet.
// Otherwise the default names are filled in.
void parse_command_line(int argc, char **argv) {
  bool failed = false;
  for (int a = 1; a < argc; ++a) {
    const char *arg = argv[a];
    if (arg[0] != '-') {
      if (!opt.infile.empty()) {
        error("extraneous argument: %s", arg);
        failed = true;
      } else {
        opt.infile = arg;
      }
      continue;
    }
    const char *word = arg + 1;
    // A leading "no" is taken off first, so -notextdata looks up textdata. Rows without a -no form
    // do not match that way: -noi is unrecognized.
    bool no = std::strncmp(word, "no", 2) == 0;
    const char *name = no ? word + 2 : word;
    const OptionRow *row = nullptr;
    for (const OptionRow &r : kOptions)
      if (std::strcmp(r.name, name) == 0 && (!no || r.has_no)) {
        row = &r;
        break;
      }
    // A word that starts with "no" and names nothing may still be an
    // option of its own name (none exists today, but the rule is general).
    if (!row && no)
      for (const OptionRow &r : kOptions)
        if (std::strcmp(r.name, word) == 0) {
          row = &r;
          no = false;
          break;
        }
    if (!row) {
      error("unrecognized option: %s", arg);
      failed = true;
      continue;
    }
    switch (row->kind) {
      case kSwitch:
        if (row->which == kItraceDtrace) opt.itrace = opt.dtrace = no ? 0 : 1;
        else *row->flag = no ? 0 : 1;
        continue;
      case kIsa:
        opt.target_isa = row->which;
        continue;
      default:
        break;
    }
    if (no) {  // -nowritetrap, -noidtrace_sample
      if (row->which == kWritetrap) opt.writetrap = 0;
      else if (row->which == kSample) opt.idtrace_sample_interval = 0;
      continue;
    }
    const char *value = a + 1 < argc ? argv[a + 1] : nullptr;
    if (row->kind == kFile) {
      if (!value) {
        error("filename required after -%s", row->name);
        failed = true;
        break;
      }
      ++a;
      switch (row->which) {
        case kIn: set_name(opt.infile, "infile", "i", value, failed); break;
        case kOut: set_name(opt.outfile, "outfile", "o", value, failed); break;
        case kEntrypts: set_name(opt.entrypts_name, "entrypts filename", "entrypts", value, failed); break;
        case kSkip: set_name(opt.skipaddrs_name, "skipaddrs filename", "skipaddrs", value, failed); break;
        case kAddrs: set_name(opt.bbaddrs_name, "bbaddrs filename", "bbaddrs", value, failed); break;
        case kCounts: set_name(opt.bbcounts_name, "bbcounts filename", "bbcounts", value, failed); break;
        default: break;
      }
      continue;
    }
    // The value must begin with a decimal digit, so a hexadecimal address such as a0000 has to be
    // written 0a0000.
    if (!value || !(value[0] >= '0' && value[0] <= '9')) {
      if (row->kind == kAddr) error("address required after -%s", row->name);
      else error("number required after -%s", row->name);
      failed = true;
      break;
    }
    ++a;
    switch (row->which) {
      case kWritetrap: opt.writetrap = hex_value(value); break;
      case kSample: {
        // Every N-th buffer; N of 0 or 1 samples nothing away.
        uint32_t n = dec_value(value);
        opt.idtrace_sample_interval = n > 1 ? n - 1 : 0;
        break;
      }
      case kTraceFd: opt.idtrace_fd = dec_value(value); break;
      case kDataTable:
        if (opt.have_data_table) {
          error("data_table address specified more than once: -data_table %s", value);
          failed = true;
        }
        opt.have_data_table = true;
        opt.data_table = hex_value(value);
        std::printf("zalto_data_table at %08x\n", opt.data_table);
        break;
      default: break;
    }
  }
  if (opt.infile.empty()) {
    error("No infile specified");
    failed = true;
  }
  if (failed) {
    std::fflush(stdout);
    std::fputs(kUsage, stderr);
    std::exit(1);
  }
  // The default outputs take the bare file name and so land in the current directory: bin/prog
  // gives prog.Addrs, prog.Counts and prog.zalto.
  size_t slash = opt.infile.rfind('/');
  opt.basename = slash == std::string::npos ? opt.infile : opt.infile.substr(slash + 1);
  if (opt.bbaddrs_name.empty()) opt.bbaddrs_name = opt.basename + ".Addrs";
  if (opt.bbcounts_name.empty()) opt.bbcounts_name = opt.basename + ".Counts";
  if (opt.outfile.empty()) opt.outfile = opt.basename + ".zalto";
}

// ------------------------------------- entry-point and skip-range files ----
// The first character of a line that can start a hexadecimal number.
const char *first_hex(const char *s) {
  for (; *s; ++s)
    if ((*s >= '0' && *s <= '9') || (*s >= 'a' && *s <= 'f')) return s;
  return nullptr;
}

// At most one address is taken from a line, and lines without one are passed over. The list is
// sorted at the end because poxie() measures the distance to the next address.
void read_entrypts() {
  FILE *f = std::fopen(opt.entrypts_name.c_str(), "r");
  if (!f) fatal("cannot open entrypts file %s", opt.entrypts_name.c_str());
  char line[1025];
  while (std::fgets(line, sizeof line, f)) {
    const char *p = first_hex(line);
    if (!p) continue;
    unsigned v;
    if (std::sscanf(p, "%x", &v) != 1) continue;
    if (entrypts.size() >= 4096) {
      std::fclose(f);
      fatal("too many entrypts\n");
    }
    entrypts.push_back(v);
  }
  std::fclose(f);
  std::sort(entrypts.begin(), entrypts.end());
}

void read_skipaddrs() {
  FILE *f = std::fopen(opt.skipaddrs_name.c_str(), "r");
  if (!f) fatal("cannot open skipaddrs file %s", opt.skipaddrs_name.c_str());
  char line[1025];
  while (std::fgets(line, sizeof line, f)) {
    const char *p = first_hex(line);
    if (!p) continue;
    unsigned s = 0, e = 0;
    // The tab in the format matches any run of white space, so blanks between the two addresses
    // work too.
    int got = std::sscanf(p, "%x\t%x", &s, &e);
    if (skipaddrs.size() >= 1000) {
      std::fclose(f);
      fatal("too many skipaddrs\n");
    }
    // A line with one address names no range; it counts as a bad one.
    if (got != 2) e = s - 1;
    std::printf("skipaddrs: %08x\t%08x\n", s, e);
    if (got != 2 || e < s) {
      std::fclose(f);
      fatal("bad skipaddrs range\n");
    }
    skipaddrs.push_back({s, e});
  }
  std::fclose(f);
  // pass1() moves through the ranges once as addresses rise, which needs them in order of start.
  // The closing range is appended after the sort and makes the size one more than the number of
  // ranges.
  std::stable_sort(skipaddrs.begin(), skipaddrs.end(), [](const Range &a, const Range &b) { return a.start < b.start; });
  skipaddrs.push_back({0xFFFFFFFFu, 0xFFFFFFFFu});
}

}  // namespace

// ------------------------------------------------ entry-point patches ----
void poxie() {
  // For a listed entry point, prints the old and new address and overwrites the old code with a
  // four-word jump to the new. It runs after the passes because it reads map and tempreg3.
  if (opt.entrypts_name.empty()) return;
  auto in_skip = [](uint32_t a) {
    for (const Range &r : skipaddrs)
      if (r.start != 0xFFFFFFFFu && a >= r.start && a <= r.end) return true;
    return false;
  };
  for (size_t k = 0; k + 1 < entrypts.size(); ++k) {
    uint32_t h = entrypts[k];
    // The patch takes 16 bytes, so an entry closer than that to the next would run into it. Of two
    // equal addresses the first has distance 0 and is passed over. The last address in the list
    // serves as the bound for the one before it.
    if (in_skip(h) || entrypts[k + 1] - h < 16) continue;
    if (h < in.text_lo || h >= in.text_hi || h % 4) continue;  // no new address to give
    uint32_t i = (h - in.text_lo) / 4;
    uint32_t newaddr = map[i] * 4;
    std::printf("%08x\t%08x\n", h, newaddr);
    // The four words go over the input's text as this run holds it; they
    // have meaning only for an output that keeps the old text.
    if (i + 3 < in.n) {
      auto r3 = uint32_t(tempreg3);
      // lui and ori load the data table's address into tempreg3; 0x10012340 splits into 0x1001 and
      // 0x2340. ori extends its half with zeros, so the upper half needs no correction.
      in.text[i] = (15u << 26) | (r3 << 16) | (opt.data_table >> 16);
      in.text[i + 1] = (13u << 26) | (r3 << 21) | (r3 << 16) | (opt.data_table & 0xffff);
      // The jump field holds 26 bits of the word address. The processor takes the top four address
      // bits from the delay slot's address, so the new code has to lie in the same 256 MB region.
      in.text[i + 2] = (2u << 26) | (map[i] & 0x3ffffff);
      // This is the jump's delay slot, carried out before the target is reached: it stores the
      // return address register at offset 128 of the data table.
      in.text[i + 3] = (43u << 26) | (r3 << 21) | (31u << 16) | 128u;
    }
  }
}

// ------------------------------------------------------ the address file ----
// The zero entries of the address file are the taken-branch counters; they
// must be the ones the translation made.  Checked before any output is
// put in place.
void check_taken_counts() {
  uint32_t zeros = 0;
  for (uint32_t i = 0; i < in.n; ++i)
    if (!skipped(i) && has_taken_counter(i)) ++zeros;
  if (zeros != takencounts0) fatal("takencounts0 = %u, takencounts1 = %u\n", takencounts0, zeros);
}

void write_addrs() {
  if (opt.bbaddrs_name.empty()) return;

  std::string tmp = make_temporary(opt.bbaddrs_name, 0666);
  if (tmp.empty()) sysfatal(errno, "creating %s", opt.bbaddrs_name.c_str());
  int fd = open(tmp.c_str(), O_WRONLY | O_TRUNC);
  if (fd < 0) sysfatal(errno, "creating %s", opt.bbaddrs_name.c_str());
  // The size is a multiple of four, so put() fills it exactly and no word is split between two
  // buffers.
  unsigned char buf[8192];
  size_t fill = 0;
  auto flush = [&]() {
    // write() may take only part of the buffer or be interrupted by a signal; the loop goes on
    // from where it stopped. A return of 0 is reported as an unexpected end of file.
    size_t done = 0;
    while (done < fill) {
      ssize_t w = ::write(fd, buf + done, fill - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) sysfatal(w < 0 ? errno : -1, "writing to %s", opt.bbaddrs_name.c_str());
      done += size_t(w);
    }
    fill = 0;
  };
  auto put = [&](uint32_t v) {
    plat::pb32(buf + fill, v);
    fill += 4;
    if (fill == sizeof buf) flush();
  };
  // The file holds a fixed word, the text hash, the entries in text order and last the word count
  // n. For one instruction the block start goes before the counter: a block at 12 with a counted
  // branch at 15 gives 12, 0.
  put(0x0F0E0010u);
  put(text_hash);
  for (uint32_t i = 0; i < in.n; ++i) {
    if (skipped(i)) continue;
    if (leader(i)) put(i);
    if (has_taken_counter(i)) put(0);
  }
  put(in.n);
  flush();
  // close() can be the first to report a failed write, so it is checked before the rename.
  if (close(fd) != 0) sysfatal(errno, "writing to %s", opt.bbaddrs_name.c_str());
  if (std::rename(tmp.c_str(), opt.bbaddrs_name.c_str()) != 0)
    sysfatal(errno, "creating %s", opt.bbaddrs_name.c_str());
  drop_temporary(tmp);
}

// ---------------------------------------------------- the main sequence ----
int zalto_main(int argc, char **argv) {
  parse_command_line(argc, argv);
  // Both lists must be read before open_files(), which decides from skipaddrs whether skip_bits is
  // allocated.
  if (!opt.entrypts_name.empty()) read_entrypts();
  if (!opt.skipaddrs_name.empty()) read_skipaddrs();
  open_files();
  pass1();
  // The block starts that tracing adds have to be marked before pass2() works on the blocks.
  if (opt.itrace || opt.dtrace) pass1a();
  if (!opt.quiet) {
    std::printf("zalto registers: r%d, r%d, and r%d.\n", tempreg1, tempreg2, tempreg3);
    std::fflush(stdout);
  }
  pass2();
  if (!opt.quiet) {
    uint32_t oldb = in.n * 4, newb = code_words * 4;
    std::printf("old code = %d bytes, new code = %d bytes (%.1fx)\n", int(oldb), int(newb),
                oldb ? double(newb) / double(oldb) : 0.0);
    std::fflush(stdout);
  }
  startup();
  pass3();
  poxie();
  end_text();
  check_taken_counts();
  finish_output();
  write_addrs();
  std::fflush(stdout);
  return 0;
}

}  // namespace zalto
