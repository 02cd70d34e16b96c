// telmar's driver: start-up, the one walk over the command line (options
// set state, inputs go to pass 1 as they are met), the end-of-run sequence,
// the interrupt handler and the statistics report.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "diag.h"
#include "globals.h"
#include "libobj/records.h"
#include "liblist.h"
#include "messages.h"
#include "output.h"
#include "tables.h"
#include "telmar.h"
#include "ucode_link.h"

// Turns the command line into one complete link. telmar_main sets the defaults and walks the
// arguments once: option stores switches in globals, while input and library hand files to pass1
// on the spot, so what pass 1 sees depends on the options to the left of a file. check_shared_flag
// takes the value of sharable after an input, and options compare it with -4 to tell whether an
// input has already fixed the kind of link. After the walk come open_output, the layout, pass2 and
// close_output, in that order, and the exit status is worked out from the error and warning
// counts.
MEXTR *pextscn[13];

namespace {

bool starts(const char *s, const char *prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }
bool is(const char *s, const char *name) { return std::strcmp(s, name) == 0; }

// The position in the argument list, shared between the loop in telmar_main and the options that
// take a value. value moves i onto the argument it returns, so the loop's own increment then steps
// past it.
struct Walk {
  int argc;
  char **argv;
  int i;  // the argument at hand

  [[noreturn]] void unknown() {
    error(2, msg::kUnknownFlag, argv[i]);
    // error is not declared noreturn, so this call is what keeps the promise made in the
    // signature.
    telmar_exit(1);
  }
  // The value an option takes from the next argument; `fmt` with `name`
  // reports its absence.
  const char *value(const char *fmt, const char *name = nullptr) {
    // The last argument has nothing after it; class 2 ends the run here, before argv is read past
    // its end.
    if (i + 1 >= argc) {
      if (name)
        error(2, fmt, name);
      else
        error(2, "%s", fmt);
    }
    return argv[++i];
  }
  const char *value_of(const char *name) { return value(msg::kArgMissing, name); }
};

// Refuses an option that would turn a shared link into another kind once an input has been read.
// Before the first input the same option is accepted, and the callers then reset sharable
// themselves.
void refuse_in_shared_link(const char *text) {
  if (check_shared_flag != -4 && sharable != 0) error(2, msg::kSharedIncompat, text);
}

void not_supported(const char *text) { error(2, msg::kNotSupported, text); }

// Sets the -G value, which must stay 0 in three cases: a shared link with an input already read,
// -c (outmagic 0x123) and -A. The last two warn when the value asked for was not 0. The options -c
// and -A also clear Gflag themselves, so either order of the options ends with 0.
void set_gp_size(int value) {
  Gflag = value;
  if (check_shared_flag != -4 && sharable != 0) Gflag = 0;
  if (outmagic == 0x123) {
    if (value != 0) error(8, "Warning: -c overrides -G value, -G 0 must/is being used\n");
    Gflag = 0;
  }
  if (Aflag) {
    if (value != 0) error(8, "Warning: -A overrides -G value, -G 0 must/is being used\n");
    Gflag = 0;
  }
}

void make_shared() {
  if (rflag) error(2, msg::kIncompatR, "shared");
  make_dso_magic_sym();
  // Tested before sharable changes: after an input only a link that is already -shared may pass,
  // so repeating the option does no harm.
  if (check_shared_flag != -4 && sharable != 2)
    error(2, "Shared and non-shared are incompatible, flags must precede all object files\n");
  sharable = 2;
  linking_main = 0;
}

// Replaces the first default directory and empties the second; the third and fourth stay in use.
void only_default_dir(const char *dir) {
  default_dirs[0] = dir;
  default_dirs[1].clear();
}

// -hidden_symbols and -no_preempt_symbols: one name per line; a line of any
// length is one name.
void read_name_file(const char *path, const char *option, bool hidden, int argc) {
  FILE *f = std::fopen(path, "r");
  if (!f) error(2, "-%s: bad file name\n", option);
  char *line = nullptr;
  size_t cap = 0;
  ssize_t n;
  while ((n = ::getline(&line, &cap, f)) > 0) {
    if (line[0] == '\n') continue;
    // The last line of a file may lack its newline, so it is cut only when present.
    if (line[n - 1] == '\n') line[--n] = '\0';
    // getline reuses its buffer for the next line, so the name is copied. The tables keep a
    // pointer into that copy, so the strings in name_store must stay where they are as it grows.
    name_store.emplace_back(line, size_t(n));
    char *name = name_store.back().data();
    if (hidden) {
      list_add(&hide_sym, name, "hidden", 1);
    } else {
      int k = getsymbuf(argc);
      ytab[k].name = name;
      ytab[k].nopreempt = 1;
      // Has to follow each getsymbuf call for such a name: the next index is computed from this
      // counter.
      ++nopreempt_sym;
    }
  }
  std::free(line);
  std::fclose(f);
}

// Adds one symbol to ytab, to be traced (-y) or marked as not preemptible. Exactly one of the two
// counters goes up, which getsymbuf relies on.
void add_ytab(const char *name, bool trace, int argc) {
  int k = getsymbuf(argc);
  ytab[k].name = name;
  if (trace) {
    ytab[k].trace = 1;
    ++yflag;
  } else {
    ytab[k].nopreempt = 1;
    ++nopreempt_sym;
  }
}

// Passes a -l argument to pass1. In a shared SVR4 link, -lc is special: the library is read with a
// flag raised for just that call, and then the interpreter file itself is read as a further input.
void library(const char *arg, const char *text) {
  if (svr4flag && sharable != 0 && is(text, "lc")) {
    if (!abiflag) {
      lib_so1_flag = 1;
      pass1(arg);
      lib_so1_flag = 0;
    } else {
      telmar_so1_flag = 1;
      pass1(arg);
      telmar_so1_flag = 0;
      // Only the stock interpreter path is swapped; one chosen with -I before this point is kept.
      if (pt_interp_name == "/usr/lib/libc.so.1") {
        pt_interp_name = "/usr/lib/telmar.so.1";
        rel_pt_interp_name = "telmar.so.1";
      }
    }
    // No separator is added, so the first default directory must end in a slash; after a bare -L
    // it is empty and the file name stands alone.
    std::string path = default_dirs[0] + rel_pt_interp_name;
    pass1(path.c_str());
  } else {
    pass1(arg);
  }
  check_shared_flag = sharable;
}

void input(const char *arg) {
  // For a shared or call_shared link the reordering state and the section symbols are prepared
  // before pass1 reads the file. This runs for each such input, and make_dso_magic_sym does
  // nothing after its first time.
  if (relocatable == 0 && sharable > 0) {
    reorganize_init();
    do_init_noalias();
    keep1order = 1;
    make_dso_magic_sym();
  }
  pass1(arg);
  // -i therefore covers only the next input file, and a later -init is no longer in conflict with
  // it.
  iflag = 0;
  check_shared_flag = sharable;
}

// Handles one option, chosen by its first letter and then by its full text. Some letters reject
// words they don't know through unknown, while others (R, S, _, a, v) ignore them and b, c, f and
// i treat them as the short form, so the order of the tests within a case matters.
void option(Walk &w) {
  const char *arg = w.argv[w.i];
  const char *t = arg + 1;
  // A leading k is dropped, so -ko is handled as -o.
  if (*t == 'k') ++t;
  if (is(t, "minabi")) {
    quon_minabi_flag = 1;
    return;
  }
  switch (*t) {
    case '6':
      if (!is(t, "64data")) w.unknown();
      _64dataflag = 1;
      error(9, "-64data is not supported yet, ignoring.\n");
      return;
    case 'A':
      if (is(t, "ABI")) {
        if (vflag) error(9, "-ABI option no longer required, ignoring.\n");
        return;
      }
      if (!is(t, "A")) w.unknown();
      {
        const char *base = w.value_of("A");
        if (Aflag) error(2, "-A: only one base file allowed\n");
        if (check_shared_flag != -4) error(2, "-A: must precede all other object files\n");
        refuse_in_shared_link("A");
        // The state is set before pass1 because the base file is read at once, as the first input
        // of the link.
        Aflag = 1;
        outmagic = 0x107;
        Gflag = 0;
        sharable = 0;
        pass1(base);
        check_shared_flag = sharable;
      }
      return;
    case 'B':
      // A separate value is either a word or a hexadecimal base address: "-B static" sets
      // no_archive, while "-B 1000" sets sb_base to 0x1000. Text joined to the letter goes to
      // Bstring instead.
      if (is(t, "B")) {
        const char *v = w.value_of("B");
        if (is(v, "dynamic")) {
          no_archive = 0;
        } else if (is(v, "static")) {
          no_archive = 1;
        } else {
          sb_base = uint32_t(htoi(v));
          Bflag = 1;
        }
      } else {
        Bstring = t + 1;
      }
      return;
    case 'D':
      if (!is(t, "D")) w.unknown();
      d_base = uint32_t(htoi(w.value_of("D")));
      Dflag = 1;
      return;
    case 'E':
      if (is(t, "EB")) {
        headersex = 0;
      } else if (is(t, "EL")) {
        // Looks at sharable as it stands now, so -non_shared must come before -EL unless sharable
        // is already 0.
        if (sharable != 0) error(2, "Invalid option, -EL must be used with -non_shared option \n");
        headersex = 1;
      } else {
        w.unknown();
      }
      return;
    case 'F':
    case 'z':
      if (t[1] != '\0') w.unknown();
      outmagic = 0x10b;
      return;
    case 'G':
      if (!is(t, "G")) w.unknown();
      // After -_SYSTYPE_SVR4 this letter means a shared object and takes no value; otherwise the
      // next argument is the size.
      if (svr4flag)
        make_shared();
      else
        set_gp_size(std::atoi(w.value_of("G")));
      return;
    case 'I':
      if (!is(t, "I")) w.unknown();
      pt_interp_name = w.value("pathname missing for -I\n");
      return;
    case 'J':
      if (svr4flag && is(t, "Jsfm")) return;
      w.unknown();
    case 'K':
      if (svr4flag) {
        if (is(t, "Kfpe") || is(t, "Kmau") || is(t, "Ksd") || is(t, "Ksz") || is(t, "Kminabi") ||
            is(t, "KPIC"))
          return;
        w.unknown();
      }
      if (t[1] == '\0') w.unknown();
      only_default_dir(t + 1);
      return;
    case 'L':
      if (t[1] == '\0') {
        default_dirs[0].clear();
        Ltab.emplace_back();
      } else {
        Ltab.emplace_back(t + 1);
      }
      return;
    case 'M':
      Mflag = 1;
      return;
    case 'N':
      if (!is(t, "N")) w.unknown();
      refuse_in_shared_link(t);
      outmagic = 0x107;
      sharable = 0;
      return;
    case 'Q':
      if (!is(t, "Q")) w.unknown();
      lazy_eval = 1;
      return;
    case 'R':
      if (is(t, "ROM")) {
        refuse_in_shared_link(t);
        sharable = 0;
        rom_flag = 1;
        outmagic = 0x107;
      }
      return;
    case 'S':
      if (is(t, "S")) Sflag = 1;
      return;
    case 'T':
      if (!is(t, "T")) w.unknown();
      rd_base = uint32_t(htoi(w.value_of("T")));
      Tflag = 1;
      return;
    case 'V':
      if (is(t, "V")) {
        std::fprintf(stderr, "%s version %d.%d\n", w.argv[0], 3, 0);
      } else if (starts(t, "VS")) {
        vstamp = std::atoi(w.value_of("VS"));
      } else {
        w.unknown();
      }
      return;
    case 'W':
      if (!svr4flag)
        error(2, "Invalid flag usage: %s, -Wx,-option must appear after -_SYSTYPE_SVR4 \n", arg);
      if (is(t, "Wx,-G")) {
        set_gp_size(std::atoi(w.value_of("G")));
      } else if (starts(t, "Wx,-K") && t[5] != '\0') {
        only_default_dir(t + 5);
      } else {
        w.unknown();
      }
      return;
    case 'Y':
      if (!is(t, "Y")) w.unknown();
      Yflag = 1;
      return;
    case '_':
      if (is(t, "_SYSTYPE_SVR4")) svr4flag = 1;
      return;
    case 'a':
      if (is(t, "abi")) abiflag = 1;
      else if (is(t, "all")) all = 1;
      return;
    case 'b':
      if (is(t, "bestGnum")) {
        bestGnumflag = 1;
      } else if (is(t, "bestGnumtable")) {
        bestGnumflag = bestGnumtableflag = 1;
      } else {
        bflag = 1;
      }
      return;
    case 'c':
      if (is(t, "count")) {
        countflag = 1;
      } else if (is(t, "countall")) {
        countflag = 1;
        countall = 1;
      } else if (is(t, "call_shared")) {
        if (rflag) error(2, msg::kIncompatR, "call_shared");
        sharable = 1;
        linking_main = 1;
        make_dso_magic_sym();
      } else if (is(t, "coff")) {
        ELFflag = 0;
        abi_output = 0;
      } else if (is(t, "check_registry")) {
        registry_file_name = w.value(msg::kArgMissingCap, "check_registry");
        registry_mode = 1;
      } else {
        // Any other word starting with c lands here. The magic number 0x123 is what set_gp_size
        // later tests to keep Gflag at 0.
        ++cflag;
        outmagic = 0x123;
        Gflag = 0;
      }
      return;
    case 'd':
      if (is(t, "d")) {
        dflag = 1;
      } else if (is(t, "dwopcode")) {
        dwopcodeflag = 1;
        error(9, "-dwopcode is not supported yet, ignoring.\n");
      } else if (is(t, "dy")) {
        sharable = 1;
      } else if (is(t, "dn")) {
        sharable = 0;
      } else {
        w.unknown();
      }
      return;
    case 'e':
      if (is(t, "e")) {
        entrypt = senter_mext(w.value_of("e"));
      } else if (is(t, "elf")) {
        ELFflag = 1;
      } else if (is(t, "exact_version")) {
        liblist_flags = 1;
      } else if (is(t, "exclude")) {
        const char *name = w.value("-exclude: object name missing\n");
        list_add(&exclude_object, const_cast<char *>(name), "exclude", 1);
      } else if (is(t, "extra_text_sections")) {
        extra_text_sections = std::atoi(w.value_of("extra_text_sections"));
        extra_text_sections_defined = 1;
      } else {
        w.unknown();
      }
      return;
    case 'f':
      if (is(t, "fansi")) {
        fansi = 1;
      } else if (is(t, "fini")) {
        fini_proc_name = w.value(msg::kArgMissingCap, "fini");
      } else {
        // Any other word starting with f takes the next argument as a hexadecimal number.
        fflag = uint32_t(htoi(w.value_of("f")));
      }
      return;
    case 'g':
      // A bare -g means level 2, and -g3 gives 3. Levels 1 and 2 switch the jump optimisation off,
      // and -jmpopt is ignored at those levels, so the two options give the same result in either
      // order.
      gflag = t[1] == '\0' ? 2 : std::atoi(t + 1);
      if (gflag == 1 || gflag == 2) jmpoptflag = 0;
      return;
    case 'h':
      if (is(t, "hidden")) {
        dsohidden = 1;
        not_supported(t);
      } else if (is(t, "hidden_symbol")) {
        const char *name = w.value("-hidden_symbol: symbol name missing\n");
        list_add(&hide_sym, const_cast<char *>(name), "hidden", 1);
      } else if (is(t, "hidden_symbols")) {
        read_name_file(w.value("-hidden_symbols: missing file name\n"), "hidden_symbols", true,
                       w.argc);
      } else {
        w.unknown();
      }
      return;
    case 'i':
      if (is(t, "init")) {
        const char *name = w.value(msg::kArgMissingCap, "init");
        // -i and -init exclude each other, so each branch tests for the trace left by the other.
        if (iflag) error(2, "-i and -init are incompatible\n");
        init_proc_name = name;
      } else if (is(t, "ignore_version")) {
        liblist_flags = 2;
      } else {
        if (init_proc_name) error(2, "-i and -init are incompatible\n");
        iflag = 1;
      }
      return;
    case 'j':
      if (is(t, "jmpopt") && (gflag == 0 || gflag == 3)) {
        if (sharable > 0) error(2, msg::kSharedIncompat, t);
        jmpoptflag = telmar_type == 1 ? 1 : 0;
      }
      return;
    case 'l':
      library(arg, t);
      return;
    case 'm':
      if (is(t, "m")) mflag = 1;
      else if (is(t, "mips2")) mips2flag = 1;
      else if (is(t, "mips3")) mips3flag = 1;
      else w.unknown();
      return;
    case 'n':
      if (is(t, "n")) {
        outmagic = 0x108;
      } else if (is(t, "nN")) {
        refuse_in_shared_link(t);
        sharable = 0;
        outmagic = 0x108;
        cont_layout = 1;
      } else if (is(t, "ncr")) {
        compact_rlc = 0;
      } else if (is(t, "nlm")) {
        linking_main = 0;
      } else if (is(t, "neworder")) {
        neworder = 1;
      } else if (is(t, "no_unresolved")) {
        no_unresolved = 1;
      } else if (is(t, "nophdr")) {
        no_elf_phdr = 1;
      } else if (is(t, "none")) {
        all = 0;
      } else if (is(t, "no_archive")) {
        no_archive = 1;
      } else if (is(t, "nobal")) {
        no_bal = 1;
      } else if (is(t, "noreorg")) {
        reorg_flag = 0;
      } else if (is(t, "noremove")) {
        remove_flag = 0;
      } else if (is(t, "no_library_replacement")) {
        nolibrepl = 1;
      } else if (is(t, "nojmpopt")) {
        jmpoptflag = 0;
      } else if (is(t, "no_preempt_symbol")) {
        add_ytab(w.value("-nopreempt_symbol: symbol name missing\n"), false, w.argc);
      } else if (is(t, "no_preempt_symbols")) {
        read_name_file(w.value("-no_preempt_symbols: missing file name\n"), "no_preempt_symbols",
                       false, w.argc);
      } else if (is(t, "non_shared")) {
        refuse_in_shared_link(t);
        sharable = 0;
        abi_output = 0;
      } else if (is(t, "noro")) {
        const char *name = w.value("-noro: object name missing\n");
        list_add(&noreorg_obj, const_cast<char *>(name), "noreorg", 1);
      } else if (is(t, "nocount") && !countall) {
        countflag = 0;
      } else if (is(t, "non_hidden")) {
        dsohidden = 0;
        not_supported(t);
      } else if (is(t, "no_preempt")) {
        preempt = 0;
        not_supported(t);
      } else {
        w.unknown();
      }
      return;
    case 'o':
      if (is(t, "oldreg")) {
        oldreg = 1;
      } else {
        outputfile = w.value_of("o");
        oflag = 1;
        // The output name serves as soname only while the default is in place; a -soname given
        // earlier is kept, and a later one replaces it.
        if (soname == "a.so") soname = outputfile;
      }
      return;
    case 'p':
      if (is(t, "p")) {
        const char *name = w.value("-p: file name missing\n");
        // Only the first -p counts; later ones still use up their argument.
        if (ptab.empty()) ptab.push_back(name);
      } else if (is(t, "preempt")) {
        preempt = 1;
        not_supported(t);
      } else {
        w.unknown();
      }
      return;
    case 'q':
      if (!is(t, "q")) w.unknown();
      qflag = 1;
      return;
    case 'r':
      if (is(t, "r")) {
        refuse_in_shared_link(t);
        rflag = relocatable = 1;
        sharable = 0;
        compact_rlc = 0;
        // Makes the link count as having met an input, so a later -A is refused.
        check_shared_flag = 0;
      } else if (is(t, "remove")) {
        reorganize_init();
        reorg_flag = 2;
      } else if (is(t, "reorg1")) {
        reorg_flag = 1;
        keep1order = 1;
      } else if (is(t, "reorginfo")) {
        reorginfo = 1;
      } else if (is(t, "rpath")) {
        set_rpath(w.value_of("rpath"));
      } else {
        w.unknown();
      }
      return;
    case 's':
      if (is(t, "s")) {
        sflag = 1;
      } else if (is(t, "set_version")) {
        const char *v = w.value_of("set_version");
        // Needs -shared earlier on the command line, since sharable is checked at once.
        if (sharable != 2) error(2, "Invalid option, -set_version must be used with -shared option \n");
        // An empty version is stored as none.
        soversion = *v ? v : nullptr;
      } else if (is(t, "shared")) {
        make_shared();
      } else if (is(t, "soname")) {
        soname = w.value_of("soname");
      } else if (starts(t, "std")) {
        if (starts(t, "std1")) ansi_mode = 1;
      } else if (is(t, "systype")) {
        std::string prefix = w.value("-systype: argument missing\n");
        // Brings the prefix to the form "/dir": "sysv/" becomes "/sysv", and a default directory
        // "/lib/" then becomes "/sysv/lib/". A lone "/" is left as it is.
        if (prefix.empty() || prefix[0] != '/') prefix.insert(0, "/");
        if (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
        // The prefix goes onto the directories as they are now, so a second -systype is put in
        // front of the first, and a directory set later by -K gets none.
        for (int k : {1, 2, 3, 0}) default_dirs[k] = prefix + default_dirs[k];
      } else {
        w.unknown();
      }
      return;
    case 't':
      if (!is(t, "transitive_link")) w.unknown();
      transitive_link = 1;
      return;
    case 'u':
      if (is(t, "u")) {
        senter_mext(w.value_of("u"));
      } else if (is(t, "update_registry")) {
        registry_file_name = w.value("-UPDATE_REGISTRY: name missing\n");
        registry_mode = 0;
      } else {
        w.unknown();
      }
      return;
    case 'v':
      if (is(t, "v")) {
        vflag = 1;
        std::fprintf(stderr, "%s: Pass 1\n", progname);
      } else if (is(t, "vr")) {
        reorganize_dump = 1;
      } else if (is(t, "v_file")) {
        v_filename = w.value_of("v_file");
      }
      return;
    case 'w':
      // The level is a pair of bits: bit 0 mutes warnings in verror and dump_gpwarn, bit 1 makes
      // counted warnings fail the run. So 1 is silent, 2 prints and exits with status 1, and 3 is
      // silent but still exits with 1.
      if (is(t, "w") || is(t, "w1")) warn_lev = 1;
      else if (is(t, "w2")) warn_lev = 2;
      else if (is(t, "w3")) warn_lev = 3;
      else w.unknown();
      return;
    case 'x':
      if (!is(t, "x")) w.unknown();
      xflag = 1;
      return;
    case 'y':
      if (t[1] == '\0') error(2, "-y: symbol name missing\n");
      add_ytab(t + 1, true, w.argc);
      return;
    default:
      w.unknown();
  }
}

// Raises the soft data and address-space limits to their hard limits. A failure is only reported
// and the link goes on with the limits it has.
void raise_limits() {
  for (int res : {RLIMIT_DATA, RLIMIT_AS}) {
    struct rlimit rl;
    if (::getrlimit(res, &rl) != 0 || (rl.rlim_cur = rl.rlim_max, ::setrlimit(res, &rl) != 0))
      std::perror("setrlimit fails");
  }
}

void install_signals() {
  struct sigaction old;
  // When SIGINT is already ignored, as for a job started in the background, neither handler is
  // installed and SIGTERM keeps its current action.
  if (::sigaction(SIGINT, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) return;
  struct sigaction sa {};
  sa.sa_handler = onintr;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
}

}  // namespace

// Reads hexadecimal digits without a prefix: "1a" gives 1 * 16 + 10 = 26, while "0x10" is an error
// at the x. An empty text gives 0, and beyond eight digits the leading ones are shifted out, so
// "123456789" gives 0x23456789.
int htoi(const char *text) {
  uint32_t v = 0;
  for (const char *p = text; *p; ++p) {
    int d;
    if (*p >= '0' && *p <= '9') d = *p - '0';
    else if (*p >= 'a' && *p <= 'f') d = *p - 'a' + 10;
    else if (*p >= 'A' && *p <= 'F') d = *p - 'A' + 10;
    else {
      error(2, msg::kBadHex, text);
      return 0;
    }
    v = (v << 4) + uint32_t(d);
  }
  return int(v);
}

// Appends an empty entry to ytab and returns its index. The index is the sum of the two counters,
// which equals the old length as long as callers raise one of them per entry: with two traced
// names and one non-preemptible name it returns 3. The argument is not used.
int getsymbuf(int) {
  ytab.push_back(ytab_entry{nullptr, 0, 0, 0});
  return yflag + nopreempt_sym;
}

void make_dso_magic_sym() {
  // The .text slot doubles as the mark that the symbols were entered, so repeated calls cost
  // nothing.
  if (pextscn[1]) return;
  static const struct {
    const char *name;
    int scn;
  } kSections[] = {{".text", 1}, {".init", 7}, {".fini", 12}, {".data", 3},
                   {".sdata", 4}, {".rdata", 2}, {".sbss", 5}, {".bss", 6}};
  // The section number is the index, so the slots of pextscn without an entry in this table are
  // not touched here.
  for (const auto &s : kSections) pextscn[s.scn] = senter_mext(s.name);
}

void show_stats() {
  std::printf("%s: internal data structure statistics:\n", progname);
  stat_mext();
  stat_mssext();
  stat_extmap();
  stat_extlink();
  stat_mfd();
  stat_mssfd();
  stat_fdmap();
  stat_mfi();
  stat_obj_file();
  stat_mdn();
  stat_dnmap();
  stat_labmap();
}

// Only what is safe in a signal handler: the temporary goes, the run ends.
void onintr(int) {
  discard_output_from_signal();
  ::_exit(1);
}

// Runs the whole link and ends in telmar_exit, never by a plain return in normal use. The defaults
// must be in place before the walk, since options change them and inputs are read during it.
void telmar_main(int argc, char **argv) {
  raise_limits();
  g_argc = argc;
  g_argv = argv;
  progname = argv[0];
  // Needs progname, which it passes on to the library messages, and comes before anything that may
  // report through the hooks.
  bind_library_messages();
  if (argc < 2) {
    std::fprintf(stderr, msg::kUsage, progname, progname);
    telmar_exit(1);
  }
  install_signals();

  telmar_type = 1;
  // Only the last part of the path decides the type: "/bin/corvin3" selects type 2 with the suffix
  // "3".
  const char *slash = std::strrchr(argv[0], '/');
  const char *base = slash ? slash + 1 : argv[0];
  if (starts(base, "corvin")) {
    telmar_type = 2;
    sharable = 0;
    countflag = 0;
    version_suffix = base + 6;
  } else {
    // For other names the first six characters are dropped, whatever they are: "telmar5" gives
    // "5", and a name of six or fewer gives an empty suffix.
    version_suffix = std::strlen(base) > 6 ? base + 6 : "";
  }
  default_dirs[0] = default_dir_ccs;
  default_dirs[1] = default_dir_cmplrs + version_suffix + "/";
  default_dirs[2] = default_dir_lib;
  default_dirs[3] = default_dir_local;

  hostsex = gethostsex();
  // 2 is neither of the values that -EB (0) and -EL (1) set, so it marks a byte order not yet
  // chosen.
  headersex = 2;
  targetsex = 2;
  init_merge_gpt();

  Walk w{argc, argv, 1};
  for (; w.i < argc; ++w.i) {
    const char *arg = argv[w.i];
    if (arg[0] != '-')
      input(arg);
    else
      option(w);
  }

  // Tested after the walk because -call_shared and -coff may come in either order.
  if (sharable == 1 && ELFflag == 0) error(1, msg::kDynamicCoff);
  if (check_quickstart_liblist(p_liblist_head, p_allliblist_head) == 0) dt_flags &= ~1;
  // Leaves before open_output, so a run without objects never opens an output.
  if (iobj_fileMax == 0) {
    std::fflush(stdout);
    std::fputs(msg::kNoObject, stderr);
    telmar_exit(1);
  }
  open_output();
  if (test_opened_hook) test_opened_hook();
  if (telmar_type == 1) {
    layout();
  } else {
    // The type 2 link has its own layout and turns ELF output off, whatever the options asked for.
    ELFflag = 0;
    ucode_layout();
  }
  if (vflag) std::fprintf(stderr, "%s: Pass 2\n", progname);
  pass2();
  close_output();
  if (telmar_type == 1 && bestGnumflag) bestGnum();
  if (qflag) show_stats();
  if (vflag) {
    std::fprintf(stderr, "%d extended GOT code sequences generated\n", quon_long_GOT_count);
    std::fprintf(stderr, "%d GP relative GOT code sequences generated\n", quon_normal_GOT_count);
  }
  int status = 0;
  // Errors that let the run go on (class 10) still give status 1 here; warnings alone do so only
  // when bit 1 of warn_lev is set.
  if (errors || warnings) status = (errors || (warn_lev & 2)) ? 1 : 0;
  telmar_exit(status);
}

// Reports a failed list allocation under the name of the list. Class 1 normally exits inside
// error; the call after it guarantees that control does not come back to the caller.
[[noreturn]] void list_alloc_failed(const char *what) {
  error(1, msg::kListMemory, what);
  telmar_exit(1);
}
