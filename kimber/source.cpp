// Source lines shown as comment lines before the ucode of each line.
#include <cstring>

#include "globals.h"

namespace kimber {

void opensource(const char *chars, int32_t count) {
  size_t n = count > 0 ? size_t(count) : 0;
  if (n > kFilenameLen) n = kFilenameLen;
  rt::pad_copy(g.sourcename, kFilenameLen, std::string_view(chars ? chars : "", chars ? n : 0));
  rt::reset(g.source, g.sourcename, kFilenameLen);
  g.source_named = true;
  g.sline = 1;
}

// Fills u2 with source line `line` (no characters when there is none).
void packline(int32_t line) {
  g.u2 = Bcrec();
  g.u2.Opc = Ucomm;
  g.u2.Constval.Ival = 0;
  // Without a named source the file reads as empty.
  if (!g.source_named) return;
  if (line < g.sline) {
    rt::reset(g.source, g.sourcename, kFilenameLen);
    g.sline = 1;
  }
  if (line < 1) return;  // no line has that number: the skip reaches the end
  while (g.sline < line) {
    if (rt::eof(g.source)) return;
    rt::readln(g.source);
    g.sline++;
  }
  if (rt::eof(g.source)) return;
  int32_t n = 0;
  while (!rt::eoln(g.source) && n < int32_t(kStringtextLen)) g.strptr[n++] = char(rt::next_char(g.source));
  rt::readln(g.source);
  g.sline++;
  g.u2.Constval.Ival = n;
  g.u2.Constval.Chars = g.strptr;
}

}  // namespace kimber
