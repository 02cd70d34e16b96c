// The description language of symbol tables (mksymt, and the symbolic part
// of testsupport's COFF writer): each directive builds the current compile
// unit's tables through the platform's symbol-table routines.  Test-only.
//
// One directive per line; "#" starts a comment; a name is one word or a
// "double-quoted" text.  <dn> is the dense number that names the entry, or
// "-" for none.  Numbers are decimal or 0x-hexadecimal.  Types and classes
// are numbers or names of st_mst_ascii / st_msc_ascii ("Proc", "Data", ...).
//
//   file <dn> <name> [lang=N] [merge=N] [glevel=N]   begin a source file
//   endfile                                          end the innermost file
//   proc <dn> <name> [static] [noext] [value=A] [line=N] [framereg=N] [frame=N]
//        [pcreg=N] [regmask=N] [regoffset=N] [fregmask=N] [fregoffset=N]
//                        begin a procedure of the current file; a global
//                        one (the default) also gets an external symbol,
//                        and its dense number names that external
//                        (noext: a global one without its external, as a
//                        damaged table has it)
//   endproc [value=N]    end the innermost procedure
//   lines N N ...        line entries (one per instruction word) of the
//                        innermost procedure
//   block [value=N] / endblock [value=N]          a nested block
//   local <dn> <name> [value=N] [class=C]         variable (class Abs)
//   param <dn> <name> [value=N] [class=C]         parameter (class Abs)
//   static <dn> <name> [value=N] [class=C]        file static (class Data)
//   label <dn> <name> [value=N]                   label (class Text)
//   symbol <dn> <name> type=T class=C [value=N] [index=N]   any local symbol
//   global <dn> <name> [value=N] [class=C] [type=T] [index=N]
//                        external symbol (type Global, class Data)
//   extern <dn> <name> [proc]                     undefined external
//
// Dense numbers not named by any directive are filled with entries that
// name nothing (st_str_idn gives -1 for them).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/symtab.h"
#include "symdesc.h"

namespace {

struct Scope {
  enum Kind { kFile, kProc, kBlock } kind;
  long ifd;
  long isym;
  long idn;  // files: their dense number
};

struct Desc {
  std::map<long, DNR> dense;
  std::vector<Scope> scopes;
  std::string path;
  int lineno = 0;

  [[noreturn]] void fail(const char *msg, const std::string &what = "") {
    std::fprintf(stderr, "mksymt: %s:%d: %s%s%s\n", path.c_str(), lineno, msg, what.empty() ? "" : ": ",
                 what.c_str());
    std::exit(1);
  }
};

std::vector<std::string> split(const std::string &line, Desc &d) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    if (i >= line.size() || line[i] == '#') break;
    std::string tok;
    if (line[i] == '"') {
      size_t e = line.find('"', i + 1);
      if (e == std::string::npos) d.fail("unterminated name");
      tok = line.substr(i + 1, e - i - 1);
      i = e + 1;
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') tok += line[i++];
    }
    out.push_back(tok);
  }
  return out;
}

long number(const std::string &s, Desc &d) {
  errno = 0;
  char *end;
  long v = std::strtol(s.c_str(), &end, 0);
  if (s.empty() || *end || errno) d.fail("not a number", s);
  return v;
}

long named(const std::string &s, const char *const *table, int n, Desc &d) {
  for (int i = 0; i < n; ++i)
    if (s == table[i]) return i;
  return number(s, d);
}

// key=value options after the positional words.
struct Opts {
  std::map<std::string, std::string> kv;
  std::vector<std::string> flags;
  bool has(const char *k) const { return kv.count(k) != 0; }
  bool flag(const char *f) const {
    for (auto &x : flags)
      if (x == f) return true;
    return false;
  }
};

Opts options(const std::vector<std::string> &w, size_t from) {
  Opts o;
  for (size_t i = from; i < w.size(); ++i) {
    size_t eq = w[i].find('=');
    if (eq == std::string::npos)
      o.flags.push_back(w[i]);
    else
      o.kv[w[i].substr(0, eq)] = w[i].substr(eq + 1);
  }
  return o;
}

long opt_num(const Opts &o, const char *k, long dflt, Desc &d) { return o.has(k) ? number(o.kv.at(k), d) : dflt; }
long opt_sc(const Opts &o, long dflt, Desc &d) {
  return o.has("class") ? named(o.kv.at("class"), st_msc_ascii, 32, d) : dflt;
}
long opt_st(const Opts &o, long dflt, Desc &d) {
  return o.has("type") ? named(o.kv.at("type"), st_mst_ascii, 64, d) : dflt;
}

void name_dense(Desc &d, const std::string &dn, DNR rec) {
  if (dn == "-") return;
  long n = number(dn, d);
  if (n <= 0) d.fail("dense numbers start at 1", dn);
  if (d.dense.count(n)) d.fail("dense number given twice", dn);
  d.dense[n] = rec;
}

Scope *innermost(Desc &d, Scope::Kind k) {
  for (auto it = d.scopes.rbegin(); it != d.scopes.rend(); ++it)
    if (it->kind == k) return &*it;
  return nullptr;
}

long current_file(Desc &d) {
  Scope *f = innermost(d, Scope::kFile);
  if (!f) d.fail("no file is open");
  st_setfd(f->ifd);
  return f->ifd;
}

long local_symbol(Desc &d, const std::vector<std::string> &w, long st, long sc_default, size_t optfrom) {
  if (w.size() < 3) d.fail("expected a dense number and a name");
  Opts o = options(w, optfrom);
  long ifd = current_file(d);
  long isym = st_symadd(st_stradd(w[2].c_str()), opt_num(o, "value", 0, d), opt_st(o, st, d),
                        opt_sc(o, sc_default, d), opt_num(o, "index", indexNil, d));
  name_dense(d, w[1], DNR{int32_t(ifd), int32_t(isym)});
  return isym;
}

void directive(Desc &d, const std::vector<std::string> &w) {
  const std::string &k = w[0];
  if (k == "file") {
    if (w.size() < 3) d.fail("file needs a dense number and a name");
    Opts o = options(w, 3);
    long idn = st_filebegin(w[2].c_str(), opt_num(o, "lang", 0, d), opt_num(o, "merge", 1, d),
                            opt_num(o, "glevel", 2, d));
    if (idn < 0) d.fail("st_filebegin failed");
    DNR rec = *st_pdn_idn(idn);
    d.scopes.push_back({Scope::kFile, rec.rfd, rec.index, idn});
    name_dense(d, w[1], rec);
  } else if (k == "endfile") {
    if (d.scopes.empty() || d.scopes.back().kind != Scope::kFile) d.fail("endfile without its file");
    st_setfd(d.scopes.back().ifd);
    st_fileend(d.scopes.back().idn);
    d.scopes.pop_back();
  } else if (k == "proc") {
    if (w.size() < 3) d.fail("proc needs a dense number and a name");
    Opts o = options(w, 3);
    long ifd = current_file(d);
    bool is_static = o.flag("static");
    bool no_ext = o.flag("noext");
    long value = opt_num(o, "value", 0, d);
    // The procedure symbol's index names its auxiliary entries: the symbol
    // just past its end, then its type word.
    CFDR *f = st_pcfd_ifd(ifd);
    long iaux = long(f->aux.size());
    f->aux.push_back(AUXU{0});
    f->aux.push_back(AUXU{0});
    f->sync();
    long isym = st_symadd(st_stradd(w[2].c_str()), value, is_static ? stStaticProc : stProc, scText, iaux);
    st_pdadd(isym);
    PDR *p = st_ppd_ifd_isym(ifd, isym);
    p->adr = uint32_t(value);
    p->lnLow = int32_t(opt_num(o, "line", -1, d));
    p->lnHigh = p->lnLow;
    p->framereg = int16_t(opt_num(o, "framereg", 29, d));
    p->frameoffset = int32_t(opt_num(o, "frame", 0, d));
    p->pcreg = int16_t(opt_num(o, "pcreg", 31, d));
    p->regmask = uint32_t(opt_num(o, "regmask", 0, d));
    p->regoffset = int32_t(opt_num(o, "regoffset", 0, d));
    p->fregmask = uint32_t(opt_num(o, "fregmask", 0, d));
    p->fregoffset = int32_t(opt_num(o, "fregoffset", 0, d));
    if (is_static || no_ext) {
      name_dense(d, w[1], DNR{int32_t(ifd), int32_t(isym)});
    } else {
      long iext = st_extadd(st_extstradd(w[2].c_str()), value, stProc, scText, isym);
      name_dense(d, w[1], DNR{kExtIfd, int32_t(iext)});
    }
    d.scopes.push_back({Scope::kProc, ifd, isym, -1});
  } else if (k == "endproc" || k == "endblock") {
    Scope::Kind want = k == "endproc" ? Scope::kProc : Scope::kBlock;
    if (d.scopes.empty() || d.scopes.back().kind != want) d.fail("end without its beginning", k);
    Scope s = d.scopes.back();
    d.scopes.pop_back();
    Opts o = options(w, 1);
    st_setfd(s.ifd);
    SYMR begin = *st_psym_ifd_isym(s.ifd, s.isym);
    long iend = st_symadd(begin.iss, opt_num(o, "value", 0, d), stEnd, scText, s.isym);
    if (want == Scope::kProc) {
      st_paux_ifd_iaux(s.ifd, begin.index)->set_value(int32_t(iend + 1));
    } else {
      st_psym_ifd_isym(s.ifd, s.isym)->index = uint32_t(iend + 1);
    }
  } else if (k == "block") {
    long ifd = current_file(d);
    Opts o = options(w, 1);
    long isym = st_symadd(st_stradd(""), opt_num(o, "value", 0, d), stBlock, scText, indexNil);
    d.scopes.push_back({Scope::kBlock, ifd, isym, -1});
  } else if (k == "lines") {
    Scope *p = innermost(d, Scope::kProc);
    if (!p) d.fail("lines outside a procedure");
    st_setfd(p->ifd);
    for (size_t i = 1; i < w.size(); ++i) {
      long line = number(w[i], d);
      long at = st_lineadd(line);
      PDR *pd = st_ppd_ifd_isym(p->ifd, p->isym);
      if (pd->iline < 0) pd->iline = int32_t(at);
      if (pd->lnLow < 0 || line < pd->lnLow) pd->lnLow = int32_t(line);
      if (line > pd->lnHigh) pd->lnHigh = int32_t(line);
    }
  } else if (k == "local") {
    local_symbol(d, w, stLocal, scAbs, 3);
  } else if (k == "param") {
    local_symbol(d, w, stParam, scAbs, 3);
  } else if (k == "static") {
    local_symbol(d, w, stStatic, scData, 3);
  } else if (k == "label") {
    local_symbol(d, w, stLabel, scText, 3);
  } else if (k == "symbol") {
    Opts o = options(w, 3);
    if (!o.has("type") || !o.has("class")) d.fail("symbol needs type= and class=");
    local_symbol(d, w, 0, 0, 3);
  } else if (k == "global" || k == "extern") {
    if (w.size() < 3) d.fail("expected a dense number and a name");
    Opts o = options(w, 3);
    Scope *f = innermost(d, Scope::kFile);
    if (f) st_setfd(f->ifd);
    long st, sc;
    if (k == "global") {
      st = opt_st(o, stGlobal, d);
      sc = opt_sc(o, scData, d);
    } else {
      st = o.flag("proc") ? stProc : stGlobal;
      sc = scUndefined;
    }
    long iext = st_extadd(st_extstradd(w[2].c_str()), opt_num(o, "value", 0, d), st, sc,
                          opt_num(o, "index", indexNil, d));
    if (!f) st_pext_iext(iext)->ifd = -1;
    name_dense(d, w[1], DNR{kExtIfd, int32_t(iext)});
  } else {
    d.fail("unknown directive", k);
  }
}


Desc *desc;

}  // namespace

void symdesc_begin(const char *path) {
  delete desc;
  desc = new Desc;
  desc->path = path;
  st_cuinit();
}

void symdesc_line(const std::string &text) {
  Desc &d = *desc;
  ++d.lineno;
  std::string line = text;
  if (!line.empty() && line.back() == '\n') line.pop_back();
  auto w = split(line, d);
  if (!w.empty()) directive(d, w);
}

void symdesc_end() {
  Desc &d = *desc;
  if (!d.scopes.empty()) d.fail("a file, procedure or block is still open at the end");
  // Lay the dense numbers out as described; the ones st_filebegin handed
  // out on the way are overwritten.
  long top = d.dense.empty() ? 0 : d.dense.rbegin()->first;
  CHDRR *h = st_currentpchdr();
  while (h->cdn <= top) {
    st_idn_index_fext(indexNil, 1);
    h = st_currentpchdr();
  }
  for (long n = 1; n < h->cdn; ++n) {
    auto it = d.dense.find(n);
    *st_pdn_idn(n) = it != d.dense.end() ? it->second : DNR{0, indexNil};
  }
}
