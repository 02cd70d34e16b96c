// kimber: prints a binary ucode file as text ucode, rebuilding expression
// trees by default (-i) or line by line (-n), with source lines interleaved
// and a range of source lines selectable.
#include <cstring>
#include <string_view>

#include "globals.h"
#include "ucode_text.h"

namespace kimber {
namespace {

// The number after "key:" up to the first non-digit; none gives 0.
int32_t option_number(std::string_view digits) {
  int64_t v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') break;
    v = v * 10 + (c - '0');
    if (v > INT32_MAX) v = INT32_MAX;
  }
  return int32_t(v);
}

void option(std::string_view opt) {
  std::string_view key = opt.substr(1);
  size_t colon = key.find(':');
  if (colon != std::string_view::npos) {
    int32_t v = option_number(key.substr(colon + 1));
    key = key.substr(0, colon);
    if (key == "zfromline") g.firstline = v;
    else if (key == "ztoline") g.lastline = v;
    return;
  }
  if (key == "i") g.tree = true;
  else if (key == "n") g.tree = false;
  else rt::caseerror(2, 185, "kimber");
}

void warn(std::string_view text) {
  rt::Text &e = rt::err();
  rt::write_string(e, kWarn);
  rt::write_string(e, text);
}

// Everything after the end of the program is copied line by line.
[[noreturn]] void copy_rest() {
  for (;;) {
    readuinstr(g.u, g.strptr);
    if (g.u.Opc == Ueof) break;
    set_u_indent(0);
    uwrite(g.u);
  }
  rt::flush(rt::err());
  rt::exit(0);
}

}  // namespace
}  // namespace kimber

int main(int argc, char **argv) {
  using namespace kimber;
  rt::init_args(argc, argv);
  if (rt::argc() <= 1) {
    rt::write_string(rt::err(), kUsage);
    rt::writeln(rt::err());
    rt::exit(2);
  }
  static Filename input, output, arg;
  std::memset(input, ' ', sizeof input);
  std::memcpy(output, "out:", 4);
  std::memset(output + 4, ' ', sizeof output - 4);
  int names = 0;
  for (int i = 1; i < rt::argc(); i++) {
    rt::get_arg(i, arg, sizeof arg);
    if (arg[0] == '-') {
      option(rt::padded(arg, sizeof arg));
    } else if (names == 0) {
      std::memcpy(input, arg, sizeof arg);
      names++;
    } else if (names == 1) {
      std::memcpy(output, arg, sizeof arg);
      names++;
    }
  }

  uini();
  initur(input);
  inituwrite(output);
  g.strptr = static_cast<char *>(alloc_new(kStringtextLen, &g.ustack_heap));
  if (!g.strptr) out_of_memory();
  if (g.tree) start_trees();

  for (;;) {
    Bcrec &u = g.u;
    readuinstr(u, g.strptr);
    if (u.Opc == Uloc) {
      g.line = u.Length;
      g.writing = g.firstline <= g.line && g.line <= g.lastline;
      if (g.writing) {
        packline(g.line);
        if (g.u2.Constval.Ival > 0) uwrite(g.u2);
      }
    }
    if (u.Opc == Ubgn && !(u.Length == 3 && u.offset == 0)) {
      rt::Text &e = rt::err();
      warn("u-code ");
      rt::write_integer(e, u.Length, 0);
      rt::write_char(e, '.');
      rt::write_integer(e, u.offset, 0);
      rt::write_string(e, " instead of 3.0\n");
    }
    if (u.Opc == Ueof) {
      warn("pre-mature end of Ucode file\n");
    } else if (g.writing) {
      if (g.tree) convert_in_tree_mode();
      else uwrite(u);
    }
    if (u.Opc == Uoptn && u.I1 == 0) {
      // A source option: the next record names the source file.
      readuinstr(u, g.strptr);
      if (g.writing && u.Opc != Ueof) uwrite(u);
      if (u.Opc == Ucomm) {
        opensource(u.Constval.Chars, u.Constval.Ival);
      } else {
        warn("Missing file name after TSOURCE Optn.\n");
        rt::flush(rt::err());
      }
    }
    if (u.Opc == Ustp || u.Opc == Ueof) copy_rest();
  }
}
