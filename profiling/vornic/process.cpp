// vornic's reading of the executable: refusals, the text range and its
// hash, the profiling symbols, one description per procedure with nested
// names and alternate entries, and the walk of the text in address order.
#include "process.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "accum.h"
#include "cshared.h"
#include "libobj/obj.h"
#include "libobj/records.h"
#include "platform/endian.h"
#include "platform/ldfcn.h"
#include "profmsg.h"

namespace vornic {

namespace {

// Turns a profiled executable into a stream of calls on the accumulator. process() opens the file,
// refuses what it cannot handle, gathers the text words and their hash, finds the profiling
// symbols and calls init_instr(). It then builds one descriptor per procedure, sorts them by
// address and walks the text, announcing the procedure, then the line when it changes, then the
// instruction word. The object, the handle, the object list and the kept names outlive process(),
// so reset() has to run before another executable is read.
constexpr int stProc = 6, stEnd = 8, stFile = 11, stStaticProc = 14;
constexpr uint32_t kNilIndex = 0xfffff;

// Arguments the format does not name are ignored. Flushing stdout first keeps the listing ahead of
// the message when both go to one place.
[[noreturn]] void refuse(const char *fmt, const char *a = nullptr, const char *b = nullptr) {
  std::fflush(stdout);
  std::fprintf(stderr, fmt, a, b);
  std::exit(1);
}

// Names live as long as the profile.
std::deque<std::string> kept_names;
// A deque does not move its elements when it grows at the end, so a pointer returned here stays
// good until reset() clears kept_names.
const char *keep(const char *s) { return kept_names.emplace_back(s).c_str(); }

// The executable, read once per run and kept until the listings are done.
obj the_obj;
// The executable's handle while process() reads it: a run that a refusal
// ends leaves it open, for reset() to close.
LDFILE *exe_handle = nullptr;
objList *list = nullptr;

// What the walk needs about one procedure. The address starts as the descriptor's own and gives
// way to the symbol's value when a symbol is found; file points into kept_names.
struct Desc {
  long ifd = 0, ipd = 0;
  std::string name;
  const char *file = "";
  uint32_t address = 0;
  int runtime = 0, alternate = 0;
  PDR pd{};
};

// Finds the name, address and kind of entry by walking the symbols backwards from the procedure's
// own. An end symbol jumps to its opening one, so finished siblings are stepped over and a further
// procedure symbol is an enclosing scope. Languages 1, 7 and 8 put its name in front, so inner
// within outer becomes outer.inner; languages 2 and 3 mark the procedure as an alternate entry
// instead.
void analyze_nesting(LDFILE *h, int lang, Desc &d, const FDR &fd) {
  d.alternate = 0;
  if (ldgetpd(h, d.ipd, &d.pd) != LD_SUCCESS) {
    std::fflush(stdout);
    std::fprintf(stderr, "Cannot get procedure desc (ipd = %ld)\n", d.ipd);
    std::exit(1);
  }
  d.name.clear();
  d.address = d.pd.adr;
  if (d.pd.isym == -1) return;
  long lo = fd.isymBase, hi = long(fd.isymBase) + fd.csym;
  long i = d.pd.isym;
  bool first = true;
  for (long guard = 0; i >= 0 && guard <= hi - lo + 1; ++guard) {
    if (i < lo || i >= hi) break;  // a damaged index leaves the file's symbols
    SYMR s;
    if (ldtbread(h, i, &s) != LD_SUCCESS) {
      std::fflush(stdout);
      std::fprintf(stderr, "Cannot get procedure's symbol (isym = %ld)\n", i);
      std::exit(1);
    }
    if (s.st == stProc || s.st == stStaticProc) {
      const char *nm = ldgetname(h, &s);
      if (!nm) nm = "";
      if (first) {
        first = false;
        d.address = uint32_t(s.value);
        d.name = nm;
        if (s.index == kNilIndex) break;
      } else if (lang == 1 || lang == 7 || lang == 8) {
        d.name = std::string(nm) + "." + d.name;
      } else if (lang == 2 || lang == 3) {
        d.alternate = 1;
        break;
      } else {
        std::fflush(stdout);
        std::fprintf(stderr, "Unknown language in symbol table (%d)\n", lang);
        std::exit(1);
      }
    } else if (s.st == stEnd) {
      if (s.index != kNilIndex) {
        // The index counts from the file's first symbol: with lo at 100, an end at 140 with index
        // 20 leads to 120, and the step at the bottom goes on at 119.
        long to = lo + long(s.index);
        if (to >= i) break;  // must lead outwards
        i = to;
      }
    } else if (s.st == stFile) {
      break;
    }
    if (i == 0) break;
    --i;
  }
}

struct Text {
  uint32_t base = 0, size = 0;
  std::vector<uint32_t> words;
};

bool find_section(LDFILE *h, const char *name, scnhdr &out) {
  // Section headers are numbered from 1. A name may fill all eight bytes without a terminator,
  // hence the bounded compare; out is written on a match alone.
  for (unsigned i = 1; i <= HEADER(h).f_nscns; ++i) {
    scnhdr s;
    if (ldshread(h, i, &s) != LD_SUCCESS) continue;
    if (std::strncmp(s.s_name, name, 8) == 0) {
      out = s;
      return true;
    }
  }
  return false;
}

void coff_text(obj *ob, LDFILE *h, const scnhdr &text, bool has_init, const scnhdr &init, bool has_fini, const scnhdr &fini,
               Text &t) {
  t.base = text.s_vaddr;
  // Summed in 64 bits so that large sizes cannot wrap past the test. The sections are laid end to
  // end as if they were one, which holds because process() has checked that their addresses
  // adjoin.
  uint64_t total = uint64_t(text.s_size) + (has_init ? init.s_size : 0) + (has_fini ? fini.s_size : 0);
  if (total % 4 || total > 0x7FFFFFFF) refuse("cannot read %s section\n", ".text");
  t.size = uint32_t(total);
  std::vector<unsigned char> buf;
  auto get = [&](const char *name, uint32_t size) {
    size_t at = buf.size();
    buf.resize(at + size);
    if (size && (ldnsseek(h, name) != LD_SUCCESS || ldfread(buf.data() + at, 1, size, h) != size))
      refuse("cannot read %s section\n", name);
  };
  get(".text", text.s_size);
  if (has_init) get(".init", init.s_size);
  if (has_fini) get(".fini", fini.s_size);
  int order = obj_codec(ob).order;
  t.words.resize(t.size / 4);
  for (size_t i = 0; i < t.words.size(); ++i) t.words[i] = plat::rd32(order, buf.data() + 4 * i);
}

}  // namespace

// ELF: every executable section, lowest to highest address, gaps included.
bool elf_text_range(obj *o, uint32_t *base, std::vector<uint32_t> *words) {
  const plat::Codec &c = obj_codec(o);
  Elf32_Ehdr eh;
  eh.read(o->o_pelfhdr, c);
  uint32_t lo = 0xFFFFFFFFu, hi = 0, off = 0;
  for (int i = 0; i < eh.e_shnum; ++i) {
    Elf32_Shdr s;
    obj_section(&s, o, i);
    // The file offset follows the lowest section, and the rest is read from there as one run.
    // Sections at 0x400000 of 0x100 bytes and at 0x400200 of 0x40 give a range up to 0x400240, 144
    // words.
    if ((s.sh_flags & 4) && s.sh_size) {
      if (s.sh_addr < lo) lo = s.sh_addr, off = s.sh_offset;
      if (uint64_t(s.sh_addr) + s.sh_size > hi) hi = uint32_t(uint64_t(s.sh_addr) + s.sh_size);
    }
  }
  // With no executable section lo stays above hi, which fails here too. Nothing is stored through
  // the pointers before this test passes.
  if (hi <= lo || lo % 4 || hi % 4 || uint64_t(off) + (hi - lo) > o->o_size) return false;
  *base = lo;
  words->resize((hi - lo) / 4);
  int order = eh.e_ident[5] == 2 ? plat::kBig : plat::kLittle;
  for (size_t i = 0; i < words->size(); ++i) (*words)[i] = plat::rd32(order, o->o_praw + off + 4 * i);
  return true;
}

bool process(Options &o, TextLayout *layout) {
  const char *name = o.executable.c_str();
  obj *ob = obj_open(&the_obj, name);
  if (!ob) profmsg::error("Cannot open %s\n", name);
  bool pic = obj_shared(ob), cpic = obj_call_shared(ob);
  if (pic) refuse("Profiling shared libraries is not currently supported\n");
  if (cpic) {
    static const struct {
      int index;
      const char *name;
    } order[] = {{kFeedback, "-feedback"}, {kDensity, "-density"}, {kTestcoverage, "-testcoverage"}, {kMerge, "-merge"}};
    for (const auto &e : order)
      if (o.word[e.index] || o.set[e.index]) refuse("Option %s is not supported for shared object yet\n", e.name);
  }
  if (!add_obj(&list, name)) profmsg::error("Cannot open %s\n", name);
  LDFILE *h = exe_handle = ldopen(name, nullptr);
  // A stripped file has no tables to read: it is refused as stripped below.
  if (!h || (ldreadst(h, -1) != LD_SUCCESS && HEADER(h).f_symptr != 0)) refuse("cannot open executable '%s'\n", name);
  if (cpic && o.word[kZalto]) {
    do_zalto(o, list);
    if (ldclose(h)) exe_handle = nullptr;
    return false;
  }

  scnhdr text{}, init{}, fini{}, lib{};
  if (!find_section(h, ".text", text)) refuse("Cannot read text section header\n");
  bool has_init = find_section(h, ".init", init), has_fini = find_section(h, ".fini", fini);
  if (layout) {
    layout->has_init = has_init;
    layout->init_start = has_init ? init.s_vaddr : 0;
  }
  // The sections must adjoin in memory: .text at 0x400000 of 0x1000 bytes wants .init at exactly
  // 0x401000.
  if (has_init && init.s_vaddr != text.s_vaddr + text.s_size)
    refuse("%s section must follow %s section\n", ".init", ".text");
  if (has_fini && fini.s_vaddr != text.s_vaddr + text.s_size + (has_init ? init.s_size : 0))
    refuse("%s section must follow %s section\n", ".fini", ".text");
  if (find_section(h, ".lib", lib)) refuse("Sorry, to use 'vornic' you must relink with non-shared libraries\n");
  if (HEADER(h).f_symptr == 0 || !SYMTAB(h)) refuse("Cannot profile a stripped executable\n");

  Text t;
  if (obj_otype(ob) == OT_ELF) {
    if (!elf_text_range(ob, &t.base, &t.words)) refuse("cannot read %s section\n", ".text");
    t.size = uint32_t(t.words.size() * 4);
  } else coff_text(ob, h, text, has_init, init, has_fini, fini, t);
  uint32_t hash = 0;
  // Rotates left by five, then mixes in the word, so the order of the words counts: 0x80000001
  // rotates to 0x30. zalto's pass1() folds its text words the same way, and a change here needs
  // the same change there.
  for (uint32_t w : t.words) hash = ((hash << 5) | (hash >> 27)) ^ w;
  const uint32_t last_addr = t.base + t.size;

  // The profiling symbols.
  uint32_t mcount = 0xFFFFFFFFu, eprol = 0xFFFFFFFFu, etext = 0xFFFFFFFFu;
  const CHDRR *st = SYMTAB(h);
  const long nloc = st->hdr.isymMax;
  for (long i = 0; i < st->hdr.iextMax; ++i) {
    if (mcount != 0xFFFFFFFFu && eprol != 0xFFFFFFFFu && etext != 0xFFFFFFFFu) break;
    SYMR s;
    // External symbols are numbered after the isymMax local ones.
    if (ldtbread(h, nloc + i, &s) != LD_SUCCESS) break;
    const char *nm = ldgetname(h, &s);
    if (!nm) continue;
    if (mcount == 0xFFFFFFFFu && std::strcmp(nm, "_mcount") == 0) {
      mcount = uint32_t(s.value);
      if (o.word[kDebug]) std::printf("  *mcount_add = %x ", mcount);
    } else if (eprol == 0xFFFFFFFFu && (std::strcmp(nm, "eprol") == 0 || std::strcmp(nm, "__eprol") == 0)) {
      eprol = uint32_t(s.value);
      if (o.word[kDebug]) std::printf("  *eprol_addr = %x ", eprol);
    } else if (etext == 0xFFFFFFFFu && (std::strcmp(nm, "_etext") == 0 || std::strcmp(nm, "etext") == 0)) {
      etext = uint32_t(s.value);
      if (o.word[kDebug]) std::printf("  *etext_add = %x ", etext);
    }
  }

  const int num_procs = st->hdr.ipdMax;
  InitResult kind = init_instr(o, num_procs, mcount, t.base, eprol, etext, hash, t.size);
  bool (*handler)(uint32_t) = o.word[kZalto] ? zal_instruction : new_instruction;

  std::vector<Desc> descs;
  descs.reserve(size_t(num_procs > 0 ? num_procs : 0));
  for (long ifd = 0; ifd < st->hdr.ifdMax; ++ifd) {
    const FDR &fd = st->pfd[ifd];
    int lang = int(fd.lang);
    const char *fname = "";
    if (fd.rss >= 0 && fd.rss < fd.cbSs && fd.issBase >= 0 && long(fd.issBase) + fd.rss < st->hdr.issMax)
      fname = st->pss + fd.issBase + fd.rss;
    fname = keep(fname);  // the tables go with the handle
    int runtime = !o.word[kZalto] && (std::strcmp(fname, "../mcount.s") == 0 || std::strcmp(fname, "../mon.c") == 0 ||
                                      std::strcmp(fname, "../crt0.s") == 0);
    for (long k = 0; k < fd.cpd; ++k) {
      Desc d;
      d.ifd = ifd;
      d.ipd = long(fd.ipdFirst) + k;
      d.file = fname;
      d.runtime = runtime;
      analyze_nesting(h, lang, d, fd);
      descs.push_back(std::move(d));
    }
  }
  if (long(descs.size()) != num_procs) refuse("Procedure count of the symbolic header disagrees with its files\n");
  std::vector<Desc *> sorted;
  for (Desc &d : descs) sorted.push_back(&d);
  // Stable, so procedures at one address keep their table order. The earlier ones then get an
  // empty range and the last one the instructions: two at 0x400100 with the next at 0x400140 get
  // none and 16.
  std::stable_sort(sorted.begin(), sorted.end(), [](const Desc *a, const Desc *b) { return a->address < b->address; });

  const LINER *lines = st->pline;
  const long nlines = st->hdr.ilineMax;
  const Desc *main_entry = nullptr;
  for (size_t k = 0; k < sorted.size(); ++k) {
    Desc &d = *sorted[k];
    new_proc(d.file, keep(d.name.c_str()), d.address, d.pd.regmask, d.pd.fregmask, d.runtime,
             d.alternate);
    // An alternate entry has its line numbers looked up through the last full procedure before it;
    // with none before it, the first alternate entry serves.
    if (!d.alternate || !main_entry) main_entry = &d;
    uint32_t end = k + 1 < sorted.size() ? sorted[k + 1]->address : last_addr;
    if (end > last_addr) end = last_addr;
    uint32_t begin = d.address;
    // The procedure has been announced but has no words of its own in the text. The test also
    // keeps the index into t.words in range.
    if (begin < t.base || begin >= end) continue;
    long prev_line = -1;
    // Only the lines of the procedure's own file: the padding after a
    // file's last procedure has none.
    const FDR &own = st->pfd[main_entry->ifd];
    const int64_t file_lines = int64_t(own.ilineBase), file_end = std::min<int64_t>(file_lines + own.cline, nlines);
    for (uint32_t a = begin; a < end; a += 4) {
      long line = 0;
      if (main_entry->pd.iline != -1) {
        int64_t at = int64_t(main_entry->pd.iline) + (int64_t(a) - int64_t(main_entry->address)) / 4;
        if (at >= file_lines && at < file_end && lines) line = lines[at];
        if (line < 0) line = 0;
      }
      // prev_line starts at -1, so the first instruction reports its line even when that is 0.
      if (line != prev_line) {
        new_line(uint32_t(line));
        prev_line = line;
      }
      bool was_mcount = handler(t.words[(a - t.base) / 4]);
      if (was_mcount && kind.kind == 1 && kind.samples) break;
    }
  }
  if (ldclose(h)) exe_handle = nullptr;
  return true;
}

void reset() {
  reset_accum();
  reset_cshared();
  if (exe_handle) ldaclose(exe_handle);
  exe_handle = nullptr;
  if (the_obj.o_praw) obj_discard(&the_obj);
  the_obj = obj();
  while (list) {
    objList *n = list;
    list = n->next;
    obj_discard(static_cast<obj *>(n->data));
    std::free(n);
  }
  // Cleared last, because new_proc() was given pointers into these strings.
  kept_names.clear();
}

}  // namespace vornic
