// The shared-object location registry: reading the file with its keywords,
// comments and continued entries, the occupancy maps and the downward search
// for a free place, and the rewrite that keeps every line in its order.
#include "registry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "diag.h"
#include "dynmsg.h"
#include "globals.h"
#include "lists.h"

// Keeps a record of the address ranges shared objects occupy and finds room for another one.
// registry_open turns a file into a list of entries, its keywords setting the globals below.
// registry_map then marks the recorded ranges in the maps and searches downwards from
// start_address, registry_update replaces the object's old segments with the chosen ones, and
// registry_save_file writes the entries back. reset_registry supplies the nonzero sizes that these
// steps divide by. Malformed input and failed allocations end the program.
uint32_t segment_size, small_segment_size, stack_limit_address, start_address, text_align_size,
    data_align_size, text_padding, data_padding, data_after_text_flag;
list_node *registry_list;
registry *update_registry;
bool (*test_registry_write_hook)(FILE *f);

namespace {

// The maps cover the addresses below this.
constexpr uint32_t kMapTop = 0x7fffffff;

// Used in messages only, whatever the name of the file that was opened.
const char *const kRegistryName = "so_locations";
int line_number;
FILE *reading;
char line[1024];
// One byte per unit, nonzero when taken: big_map counts in segment_size, small_map in
// small_segment_size.
std::vector<unsigned char> big_map, small_map;

[[noreturn]] void fail(const char *what) {
  // Flushed first so that earlier output on stdout comes before the error text.
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", what);
  telmar_exit(1);
}

// A character the reader needed is not on the line.
[[noreturn]] void format_error() {
  warning("File format error at line number %d, ", line_number);
  std::fprintf(stderr, "of %s file\n", kRegistryName);
  telmar_exit(1);
}

bool blank(char c) { return c == ' ' || c == '\t'; }
// The terminating NUL counts as a delimiter, which keeps token scans inside the buffer.
bool delimiter(char c) {
  return c == '\0' || c == '\n' || blank(c) || c == '=' || c == ',' || c == ':' || c == '\\';
}

char *skip_blanks(char *p) {
  while (blank(*p)) ++p;
  return p;
}

// Just past the next `c` on the line.
char *skip(char *p, char c) {
  char *q = std::strchr(p, c);
  if (!q) format_error();
  return q + 1;
}

// The token at p (after blanks); p moves past it.
std::string getstring(char *&p) {
  // The result is empty when p already stands on a delimiter; p then stays on it.
  p = skip_blanks(p);
  char *b = p;
  while (!delimiter(*p)) ++p;
  return std::string(b, p);
}

// A hexadecimal number: the digits after the first "0" and the first "x"
// after that.
uint32_t getnum(char *&p) {
  // Whatever precedes the "0" is passed over. From " = 0x1000, " the result is 4096 and p is left
  // on the comma; "0x" without digits gives 0.
  p = skip(p, '0');
  p = skip(p, 'x');
  uint32_t v = 0;
  for (;; ++p) {
    int d;
    if (*p >= '0' && *p <= '9') d = *p - '0';
    else if (*p >= 'a' && *p <= 'f') d = *p - 'a' + 10;
    else if (*p >= 'A' && *p <= 'F') d = *p - 'A' + 10;
    else break;
    v = (v << 4) | uint32_t(d);
  }
  return v;
}

// Copies n bytes, so s need not end there. The copy comes from malloc and is released with free.
char *savestring(const char *s, size_t n) {
  char *c = static_cast<char *>(std::malloc(n + 1));
  if (!c) fail("cannot allocate dso_entry name");
  std::memcpy(c, s, n);
  c[n] = '\0';
  return c;
}

// Works in 64 bits so that x + a - 1 cannot wrap for 32-bit arguments. a must not be 0 but need
// not be a power of two: 0x12345 by 0x10000 gives 0x20000.
uint64_t round_up(uint64_t x, uint64_t a) { return (x + a - 1) / a * a; }

// A rounded alignment or padding, reported when it changed.
uint32_t check_size(uint32_t v, uint32_t unit) {
  uint32_t r = uint32_t(round_up(v, unit));  // 0 when it passes 32 bits: refused by the caller
  if (r != v) std::printf("Warning: so_location alignment 0x%x will be rounded to 0x%x\n", v, r);
  return r;
}

// Only the section pointer is stored and drop_segments does not free it, so callers pass a string
// constant.
void add_segment(dso_entry *e, uint32_t address, uint32_t size, const char *section) {
  auto *s = static_cast<registry_segment *>(std::malloc(sizeof(registry_segment)));
  if (!s) fail("cannot allocate registry_segment");
  *s = {address, size, section};
  list_add(&e->segments, s, "registry_segment", 1);
}

void drop_segments(dso_entry *e) {
  for (list_node *n = e->segments; n;) {
    // The link is read before its node is freed.
    list_node *next = n->next;
    std::free(n->element);
    std::free(n);
    n = next;
  }
  e->segments = nullptr;
}

void align_keyword(char *p, uint32_t &align, uint32_t &padding, const char *bad) {
  p = skip(p, '=');
  uint32_t a = getnum(p);
  if (getstring(p) != "padding") fail(bad);
  p = skip(p, '=');
  uint32_t pad = getnum(p);
  // A multiple of small_segment_size keeps the search steps of registry_map at a whole number of
  // units, at least one.
  a = check_size(a, small_segment_size);
  pad = check_size(pad, 0x1000);
  // A zero alignment would make the downward search stand still.
  if (a == 0) format_error();
  align = a;
  padding = pad;
}

void keyword(char *p) {
  ++p;  // the '$'
  // Kept because getstring moves p, while the data_after_text test below looks at the character
  // right behind the word.
  char *kw = p;
  std::string word = getstring(p);
  if (word == "segment_size") {
    p = skip(p, '=');
    uint32_t v = getnum(p);
    if (v == 0) format_error();  // every placement divides by it
    segment_size = v;
  } else if (word == "stack_limit_address") {
    p = skip(p, '=');
    stack_limit_address = getnum(p);
  } else if (word == "start_address") {
    p = skip(p, '=');
    uint32_t v = getnum(p);
    if (v >= kMapTop) format_error();  // beyond what the maps cover
    start_address = v;
  } else if (std::strncmp(kw, "data_after_text", 15) == 0) {
    // The comparison covers the 15-letter prefix only, so a longer word starting the same way also
    // comes here and gets the warning.
    char after = kw[15];
    if (blank(after) || after == '=') {
      p = skip(kw + 15, '=');
      p = skip_blanks(p);
      // Reading stops once v reaches 10, so a long run of digits cannot overflow. "01" is accepted
      // as 1, "12" is refused, and an empty value is caught by p == digits.
      uint64_t v = 0;
      char *digits = p;
      while (*p >= '0' && *p <= '9' && v < 10) v = v * 10 + uint64_t(*p++ - '0');
      if (p == digits || v > 1) fail("Bad format, expected $data_after_text=[0|1] in the so_locations file");
      data_after_text_flag = uint32_t(v);
    } else {
      warning("Expected $data_after_text=[0|1] in so_location, value set to 0 \n");
      data_after_text_flag = 0;
    }
  } else if (word == "text_align_size") {
    align_keyword(p, text_align_size, text_padding,
                  "Bad format, expected $text_align_size=<align>  padding=<pad-size> in so_locations file");
  } else if (word == "data_align_size") {
    align_keyword(p, data_align_size, data_padding,
                  "Bad format, expected $data_align_size=<align>  padding=<pad-size> in so_locations file");
  } else {
    std::printf("%s \n", word.c_str());
    fail("unknown keyword");
  }
}

// The rest of a shared-object entry: segments and continuations.
void object_entry(dso_entry *e, char *p) {
  // Each round handles one ":st = .text 0x40000000, 0x00200000:" group or one continuation, until
  // the line ends without a backslash.
  for (;;) {
    p = skip_blanks(p);
    if (*p == '\\') {
      // The next line replaces the shared buffer, so nothing may still point into the old one; the
      // caller has already copied the entry's name.
      if (!std::fgets(line, sizeof line, reading)) fail("unfinished continued line");
      ++line_number;
      p = line;
      continue;
    }
    if (*p == '\n' || *p == '\0') return;
    if (*p != ':') format_error();
    ++p;
    std::string tag = getstring(p);
    if (tag.empty()) fail("bad tag");
    if (tag.compare(0, 2, "st") != 0) fail("unknown tag");
    p = skip(p, '=');
    p = skip_blanks(p);
    const char *section = nullptr;
    if (*p == '.') ++p;
    else error(1, "Incorrect so_location format, .text/.data expected\n");
    std::string scn = getstring(p);
    // The first letter after the dot decides the section, and the stored name is one of the two
    // constants that print_entry compares against.
    if (!scn.empty() && scn[0] == 't') section = "text";
    else if (!scn.empty() && scn[0] == 'd') section = "data";
    else error(1, "Incorrect so_location format, .text/.data expected\n");
    uint32_t address = getnum(p);
    p = skip(p, ',');
    uint32_t size = getnum(p);
    // Takes the closing colon, so that the next round sees a backslash, a line end or the colon of
    // another group.
    p = skip(p, ':');
    if (address >= kMapTop) format_error();  // beyond what the maps cover
    add_segment(e, address, size, section);
  }
}

dso_entry *find_entry(registry *r, const char *name) {
  // Null before any registry has been opened.
  if (!r) return nullptr;
  for (list_node *n = r->entries; n; n = n->next) {
    auto *e = static_cast<dso_entry *>(n->element);
    // Comment and keyword lines hold their whole text here, not an object name, and must not
    // match.
    if (!e->whole_line && std::strcmp(e->text, name) == 0) return e;
  }
  return nullptr;
}

// Sets the units a range touches, clipped to the maps.
void fill(uint32_t address, uint32_t size, unsigned char v, bool both) {
  // The start is rounded down to its unit and the end is kept in 64 bits. With 64K units, address
  // 0x40018000 and size 0x10000 touch two units, 0x4001 and 0x4002.
  uint64_t end = uint64_t(address) + size;
  for (uint64_t a = address / small_segment_size * uint64_t(small_segment_size); a < end;
       a += small_segment_size) {
    if (a / small_segment_size < small_map.size()) small_map[a / small_segment_size] = v;
    if (both && a / segment_size < big_map.size()) big_map[a / segment_size] = v;
  }
}

bool free_units(const std::vector<unsigned char> &map, int64_t k, int64_t n) {
  // A run that leaves the map at either end counts as taken, so the searches need no bounds check
  // of their own.
  if (k < 0 || k + n > int64_t(map.size())) return false;
  for (int64_t i = k; i < k + n; ++i)
    if (map[i]) return false;
  return true;
}

// The largest multiple of `step` units below k.
int64_t lower_multiple(int64_t k, int64_t step) { return (k - 1) / step * step; }

void print_entry(FILE *f, const dso_entry *e) {
  if (e->whole_line) {
    std::fputs(e->text, f);
    // A last line without its newline must not swallow what follows.
    size_t n = std::strlen(e->text);
    if (n == 0 || e->text[n - 1] != '\n') std::fputc('\n', f);
    return;
  }
  // An object without segments is written as its bare name, with no continuation.
  if (!e->segments) {
    std::fprintf(f, "%s\n", e->text);
    return;
  }
  std::fprintf(f, "%s \\\n", e->text);
  for (list_node *n = e->segments; n; n = n->next) {
    auto *s = static_cast<registry_segment *>(n->element);
    if (s->section) {
      uint32_t a = std::strcmp(s->section, "text") == 0 ? text_align_size : data_align_size;
      // The size is written rounded up to the section's alignment, so 0x12345 appears as
      // 0x00200000 under the default. The entry in memory keeps its exact size.
      std::fprintf(f, "\t\t:st = .%s 0x%08x, 0x%08x:\\\n", s->section, s->address, uint32_t(round_up(s->size, a)));
    } else {
      std::fprintf(f, "\t\t:st = 0x%08x, 0x%08x:\\\n", s->address, s->size);
    }
  }
  // Every segment line ends in a backslash; this empty line is the continuation that ends the
  // entry when it is read back.
  std::fputs("\n", f);
}

void print_registry(FILE *f, const registry *r) {
  for (list_node *n = r->entries; n; n = n->next) print_entry(f, static_cast<dso_entry *>(n->element));
}

}  // namespace

// Returns 1 when the file was read and 0 when it could not be opened. Mode 0 creates a missing
// file, which then reads as an empty registry.
int registry_open(const char *name, int mode) {
  FILE *f = std::fopen(name, "r");
  if (!f && mode == 0) f = std::fopen(name, "w+");
  if (!f) return 0;
  // Mode 0 is refused as soon as any registry is loaded, so it has to be the first one opened.
  if (mode == 0 && registry_list) fail("cannot update more than one registry");
  auto *r = static_cast<registry *>(std::calloc(1, sizeof(registry)));
  if (!r) fail("cannot allocate registry");
  r->name = savestring(name, std::strlen(name));
  list_add(&registry_list, r, "registry", 1);
  update_registry = r;
  line_number = 0;
  reading = f;
  while (std::fgets(line, sizeof line, f)) {
    ++line_number;
    char *p = skip_blanks(line);
    // Blank lines get no entry and so do not reappear in a rewrite.
    if (*p == '\n' || *p == '\0') continue;
    auto *e = static_cast<dso_entry *>(std::calloc(1, sizeof(dso_entry)));
    if (!e) fail("cannot allocate dso_entry");
    list_add(&r->entries, e, "dso_entry", 1);
    // A comment needs its '#' in the first column, whereas a '$' may follow blanks.
    if (line[0] == '#') {
      e->text = savestring(line, std::strlen(line));
      e->whole_line = 1;
    } else if (*p == '$') {
      // The line is kept word for word, so a rewrite repeats the setting as the user wrote it.
      e->text = savestring(line, std::strlen(line));
      e->whole_line = 1;
      keyword(p);
    } else {
      char *b = p;
      std::string n = getstring(p);
      // Must come before object_entry, which may read a continuation over the buffer b points
      // into.
      e->text = savestring(b, n.size());
      object_entry(e, p);
    }
  }
  reading = nullptr;
  std::fclose(f);
  return 1;
}

// Returns the text address and puts the data address in req; both are 0 when there is no room. The
// maps are rebuilt on each call, since keywords can change the unit size and the entries can
// change between calls.
uint32_t registry_map(so_request *req) {
  req->data_address = 0;
  big_map.assign(kMapTop / segment_size, 0);
  small_map.assign(kMapTop / small_segment_size, 0);
  if (dso_entry *own = find_entry(update_registry, req->name)) {
    // The object's previous place is given up first, so that a relink may get the same addresses
    // again.
    drop_segments(own);
    own->own = 1;
  }
  for (list_node *rn = registry_list; rn; rn = rn->next)
    for (list_node *n = static_cast<registry *>(rn->element)->entries; n; n = n->next) {
      auto *e = static_cast<dso_entry *>(n->element);
      if (e->own) continue;
      for (list_node *s = e->segments; s; s = s->next) {
        auto *g = static_cast<registry_segment *>(s->element);
        fill(g->address, g->size, 1, true);
      }
    }

  if (oldreg) {
    // Text and data each take whole segments, side by side. With 0x200000 segments, text of
    // 0x250000 takes 2 and data of 0x100000 takes 1, so from 0x60000000 the first try is text at
    // 0x5fa00000 and data at 0x5fe00000.
    int64_t t = (int64_t(req->text_size) + segment_size - 1) / segment_size;
    int64_t d = (int64_t(req->data_size) + req->bss_size + segment_size - 1) / segment_size;
    int64_t n = t + d;
    // Stops at 1, because address 0 is the answer for failure.
    for (int64_t k = start_address / segment_size - n; k >= 1; --k)
      if (free_units(big_map, k, n)) {
        req->data_address = uint32_t((k + t) * segment_size);
        return uint32_t(k * segment_size);
      }
    req->data_address = 0;
    return 0;
  }

  const int64_t unit = small_segment_size;
  // The padding is added before rounding, so it can cost another step: text of 0x1ff800 plus
  // 0x1000 rounds to 0x400000 by the default alignment, which is 64 units of 64K.
  const uint64_t text_room = round_up(uint64_t(req->text_size) + text_padding, text_align_size);
  const uint64_t data_room = round_up(uint64_t(req->data_size) + data_padding + req->bss_size, data_align_size);
  const int64_t T = int64_t(text_room / unit), D = int64_t(data_room / unit);
  const int64_t N = int64_t(round_up(text_room + data_room, std::max(text_align_size, data_align_size)) / unit);
  const int64_t top = start_address / unit;
  // One free run of N units holds both, the data T units above the text. If there is none, the
  // separate searches below still get their turn.
  if (data_after_text_flag == 1) {
    for (int64_t k = top - N; k >= 1; --k)
      if (free_units(small_map, k, N)) {
        req->data_address = uint32_t((k + T) * unit);
        return uint32_t(k * unit);
      }
  }
  // Without room for the data the text's place is no use either: both
  // answers are 0.
  const int64_t dstep = data_align_size / unit, tstep = text_align_size / unit;
  bool data_placed = false;
  for (int64_t k = top - D; k > 0 && !data_placed; k = lower_multiple(k, dstep))
    if (free_units(small_map, k, D)) {
      req->data_address = uint32_t(k * unit);
      // Marked so that the text search, which starts from the same top, cannot choose the units
      // just given to the data.
      for (int64_t i = k; i < k + D; ++i) small_map[i] = 1;
      data_placed = true;
    }
  if (data_placed)
    for (int64_t j = top - T; j > 0; j = lower_multiple(j, tstep))
      if (free_units(small_map, j, T)) return uint32_t(j * unit);
  req->data_address = 0;
  return 0;
}

// Expects the chosen addresses already in req, text_address included, which registry_map returns
// but does not store.
void registry_update(so_request *req) {
  dso_entry *e = find_entry(update_registry, req->name);
  if (e) {
    for (list_node *s = e->segments; s; s = s->next) {
      auto *g = static_cast<registry_segment *>(s->element);
      // Frees the old range in the small map only; the big map is left as it was.
      fill(g->address, g->size, 0, false);
    }
    drop_segments(e);
  } else {
    // With no registry open there is nowhere to record the object, and the call does nothing.
    if (!update_registry) return;
    e = static_cast<dso_entry *>(std::calloc(1, sizeof(dso_entry)));
    if (!e) fail("cannot allocate dso_entry");
    e->text = savestring(req->name, std::strlen(req->name));
    list_add(&update_registry->entries, e, "dso list", 1);
  }
  add_segment(e, req->text_address, req->text_size, "text");
  // The bss is counted in the data segment, as it was when registry_map searched for room.
  add_segment(e, req->data_address, uint32_t(uint64_t(req->data_size) + req->bss_size), "data");
}

void registry_save_file(const char *name) {
  // Written beside the old file and renamed over it, so a failed or
  // interrupted rewrite leaves the registry as it was.
  std::string tmp = std::string(name) + ".XXXXXX";
  // mkstemp fills in the X's in place, so tmp is the real file name from here on.
  int fd = mkstemp(tmp.data());
  FILE *f = fd >= 0 ? fdopen(fd, "w") : nullptr;
  if (!f) {
    if (fd >= 0) {
      ::close(fd);
      ::unlink(tmp.c_str());
    }
    fail("cannot open registration file for update");
  }
  // The mask can only be read by setting it, hence the second call to restore it. mkstemp makes
  // the file private to its owner; with a mask of 022 the registry gets mode 0644.
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  for (list_node *n = registry_list; n; n = n->next) print_registry(f, static_cast<registry *>(n->element));
  bool ok = !std::ferror(f) && (!test_registry_write_hook || test_registry_write_hook(f));
  // fclose stands first so that it runs even after an error. It flushes the last buffered data, so
  // a full disk may show up only here.
  ok = std::fclose(f) == 0 && ok;
  if (!ok || std::rename(tmp.c_str(), name) != 0) {
    ::unlink(tmp.c_str());
    fail("cannot open registration file for update");
  }
}

void registry_list_print() {
  for (list_node *n = registry_list; n; n = n->next) {
    auto *r = static_cast<registry *>(n->element);
    std::printf("%s:\n", r->name);
    print_registry(stdout, r);
  }
}

// Frees all registries with their entries and puts the defaults back. Since the sizes start out as
// zero, it has to run before the first placement unless they were set otherwise.
void reset_registry() {
  for (list_node *rn = registry_list; rn;) {
    auto *r = static_cast<registry *>(rn->element);
    for (list_node *n = r->entries; n;) {
      auto *e = static_cast<dso_entry *>(n->element);
      drop_segments(e);
      std::free(e->text);
      std::free(e);
      // Read after the entry is freed but before its list node is, as the link lives in the node.
      list_node *next = n->next;
      std::free(n);
      n = next;
    }
    std::free(r->name);
    std::free(r);
    list_node *next = rn->next;
    std::free(rn);
    rn = next;
  }
  registry_list = nullptr;
  update_registry = nullptr;
  segment_size = 0x200000;
  small_segment_size = 0x10000;
  stack_limit_address = 0x70000000;
  start_address = 0x60000000;
  text_align_size = data_align_size = 0x200000;
  text_padding = data_padding = 0x1000;
  data_after_text_flag = 0;
  big_map.clear();
  small_map.clear();
  line_number = 0;
  reading = nullptr;
}
