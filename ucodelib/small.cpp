// The library's small routines around text files and the clock.
#include "internal.h"
#include "platform/rt.h"
#include "ucode.h"

namespace ucode {

void abort() { rt::exit(255); }

}  // namespace ucode

void openinput(rt::Text &file, const char *name) { rt::reset(file, name, kFilenameLen); }

void openoutput(rt::Text &file, const char *name) { rt::rewrite(file, name, kFilenameLen); }

int64_t getclock() { return rt::clock(1); }

bool eopage(rt::Text &file) { return rt::peek_char(file) == 12; }

void readpage(rt::Text &file) { rt::next_char(file); }

void openstdout(rt::Text &) {}
void opnstdin(rt::Text &) {}
void printdate(rt::Text &) {}
void printtime(rt::Text &) {}
