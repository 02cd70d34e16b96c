// The text writer of the ucode converter: the same inituwrite and uwrite as
// the binary writer (declared in ucode.h), one instruction per line, and the
// routines around it.  Link `ucode_text` to get it.
#pragma once

#include <cstddef>

#include "ucode.h"

// Blanks written before each line; 0 after inituwrite.
void set_u_indent(int n);
// Throws away what was written (a named output is truncated to empty; the
// standard output is left alone) and makes every later uwrite a no-op.
void stopucode();
// Write a comment record holding the identifier's 32 characters, or the
// file name's characters without its trailing blanks.
void ucoid(const char *id);       // an Identname
void ucofname(const char *name);  // a Filename
// Lengths of an Identname and a Filename without their trailing blanks.
size_t idlen(const char *id);
size_t fnamelen(const char *name);
// The letter of a data type and of a memory type; NUL when it has none.
char getdtyname(unsigned t);
char getmtyname(unsigned m);
