// The current table: its storage, the adding routines and the lookups.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "internal.h"

namespace symtab_detail {

// ---------------------------------------------------------------- StrTab ----

void StrTab::assign(std::shared_ptr<char[]> owner, const char *p, size_t n) {
  segs_.clear();
  size_ = 0;
  if (n == 0) return;
  // The single segment is marked full (len equals cap), so a later add() opens a segment of its
  // own instead of writing into the caller's buffer, which several files may share.
  segs_.push_back(Seg{0, int32_t(n), int32_t(n), std::move(owner), const_cast<char *>(p)});
  size_ = int32_t(n);
}

// Copies the string with its ending zero and returns its offset, or -1 when the total would pass
// INT32_MAX. Equal strings are not merged. In an empty table, add("") gives 0, add("ab") gives 1
// and the size becomes 4.
int32_t StrTab::add(const char *str) {
  size_t n = std::strlen(str) + 1;
  if (n > size_t(INT32_MAX - size_)) return -1;
  // A string never spans two segments. The unused tail of the old segment is not counted: the new
  // base is size_, so offsets run on without gaps. Full segments are not moved, which keeps
  // pointers from at() usable while strings are added.
  if (segs_.empty() || segs_.back().cap - segs_.back().len < int32_t(n)) {
    size_t cap = std::max<size_t>(n, 4096);
    std::shared_ptr<char[]> buf(new char[cap]);
    char *data = buf.get();
    segs_.push_back(Seg{size_, 0, int32_t(cap), std::move(buf), data});
  }
  Seg &s = segs_.back();
  std::memcpy(s.data + s.len, str, n);
  int32_t off = s.base + s.len;
  s.len += int32_t(n);
  size_ += int32_t(n);
  return off;
}

const char *StrTab::at(int64_t off) const {
  if (off < 0 || off >= size_) return nullptr;
  // Finds the first segment that starts beyond off; the one before it holds off. That one exists
  // because the first base is 0 and off is at least 0 here.
  auto it = std::upper_bound(segs_.begin(), segs_.end(), off,
                             [](int64_t o, const Seg &s) { return o < s.base; });
  const Seg &s = *(it - 1);
  int64_t rel = off - s.base;
  if (rel >= s.len) return nullptr;
  const char *p = s.data + rel;
  // A loaded string area need not end in a zero byte, so a string that runs off its segment gives
  // null rather than an unbounded read.
  return std::memchr(p, 0, size_t(s.len - rel)) ? p : nullptr;
}

// Segments are written in base order and only up to len, so a string's offset is also its position
// in the bytes appended here.
void StrTab::append_to(std::vector<unsigned char> &out) const {
  for (const Seg &s : segs_) out.insert(out.end(), s.data, s.data + s.len);
}

// ----------------------------------------------------------------- Table ----

void Table::sync() {
  // The header holds raw pointers and counts taken from the vectors. Growing a vector can move its
  // storage, so this has to run after each change and before the header is read.
  h.cfd = int32_t(files.size());
  h.cdn = int32_t(dn.size());
  h.pdn = dn.data();
  h.cext = int32_t(ext.size());
  h.pext = ext.data();
  h.cbssext = ssext.size();
}

namespace {
std::unique_ptr<Table> g_table;
// Replaced tables stay alive here, so pointers that callers took from them remain valid until
// drop_retired().
std::vector<std::unique_ptr<Table>> g_retired;
}  // namespace

// Creates an empty table on first use. Such a table lacks the placeholder for dense number 0,
// which is why the routines that hand out dense numbers check for an empty dn.
Table &tab() {
  if (!g_table) g_table = std::make_unique<Table>();
  return *g_table;
}

// Takes ownership; t must not be null, since it is synced at once.
void install(std::unique_ptr<Table> t) {
  if (g_table) g_retired.push_back(std::move(g_table));
  g_table = std::move(t);
  g_table->sync();
}

void drop_retired() { g_retired.clear(); }

}  // namespace symtab_detail

using namespace symtab_detail;

// The string table must exist before sync(), which reads its size.
CFDR::CFDR() : ss(std::make_unique<StrTab>()) { sync(); }
CFDR::~CFDR() = default;

// The vectors are the authority: the counts in fd are overwritten from their sizes, whatever was
// read or set there before. Call it after any change to a vector. The procedure count is narrowed
// to 16 bits, hence the limit in st_pdadd.
void CFDR::sync() {
  pfd = &fd;
  psym = sym.data();
  paux = aux.data();
  popt = opt.data();
  pline = line.data();
  prfd = rfd.data();
  ppd = pd.data();
  fd.csym = int32_t(sym.size());
  fd.caux = int32_t(aux.size());
  fd.copt = int32_t(opt.size());
  fd.cline = int32_t(line.size());
  fd.crfd = int32_t(rfd.size());
  fd.cpd = int16_t(pd.size());
  fd.cbSs = ss->size();
}

namespace {

CFDR *current_file(const char *who) {
  Table &t = tab();
  CFDR *f = t.file(t.cur);
  if (!f) st_internal("%s: no current file\n", who);
  return f;
}

// The file and local symbol a dense number leads to, through its external
// when it names one.
bool resolve_local(long idn, long &ifd, long &isym) {
  Table &t = tab();
  if (idn <= 0 || idn >= long(t.dn.size())) return false;
  const DNR &d = t.dn[size_t(idn)];
  if (d.rfd == kExtIfd) {
    if (d.index < 0 || d.index >= long(t.ext.size())) return false;
    const EXTR &e = t.ext[size_t(d.index)];
    ifd = e.ifd;
    // For a procedure's external, this index is the number of its local symbol in file e.ifd.
    isym = e.asym.index;
  } else {
    ifd = d.rfd;
    isym = d.index;
  }
  // On success the caller may use both numbers as indexes without further checks.
  CFDR *f = t.file(ifd);
  return f && isym >= 0 && isym < long(f->sym.size());
}

}  // namespace

// ------------------------------------------------------------------ start ----

void st_cuinit() {
  auto t = std::make_unique<Table>();
  t->dn.push_back(DNR{0, indexNil});  // dense number 0 is never handed out
  t->ssext.add("");                   // external string 0 is the empty name
  install(std::move(t));
  st_feinit();
}

// ------------------------------------------------------------------ files ----

long st_filebegin(const char *name, long lang, long merge, long glevel) {
  if (!name) return -1;
  Table &t = tab();
  // A table not made by st_cuinit may have no entries yet. Filling slot 0 first keeps the number
  // returned below above 0, which the lookups treat as naming nothing.
  if (t.dn.empty()) t.dn.push_back(DNR{0, indexNil});
  if (t.files.size() >= size_t(INT16_MAX)) {
    st_internal("st_filebegin: too many files\n");
    return -1;
  }
  CFDR &f = t.files.emplace_back();
  // The empty string takes offset 0, so the file name lands at offset 1.
  f.ss->add("");
  f.fd.rss = f.ss->add(name);
  f.fd.lang = uint32_t(lang < 0 ? st_lang : lang);
  f.fd.fMerge = uint32_t(merge < 0 ? st_merge : merge);
  f.fd.glevel = uint32_t(glevel);
  f.fd.fBigendian = 1;  // tables are kept and written big-endian
  f.sync();
  // The file that was open is remembered for st_fileend. The new file must be current before
  // st_symadd, which adds to the current file.
  if (t.cur >= 0) t.stack.push_back(t.cur);
  t.cur = long(t.files.size()) - 1;
  t.sync();
  long isym = st_symadd(f.fd.rss, 0, stFile, scText, indexNil);
  return st_idn_index_fext(isym, 0);
}

long st_fileend(long idn) {
  Table &t = tab();
  if (idn <= 0 || idn >= long(t.dn.size()) || !t.file(t.dn[size_t(idn)].rfd)) {
    st_internal("st_fileend: dense number %ld names no file\n", idn);
    return -1;
  }
  const DNR d = t.dn[size_t(idn)];
  CFDR &f = *t.file(d.rfd);
  if (d.index < 0 || d.index >= long(f.sym.size())) {
    st_internal("st_fileend: dense number %ld names no file symbol\n", idn);
    return -1;
  }
  long saved = t.cur;
  // st_symadd writes to the current file, so the file being ended is made current for the call,
  // even if another one is open.
  t.cur = d.rfd;
  long iend = st_symadd(f.sym[size_t(d.index)].iss, 0, stEnd, scText, d.index);
  // The end symbol points back to the file symbol, and the file symbol points one past the end:
  // with the file symbol at 0 and its end at 12, it gets 13. The symbol is indexed afresh because
  // the addition may have moved the vector.
  f.sym[size_t(d.index)].index = uint32_t(iend + 1) & uint32_t(indexNil);
  // Ending the current file returns to the one opened before it; with an empty stack the ended
  // file stays current. Ending a different file leaves the current one and the stack alone.
  if (saved == d.rfd) {
    t.cur = t.stack.empty() ? saved : t.stack.back();
    if (!t.stack.empty()) t.stack.pop_back();
  } else {
    t.cur = saved;
  }
  return iend;
}

// Switches files without touching the stack; a bad index leaves the current file as it was.
void st_setfd(long ifd) {
  Table &t = tab();
  if (!t.file(ifd)) {
    st_internal("st_setfd: file index %ld out of range (%ld files)\n", ifd, long(t.files.size()));
    return;
  }
  t.cur = ifd;
}

long st_currentifd() { return tab().cur; }
long st_ifdmax() { return long(tab().files.size()); }
long st_iextmax() { return long(tab().ext.size()); }

CHDRR *st_currentpchdr() {
  Table &t = tab();
  t.sync();
  return &t.h;
}

CFDR *st_pcfd_ifd(long ifd) {
  CFDR *f = tab().file(ifd);
  if (f) f->sync();
  return f;
}

// -------------------------------------------------------------- additions ----

long st_symadd(long iss, long value, long st, long sc, long index) {
  CFDR *f = current_file("st_symadd");
  if (!f) return -1;
  SYMR s{};
  s.iss = int32_t(iss);
  s.value = int32_t(value);
  // The fields are cut to their width, so an index of -1 is stored as indexNil.
  s.st = uint32_t(st) & 0x3f;
  s.sc = uint32_t(sc) & 0x1f;
  s.index = uint32_t(index) & uint32_t(indexNil);
  f->sym.push_back(s);
  f->sync();
  return long(f->sym.size()) - 1;
}

// Unlike st_symadd, this needs no open file: the current file number is recorded as it stands.
long st_extadd(long iss, long value, long st, long sc, long index) {
  Table &t = tab();
  EXTR e{};
  e.ifd = int32_t(t.cur);
  e.asym.iss = int32_t(iss);
  e.asym.value = int32_t(value);
  e.asym.st = uint32_t(st) & 0x3f;
  e.asym.sc = uint32_t(sc) & 0x1f;
  e.asym.index = uint32_t(index) & uint32_t(indexNil);
  t.ext.push_back(e);
  t.sync();
  return long(t.ext.size()) - 1;
}

long st_pdadd(long isym) {
  CFDR *f = current_file("st_pdadd");
  if (!f) return -1;
  if (f->pd.size() >= size_t(INT16_MAX)) {
    st_internal("st_pdadd: too many procedures in one file\n");
    return -1;
  }
  PDR p{};
  p.isym = int32_t(isym);
  // A negative iline means no lines yet; expand_lines skips such procedures.
  p.iline = -1;
  p.iopt = -1;
  p.lnLow = -1;
  p.lnHigh = -1;
  p.framereg = 29;
  p.pcreg = 31;
  f->pd.push_back(p);
  f->sync();
  return long(f->pd.size()) - 1;
}

long st_lineadd(long line) {
  CFDR *f = current_file("st_lineadd");
  if (!f) return -1;
  f->line.push_back(int32_t(line));
  f->sync();
  return long(f->line.size()) - 1;
}

long st_stradd(const char *s) {
  CFDR *f = current_file("st_stradd");
  if (!f || !s) return issNull;
  int32_t iss = f->ss->add(s);
  f->sync();
  return iss;
}

long st_extstradd(const char *s) {
  if (!s) return issNull;
  Table &t = tab();
  int32_t iss = t.ssext.add(s);
  t.sync();
  return iss;
}

// With fext set, index counts externals; otherwise it counts symbols of the current file. It is
// not checked here, so the lookups check it at each use.
long st_idn_index_fext(long index, long fext) {
  Table &t = tab();
  if (t.dn.empty()) t.dn.push_back(DNR{0, indexNil});
  DNR d;
  if (fext) {
    d.rfd = kExtIfd;
  } else {
    if (!t.file(t.cur)) {
      st_internal("st_idn_index_fext: no current file\n");
      return -1;
    }
    d.rfd = int32_t(t.cur);
  }
  d.index = int32_t(index);
  t.dn.push_back(d);
  t.sync();
  return long(t.dn.size()) - 1;
}

// ---------------------------------------------------------------- lookups ----

char *st_str_ifd_iss(long ifd, long iss) {
  CFDR *f = tab().file(ifd);
  return f ? const_cast<char *>(f->ss->at(iss)) : nullptr;
}

char *st_str_extiss(long iss) { return const_cast<char *>(tab().ssext.at(iss)); }

// Every failure gives st_noname() instead of null, so callers can detect a missing name by
// comparing pointers.
char *st_str_idn(long idn) {
  Table &t = tab();
  if (idn <= 0 || idn >= long(t.dn.size())) return st_noname();
  const DNR &d = t.dn[size_t(idn)];
  const char *name = nullptr;
  if (d.rfd == kExtIfd) {
    if (d.index >= 0 && d.index < long(t.ext.size())) name = t.ssext.at(t.ext[size_t(d.index)].asym.iss);
  } else if (CFDR *f = t.file(d.rfd)) {
    if (d.index >= 0 && d.index < long(f->sym.size())) name = f->ss->at(f->sym[size_t(d.index)].iss);
  }
  return name ? const_cast<char *>(name) : st_noname();
}

long st_fglobal_idn(long idn) {
  Table &t = tab();
  return idn > 0 && idn < long(t.dn.size()) && t.dn[size_t(idn)].rfd == kExtIfd ? 1 : 0;
}

// Accepts 0 too, giving the placeholder entry. The pointer goes stale once another dense number is
// added.
DNR *st_pdn_idn(long idn) {
  Table &t = tab();
  return idn >= 0 && idn < long(t.dn.size()) ? &t.dn[size_t(idn)] : nullptr;
}

SYMR *st_psym_ifd_isym(long ifd, long isym) {
  CFDR *f = tab().file(ifd);
  return f && isym >= 0 && isym < long(f->sym.size()) ? &f->sym[size_t(isym)] : nullptr;
}

AUXU *st_paux_ifd_iaux(long ifd, long iaux) {
  CFDR *f = tab().file(ifd);
  return f && iaux >= 0 && iaux < long(f->aux.size()) ? &f->aux[size_t(iaux)] : nullptr;
}

EXTR *st_pext_iext(long iext) {
  Table &t = tab();
  return iext >= 0 && iext < long(t.ext.size()) ? &t.ext[size_t(iext)] : nullptr;
}

PDR *st_ppd_ifd_isym(long ifd, long isym) {
  CFDR *f = tab().file(ifd);
  if (!f) return nullptr;
  for (PDR &p : f->pd)
    if (p.isym == isym) return &p;
  return nullptr;
}

// Finds the local or parameter of the procedure idn whose value equals offset, scanning forward
// from the procedure's symbol; null if there is none.
SYMR *st_psym_idn_offset(long idn, long offset) {
  long ifd, isym;
  if (!resolve_local(idn, ifd, isym)) return nullptr;
  CFDR &f = *tab().file(ifd);
  // Walk the procedure's scope: nested blocks hold its variables too;
  // nested procedures hold their own.
  std::vector<bool> scopes;  // per open scope: is it a nested procedure
  // Counts the nested procedures among the open scopes. Symbols are matched only while it is 0, so
  // a block's variables are found but a nested procedure's are not.
  long in_nested = 0;
  for (size_t i = size_t(isym) + 1; i < f.sym.size(); ++i) {
    SYMR &s = f.sym[i];
    switch (s.st) {
      case stEnd:
        // An end with no scope open closes the procedure itself, so the search stops before its
        // neighbours.
        if (scopes.empty()) return nullptr;
        in_nested -= scopes.back() ? 1 : 0;
        scopes.pop_back();
        break;
      case stBlock:
      case stFile:
        scopes.push_back(false);
        break;
      case stProc:
      case stStaticProc:
        scopes.push_back(true);
        ++in_nested;
        break;
      case stLocal:
      case stParam:
        if (in_nested == 0 && s.value == offset) return &s;
        break;
      default:
        break;
    }
  }
  return nullptr;
}

// Any existing content of the file is discarded. The caller owns the descriptor; a null name gives
// -1 without setting errno.
int st_openobj(const char *name) {
  if (!name) return -1;
  return open(name, O_RDWR | O_CREAT | O_TRUNC, 0666);
}

long st_sizeofsymhdr() { return long(HDRR::kSize); }
