// Printing the current table: st_dump (every file, then dense numbers and
// externals) and st_printfd (one file), each limited to the kinds of the
// mask.
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "internal.h"

using namespace symtab_detail;

namespace {

// String lookups give null for an offset outside the table, and passing null to %s is undefined,
// so a visible marker is printed instead.
const char *name_or(const char *s) { return s ? s : "<bad string index>"; }
// The mask keeps the index inside the 32-entry table whatever value is passed. st_name does the
// same with 63 for its 64 entries.
const char *sc_name(uint32_t sc) { return st_msc_ascii[sc & 31]; }
const char *st_name(uint32_t st) { return st_mst_ascii[st & 63]; }

// Output is gathered in one buffer per call and written at once.
class Out {
 public:
  explicit Out(FILE *fp) : fp_(fp ? fp : stdout) {}
  // Nothing reaches the stream until the object is destroyed, so text written directly to the same
  // stream in the meantime would come out ahead of the dump.
  ~Out() {
    std::fwrite(buf_.data(), 1, buf_.size(), fp_);
    std::fflush(fp_);
  }
  // The implicit this counts as argument 1, so the format is argument 2 and the checked values
  // start at 3.
  void operator()(const char *fmt, ...) __attribute__((format(printf, 2, 3))) {
    char tmp[512];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(tmp, sizeof tmp, fmt, ap);
    va_end(ap);
    if (n < 0) return;
    // vsnprintf returns the full length without the NUL even when it had to cut. 511 characters
    // still fit in tmp; 512 need the second pass with a 513-byte buffer.
    if (size_t(n) < sizeof tmp) {
      buf_.append(tmp, size_t(n));
      return;
    }
    std::string big(size_t(n) + 1, '\0');
    // The first vsnprintf used up the argument list, so it must be started again before the second
    // pass.
    va_start(ap, fmt);
    std::vsnprintf(big.data(), big.size(), fmt, ap);
    va_end(ap);
    buf_.append(big.data(), size_t(n));
  }

 private:
  FILE *fp_;
  std::string buf_;
};

// Serves local and external symbols alike. The caller looks up the name, because iss refers to a
// different string table in each case.
void symbol_line(Out &o, long i, const SYMR &s, const char *name) {
  o("    [%5ld] %-24s value 0x%08" PRIx32 " st %-10s sc %-10s index 0x%05" PRIx32 " iss %" PRId32 "\n", i,
    name_or(name), uint32_t(s.value), st_name(s.st), sc_name(s.sc), s.index, s.iss);
}

// ifd must be a valid file number, since it indexes the files directly. st_printfd checks it first
// and st_dump stays within the file count.
void print_file(Out &o, Table &t, long ifd, long mask) {
  CFDR &f = t.files[size_t(ifd)];
  // Brings the descriptor up to date before its counts are printed, because the file may have
  // grown since the last sync.
  f.sync();
  const FDR &d = f.fd;
  // The file heading is printed whatever the mask, so a mask with no per-file bits still lists
  // every file name.
  o("\nFile %ld: %s\n", ifd, name_or(f.ss->at(d.rss)));
  if (mask & ST_PFDS) {
    o("  address 0x%08" PRIx32 "  language %s  merge %u  readin %u  %s-endian  glevel %u\n", d.adr,
      st_mlang_ascii[d.lang & 31], d.fMerge, d.fReadin, d.fBigendian ? "big" : "little", d.glevel);
    o("  symbols %" PRId32 " (base %" PRId32 ")  lines %" PRId32 " (base %" PRId32 ", %" PRId32
      " bytes at %" PRId32 ")  procedures %d (first %u)\n",
      d.csym, d.isymBase, d.cline, d.ilineBase, d.cbLine, d.cbLineOffset, int(d.cpd), unsigned(d.ipdFirst));
    // Optimization entries appear only as this count and base; no mask bit lists them one by one.
    o("  auxiliaries %" PRId32 " (base %" PRId32 ")  optimization entries %" PRId32 " (base %" PRId32
      ")  relative files %" PRId32 " (base %" PRId32 ")  string bytes %" PRId32 " (base %" PRId32 ")\n",
      d.caux, d.iauxBase, d.copt, d.ioptBase, d.crfd, d.rfdBase, d.cbSs, d.issBase);
  }
  if (mask & ST_PSYMS) {
    o("  Local symbols (%zu):\n", f.sym.size());
    for (size_t i = 0; i < f.sym.size(); ++i) symbol_line(o, long(i), f.sym[i], f.ss->at(f.sym[i].iss));
  }
  if (mask & ST_PPDS) {
    o("  Procedures (%zu):\n", f.pd.size());
    for (size_t i = 0; i < f.pd.size(); ++i) {
      const PDR &p = f.pd[i];
      // A procedure has no name of its own and takes that of its local symbol. An isym that is
      // negative or past the symbols gives null, which name_or turns into the marker.
      const char *name = p.isym >= 0 && size_t(p.isym) < f.sym.size() ? f.ss->at(f.sym[size_t(p.isym)].iss) : nullptr;
      o("    [%5zu] %-24s address 0x%08" PRIx32 " isym %" PRId32 " iline %" PRId32 " lines %" PRId32 "..%" PRId32
        " (bytes at %" PRId32 ")\n",
        i, name_or(name), p.adr, p.isym, p.iline, p.lnLow, p.lnHigh, p.cbLineOffset);
      o("            frame $%d+%" PRId32 " return $%d  regmask 0x%08" PRIx32 " at %" PRId32
        "  fregmask 0x%08" PRIx32 " at %" PRId32 "  iopt %" PRId32 "\n",
        int(p.framereg), p.frameoffset, int(p.pcreg), p.regmask, p.regoffset, p.fregmask, p.fregoffset, p.iopt);
    }
  }
  if (mask & ST_PLINES) {
    o("  Lines (%zu):", f.line.size());
    // Ten numbers go on a row: at i = 0, 10, 20 the separator is a line break with indent,
    // otherwise a blank.
    for (size_t i = 0; i < f.line.size(); ++i) o("%s%6" PRId32, i % 10 ? " " : "\n   ", f.line[i]);
    o("\n");
  }
  if (mask & ST_PAUXS) {
    o("  Auxiliaries (%zu):\n", f.aux.size());
    for (size_t i = 0; i < f.aux.size(); ++i) {
      const AUXU &a = f.aux[i];
      // The same word is shown raw, as a number, as type information and as a file and index pair,
      // since nothing in the entry itself says which reading applies.
      TIR ti = a.ti();
      RNDXR r = a.rndx();
      o("    [%5zu] 0x%08" PRIx32 "  value %" PRId32 "  ti bt %u tq %u,%u,%u,%u,%u,%u%s%s  rndx %u:%u\n", i, a.w,
        a.value(), ti.bt, ti.tq0, ti.tq1, ti.tq2, ti.tq3, ti.tq4, ti.tq5, ti.fBitfield ? " bitfield" : "",
        ti.continued ? " continued" : "", r.rfd, r.index);
    }
  }
  if (mask & ST_PRFDS) {
    o("  Relative files (%zu):\n", f.rfd.size());
    for (size_t i = 0; i < f.rfd.size(); ++i) o("    [%5zu] %" PRId32 "\n", i, f.rfd[i]);
  }
}

}  // namespace

void st_printfd(FILE *fp, long ifd, long mask) {
  Table &t = tab();
  Out o(fp);
  // The early return still prints the message, because the destructor of o writes it out.
  if (!t.file(ifd)) {
    o("no file %ld (the table has %zu)\n", ifd, t.files.size());
    return;
  }
  print_file(o, t, ifd, mask);
}

void st_dump(FILE *fp, long mask) {
  Table &t = tab();
  // Syncs the whole table before the totals and the files are printed.
  t.sync();
  {
    Out o(fp);
    o("Symbol table: %zu files, %zu externals, %zu dense numbers, %" PRId32 " bytes of external strings\n",
      t.files.size(), t.ext.size(), t.dn.size(), t.ssext.size());
    for (size_t i = 0; i < t.files.size(); ++i) print_file(o, t, long(i), mask);
    if (mask & ST_PDNS) {
      o("\nDense numbers (%zu):\n", t.dn.size());
      for (size_t i = 0; i < t.dn.size(); ++i) {
        const DNR &d = t.dn[i];
        const char *name = st_str_idn(long(i));
        // st_noname() is the pointer value -1, not a string, so it must be replaced before it
        // reaches %s.
        if (name == st_noname()) name = "";
        // With kExtIfd in rfd the index counts in the externals; otherwise rfd is a file number
        // and the index a symbol in that file.
        if (d.rfd == kExtIfd)
          o("    [%5zu] external %-8" PRId32 " %s\n", i, d.index, name);
        else
          o("    [%5zu] file %" PRId32 " symbol %" PRId32 " %s\n", i, d.rfd, d.index, name);
      }
    }
    if (mask & ST_PEXTS) {
      o("\nExternals (%zu):\n", t.ext.size());
      for (size_t i = 0; i < t.ext.size(); ++i) {
        const EXTR &e = t.ext[i];
        // External names are offsets into the external strings, not into the strings of the file
        // in e.ifd.
        symbol_line(o, long(i), e.asym, t.ssext.at(e.asym.iss));
        // The second line appears only when it has something to tell: an external with file -1 and
        // no flags takes one line.
        if (e.ifd != -1 || e.weakext || e.jmptbl || e.cobol_main)
          o("            file %" PRId32 "%s%s%s\n", e.ifd, e.weakext ? " weak" : "", e.jmptbl ? " jump-table" : "",
            e.cobol_main ? " cobol-main" : "");
      }
    }
  }
}
