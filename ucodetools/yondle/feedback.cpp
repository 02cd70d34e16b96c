// yondle's use of a feedback file from a profiled run: measured sizes,
// cycles and saved registers for the procedures it names, measured counts
// for the calls it lists.  Procedures are named by source file and a dotted
// path of nested procedure names, matched through the symbol table.
// Every count, length and entry is checked against the end of the file
// before it is read or allocated for.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "messages.h"
#include "platform/endian.h"
#include "platform/symtab.h"
#include "yondle.h"

namespace yondle {

namespace {

constexpr uint32_t kProcTag = 0x636f7270;
constexpr uint32_t kCallTag = 0x6c6c6163;
constexpr uint32_t kIndexNil = 0xfffff;
constexpr int kMaxFurther = 29;
constexpr int stProc = 6;
constexpr int stStaticProc = 14;
constexpr int scText = 1;
constexpr int32_t kExtFile = 0x7fffffff;

// A reader over the feedback array that ends the run with the length
// message instead of reading past the end.
struct Reader {
  const unsigned char *p;
  const unsigned char *end;
  bool has(int64_t n) const { return n >= 0 && end - p >= n; }
  void need(int64_t n) const {
    if (!has(n)) fail("%s", msg::kFeedbackLength);
  }
  uint32_t word() {
    need(4);
    uint32_t w = plat::ub32(p);
    p += 4;
    return w;
  }
  uint32_t word_at(int i) const { return plat::ub32(p + 4 * i); }
  void skip(int64_t n) {
    need(n);
    p += n;
  }
};

// Bytes a padded string of text length L occupies, its length word included.
int64_t padded_size(uint32_t len) { return 8 + (int64_t(len) & ~int64_t(3)); }

const char *sym_name(long ifd, const SYMR *s) {
  const char *n = st_str_ifd_iss(ifd, s->iss);
  return n ? n : "";
}

}  // namespace

int32_t bitcount(uint32_t word) {
  int32_t n = 0;
  for (; word; word &= word - 1) n++;
  return n;
}

long checkforproc(long ifd, long isym, const char *const *components) {
  const SYMR *s = st_psym_ifd_isym(ifd, isym);
  if (!s || s->index == kIndexNil) return -1;
  const AUXU *a = st_paux_ifd_iaux(ifd, long(s->index));
  if (!a || a->value() == -1) return -1;
  const long end = a->value();
  for (long i = isym + 1; i < end;) {
    const SYMR *t = st_psym_ifd_isym(ifd, i);
    if (!t) return -1;
    if (t->st == stStaticProc && t->index != kIndexNil && std::strcmp(sym_name(ifd, t), components[0]) == 0) {
      if (!components[1]) return i;
      long r = checkforproc(ifd, i, components + 1);
      if (r != -1) return r;
      // Go on past the nested procedure: its auxiliary entry names the
      // symbol just past its end.
      const AUXU *ta = st_paux_ifd_iaux(ifd, long(t->index));
      if (!ta || ta->value() <= i) return -1;
      i = ta->value();
      continue;
    }
    i++;
  }
  return -1;
}

long path_blockno(const char *text, uint32_t length) {
  // The text with one NUL after it: the file name runs to the first NUL.
  std::string t(text, length);
  t.push_back('\0');
  const size_t file_end = t.find('\0');
  const size_t path_begin = file_end + 1;
  if (path_begin > length || t.find('\0', path_begin) != length) {
    fail("%s", msg::kNameLength);
  }
  // Dots end the components; the list of further components ends with a
  // null, and a dot past the last kept one still ends the component.
  const char *components[kMaxFurther + 2] = {};
  int n = 0;
  components[n++] = &t[path_begin];
  for (size_t i = path_begin; i < length; i++) {
    if (t[i] != '.') continue;
    t[i] = '\0';
    if (n <= kMaxFurther) components[n++] = &t[i + 1];
  }
  components[n] = nullptr;
  const char *file = t.c_str();

  long found_ifd = -1;
  long found_isym = -1;
  for (long ifd = 0; ifd < st_ifdmax() && found_isym == -1; ifd++) {
    CFDR *f = st_pcfd_ifd(ifd);
    if (!f || !f->pfd) continue;
    const char *fname = st_str_ifd_iss(ifd, f->pfd->rss);
    if (!fname || std::strcmp(fname, file) != 0) continue;
    for (long ipd = 0; ipd < long(f->pfd->cpd) && ipd < long(f->pd.size()); ipd++) {
      const long isym = f->ppd[ipd].isym;
      const SYMR *s = st_psym_ifd_isym(ifd, isym);
      if (!s || std::strcmp(sym_name(ifd, s), components[0]) != 0) continue;
      if (!components[1]) {
        found_isym = isym;
        break;
      }
      if (s->index == kIndexNil) break;
      long r = checkforproc(ifd, isym, components + 1);
      if (r != -1) {
        found_isym = r;
        break;
      }
    }
    if (found_isym != -1) found_ifd = ifd;
  }
  if (found_isym == -1) return -1;

  int32_t key_file = int32_t(found_ifd);
  int32_t key_index = int32_t(found_isym);
  const SYMR *s = st_psym_ifd_isym(found_ifd, found_isym);
  if (s && s->st == stProc) {
    long iext = 0;
    for (; iext < st_iextmax(); iext++) {
      const EXTR *e = st_pext_iext(iext);
      if (e && e->ifd == found_ifd && long(e->asym.index) == found_isym &&
          (e->asym.st == stProc || e->asym.st == stStaticProc) && e->asym.sc == scText)
        break;
    }
    if (iext == st_iextmax()) {
      std::fprintf(stderr, msg::kAnomaly, int(found_isym));
      return -1;
    }
    key_file = kExtFile;
    key_index = int32_t(iext);
  }
  const long cdn = st_currentpchdr()->cdn;
  for (long n = 1; n < cdn; n++) {
    const DNR *d = st_pdn_idn(n);
    if (d && d->rfd == key_file && d->index == key_index) return n;
  }
  return -1;
}

void add_feedback() {
  g.total_size = 0;
  g.total_cycles = 0;
  Reader r{g.feedback, g.feedback_end};
  r.need(96);
  const uint32_t entries = r.word_at(1);
  const uint32_t names = r.word_at(2);
  const uint32_t args = r.word_at(7);
  r.skip(96);
  for (uint32_t i = 0; i < args; i++) {
    r.need(4);
    r.skip(padded_size(plat::ub32(r.p)));
  }
  // Each name string takes at least eight bytes.
  if (int64_t(names) > (r.end - r.p) / 8) fail("%s", msg::kFeedbackLength);
  auto **idmap = static_cast<procedure_rec **>(std::malloc((size_t(names) + 1) * sizeof(procedure_rec *)));
  if (!idmap) fail("%s", msg::kNoIdmap);
  for (uint32_t i = 0; i < names; i++) {
    r.need(4);
    const uint32_t len = plat::ub32(r.p);
    r.need(padded_size(len));
    idmap[i] = nullptr;
    long n = path_blockno(reinterpret_cast<const char *>(r.p + 4), len);
    if (n != -1) idmap[i] = search_procedure(int32_t(n));
    r.skip(padded_size(len));
  }
  auto lookup = [&](uint32_t index) { return index < names ? idmap[index] : nullptr; };

  for (uint32_t k = 0; k < entries; k++) {
    const uint32_t tag = r.word();
    if (tag != kProcTag) fail(msg::kProcTagMismatch, kProcTag, tag);
    r.need(4 * 13);
    const uint32_t index = r.word_at(0);
    const uint32_t cycles = r.word_at(3);
    const uint32_t instructions = r.word_at(5);
    const uint32_t calls = r.word_at(6);
    const uint32_t blocks = r.word_at(7);
    const uint32_t gmask = r.word_at(8);
    const uint32_t fmask = r.word_at(9);
    r.skip(4 * 13);
    procedure_rec *p = lookup(index);
    if (p) {
      if (g.debug) {
        write_procedure(p);
        std::fprintf(stderr, " %x\n", gmask);
      }
      p->instructions = int32_t(instructions);
      p->cycles = int32_t(cycles);
      p->regs_saved = bitcount(gmask) + bitcount(fmask);
      if (p->start != kNoPos) {
        g.total_size = int32_t(uint32_t(g.total_size) + instructions);
        g.total_cycles = int32_t(uint32_t(g.total_cycles) + cycles);
      }
    } else if (g.debug) {
      std::fprintf(stderr, "Feedback for %u ignored.\n", index);
    }
    for (uint32_t c = 0; c < calls; c++) {
      const uint32_t ctag = r.word();
      if (ctag != kCallTag) fail(msg::kCallTagMismatch, kCallTag, ctag);
      r.need(12);
      procedure_rec *caller = lookup(r.word_at(0));
      const int32_t offset = int32_t(r.word_at(1));
      const int32_t count = int32_t(r.word_at(2));
      r.skip(12);
      if (!p || !caller) continue;
      const int32_t line = int32_t(uint32_t(caller->line) + uint32_t(offset));
      edge_rec *e = caller->callees;
      while (e && !(e->callee == p && e->line == line)) e = e->caller_next;
      if (e) {
        e->count = count;
        p->call_total = int32_t(uint32_t(p->call_total) + uint32_t(count));
      } else if (g.debug) {
        write_asciz(stderr, "Feedback call not found: ");
        write_procedure(caller);
        std::fprintf(stderr, ", line %d+%d to ", int(caller->line), int(offset));
        write_procedure(p);
        std::fputc('\n', stderr);
      }
    }
    r.skip(12 * int64_t(blocks));
  }
  if (r.p != r.end) fail("%s", msg::kFeedbackLength);
  // idmap lives until the program exits, as the name matching is done once.
  g.idmap = idmap;
}

}  // namespace yondle
