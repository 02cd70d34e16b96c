// marlish's command line and main sequence: read one dynamic executable or
// shared object, check or change it, and write it out again.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "globals.h"
#include "marlish.h"
#include "messages.h"
#include "profmsg.h"

using profmsg::error;
using profmsg::info;

// ------------------------------------------------------------ messages ----
namespace {

[[noreturn]] void vdie(const char *fmt, va_list ap) {
  // On the stack: the run ends inside profmsg::fatal, and an exit that
  // returns to a caller (the fuzzing harness) unwinds no frame to free it.
  char s[8192];
  const int n = std::vsnprintf(s, sizeof s, fmt, ap);
  size_t len = n < 0 ? 0 : std::min(size_t(n), sizeof s - 1);
  s[len] = '\0';
  if (len > 0 && s[len - 1] == '\n') s[--len] = '\0';
  for (const std::string &f : pending_outputs) unlink(f.c_str());
  pending_outputs.clear();
  profmsg::fatal("%s", s);
}

void obj_fatal(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vdie(fmt, ap);
}

}  // namespace

void die(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vdie(fmt, ap);
}

void list_alloc_failed(const char *what) {
  std::fflush(stdout);
  std::fprintf(stderr, msg::kCannotAllocList, what);
  std::fflush(nullptr);
  std::exit(1);
}

void error_text(const char *text) {
  std::string s = text;
  if (!s.empty() && s.back() == '\n') s.pop_back();
  error("%s", s.c_str());
}

void bind_messages() {
  profmsg::set_variant(profmsg::kCheck);
  obj_set_message_hooks(profmsg::error, profmsg::warning, obj_fatal);
}

// Only a file this run creates is ever removed again: an existing path
// may be the input itself (replaced whole by the library) or something
// that is not a plain file at all.
void note_output(const char *output) {
  struct stat st;
  if (lstat(output, &st) == 0) return;
  pending_outputs.emplace_back(output);
}

void forget_output(const char *output) {
  for (auto it = pending_outputs.begin(); it != pending_outputs.end(); ++it)
    if (*it == output) {
      pending_outputs.erase(it);
      return;
    }
}

bool close_output(obj *n, const char *output) {
  std::string name = output;
  if (obj_close(n) == 0) {
    forget_output(name.c_str());
    return true;
  }
  // The library has said that the write failed; a half-written file is
  // not left behind under the output's name.
  for (const std::string &f : pending_outputs)
    if (f == name) unlink(f.c_str());
  forget_output(name.c_str());
  error(msg::kWriteFailed, name.c_str());
  exit_code = 1;
  return false;
}

// ------------------------------------------------------------- options ----
namespace {

struct Options {
  const char *object = nullptr;
  bool check = false;
  const char *iversion = nullptr;
  bool makesuper = false;
  bool magic = false;
  uint32_t magic_value = 0;
  bool no_library_replacement = false;
  bool stamp = false;
  uint32_t stamp_value = 0;
};

// Digits 0-9, a-f and A-F; any other character is reported and skipped.
uint32_t hex_value(const char *s) {
  uint32_t v = 0;
  for (const char *p = s; *p; ++p) {
    int d;
    if (*p >= '0' && *p <= '9') d = *p - '0';
    else if (*p >= 'a' && *p <= 'f') d = *p - 'a' + 10;
    else if (*p >= 'A' && *p <= 'F') d = *p - 'A' + 10;
    else {
      error(msg::kBadHex, s);
      continue;
    }
    v = (v << 4) | uint32_t(d);
  }
  return v;
}

// The value of an option: the next argument.  An option that needs one
// and is the last argument has nothing to go on with: the run ends.
const char *value_of(int &i, int argc, char **argv, const char *missing) {
  if (i + 1 >= argc) {
    error_text(missing);
    std::fflush(nullptr);
    std::exit(1);
  }
  return argv[++i];
}

[[noreturn]] void unknown(const char *arg) {
  error(msg::kUnknownOption, arg);
  std::fflush(nullptr);
  std::exit(1);
}

Options read_options(int argc, char **argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const char *a = argv[i];
    if (a[0] != '-') {
      o.object = a;
      continue;
    }
    switch (a[1]) {
      case 'c': o.check = true; break;
      case 'i': o.iversion = value_of(i, argc, argv, msg::kMissingVersion); break;
      case 'l': telmar_path = value_of(i, argc, argv, msg::kMissingPath); break;
      case 'm':
        if (std::strcmp(a, "-makesuper") == 0) {
          o.makesuper = true;
        } else if (std::strcmp(a, "-magic") == 0) {
          o.magic = true;
          o.magic_value = hex_value(value_of(i, argc, argv, msg::kMissingMagic));
        } else {
          unknown(a);
        }
        break;
      case 'n':
        if (std::strcmp(a, "-no_library_replacement") != 0) unknown(a);
        o.no_library_replacement = true;
        break;
      case 'o': outputfile = value_of(i, argc, argv, msg::kMissingOutput); break;
      case 't':
        o.stamp = true;
        o.stamp_value = hex_value(value_of(i, argc, argv, msg::kMissingTime));
        break;
      case 'v': ++verbose; break;
      case 'w': break;
      default: unknown(a);
    }
  }
  return o;
}

void change_magic(obj *n, uint32_t value) {
  if (obj_otype(n) != OT_COFF) die("%s", msg::kMagicNonCoff);
  const plat::Codec &c = obj_codec(n);
  unsigned char *fh = obj_pfilehdr(n);
  info(msg::kMagicFrom, unsigned(c.r16(fh)));
  info(msg::kMagicTo, unsigned(value & 0xffff));
  c.w16(fh, uint16_t(value));
}

// Whether the file starts with a 32-bit ELF header of another machine.
bool elf_of_other_machine(const char *path) {
  unsigned char head[ELFHSZ];
  FILE *f = std::fopen(path, "rb");
  if (!f) return false;
  const size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  return obj_elf_foreign(head, n);
}

}  // namespace

// --------------------------------------------------------- main sequence ----
int marlish_main(int argc, char **argv) {
  bind_messages();
  Options opt = read_options(argc, argv);
  if (!opt.object) {
    error_text(msg::kUsage);
    return 1;
  }
  if (verbose) info("%s", msg::kVerboseInit);

  if (opt.makesuper) {
    if (opt.check || opt.iversion) {
      std::fputs(msg::kMakesuperAlone, stdout);
      std::fflush(stdout);
      return 1;
    }
    return makesuper(opt.object);
  }

  obj &o = input_obj;
  if (!obj_open(&o, opt.object)) {
    // The library refuses another machine's ELF object like any non-object;
    // it still deserves its own message.
    if (elf_of_other_machine(opt.object)) die("%s", msg::kNonMips);
    error(msg::kCannotOpen, opt.object);
    return 1;
  }
  cur_obj = &o;

  bool dynamic = obj_dynsym(&o) != nullptr;
  IversionPlan plan;
  if (dynamic) {
    if (opt.check) {
      check_dynsyms(&o);
      check_dynrels(&o);
    }
    if (opt.iversion) plan = plan_iversion(&o, opt.iversion);
    if (opt.no_library_replacement) forbid_library_replacement(&o);
  } else {
    std::printf(msg::kNotDynamic, opt.object);
  }

  obj &n = output_obj;
  note_output(outputfile);
  if (!obj_rewrite(&n, &o, outputfile)) die(msg::kCannotCreate, outputfile);
  obj_close(&o);
  cur_obj = &n;

  std::vector<char> grown;
  if (dynamic && opt.iversion) grown = apply_iversion(&n, plan, opt.iversion);
  if (opt.magic) change_magic(&n, opt.magic_value);
  if (opt.stamp) {
    if (dynamic && !dyn_entry(&n, DT_MIPS_TIME_STAMP)) {
      error(msg::kNoTimeStampEntry, opt.object);
      exit_code = 1;
    }
    obj_set_timestamp(&n, opt.stamp_value);
  }
  if (opt.no_library_replacement) obj_set_dynflags(&n, obj_dynflags(&n) & ~uint32_t(4));
  if (!grown.empty()) {
    TextRoom room = grow_text(&n, (uint32_t(grown.size()) + 3) & ~3u);
    install_strtab(&n, grown, room);
  }
  close_output(&n, outputfile);
  cur_obj = nullptr;
  std::fflush(nullptr);
  return exit_code;
}
