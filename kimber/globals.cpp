/*
 * Holds the one State that kimber's parts share, and writes its warnings and its fatal
 * out-of-memory message to err.
 */
#include "globals.h"

namespace kimber {

State g;

void out_of_memory() {
  rt::flush(rt::output());
  rt::write_string(rt::err(), "kimber: out of memory\n");
  rt::exit(1);
}

void warn_at_line(const char *text) {
  rt::Text &e = rt::err();
  rt::write_string(e, kWarn);
  rt::write_string(e, text);
  rt::write_cardinal(e, uint32_t(g.line), 6);
  rt::writeln(e);
  rt::flush(e);
}

}  // namespace kimber
