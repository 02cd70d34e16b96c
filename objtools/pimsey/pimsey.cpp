// pimsey: turns the "|"-separated lines of a System V name list into short
// lines naming each function or data symbol with its type and source line,
// and every other symbol under the function or data symbol before it.
//
// Lines and the context argument may be of any length: the input is read in
// large blocks and each line is taken whole, never cut.  A line with fewer
// than six separators is not a symbol line (the blank lines, the "Symbols
// from" line and the column heading of a name list) and prints nothing.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr const char *kUnknown = "???";
constexpr size_t kBlock = 1 << 16;

std::string context;
std::string_view tag;
std::string out;

void flush_out() {
  std::fwrite(out.data(), 1, out.size(), stdout);
  out.clear();
}

std::string_view skip_blanks(std::string_view s) {
  size_t i = s.find_first_not_of(' ');
  return i == std::string_view::npos ? std::string_view() : s.substr(i);
}

// atoi of the field after its leading blanks, without atoi's overflow.
long line_number(std::string_view s) {
  s = skip_blanks(s);
  bool neg = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  long long v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') break;
    v = v * 10 + (c - '0');
    if (v > 2147483648LL) v = 2147483648LL;
  }
  if (neg) v = -v;
  if (v > 2147483647LL) v = 2147483647LL;
  return long(v);
}

void one_line(std::string_view line) {
  std::string_view field[8];
  int nfields = 0;
  size_t start = 0;
  for (;;) {
    size_t bar = line.find('|', start);
    if (nfields < 7) field[nfields + 1] = line.substr(start, bar == std::string_view::npos ? line.npos : bar - start);
    nfields++;
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  if (nfields < 7) return;
  std::string_view name = line.substr(0, line.find_first_of(" |"));
  std::string_view type = skip_blanks(field[4]);
  std::string_view section = skip_blanks(field[7]);
  bool text = section.substr(0, 5) == ".text";
  if (text || section.substr(0, 5) == ".data") {
    context.assign(name);
    out += context;
    out += " = ";
    if (!type.empty()) {
      out += type;
    } else {
      out += kUnknown;
      if (text) out += "()";
    }
    out += ", <";
    out += tag;
    out += ' ';
    out += std::to_string(line_number(field[6]));
    out += ">\n";
  } else {
    out += context;
    out += " : ";
    out += name;
    out += '\n';
  }
  if (out.size() >= kBlock) flush_out();
}

}  // namespace

int main(int argc, char **argv) {
  context = argc > 1 ? argv[1] : kUnknown;
  tag = argc > 2 ? argv[2] : kUnknown;
  std::string pending;
  static char buf[kBlock];
  for (;;) {
    ssize_t got = read(0, buf, sizeof buf);
    if (got < 0) break;
    if (got == 0) break;
    std::string_view chunk(buf, size_t(got));
    for (;;) {
      size_t nl = chunk.find('\n');
      if (nl == std::string_view::npos) {
        pending.append(chunk);
        break;
      }
      if (pending.empty()) {
        one_line(chunk.substr(0, nl));
      } else {
        pending.append(chunk.substr(0, nl));
        one_line(pending);
        pending.clear();
      }
      chunk.remove_prefix(nl + 1);
    }
  }
  if (!pending.empty()) one_line(pending);
  flush_out();
  std::fflush(stdout);
  return 0;
}
