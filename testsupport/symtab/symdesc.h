// Builds the current compile unit's symbol tables from mksymt's description
// language, one directive line at a time (the language is listed at the top
// of symdesc.cpp).  A bad line ends the program with a message naming the
// description's path and line.  Test-only.
#pragma once

#include <string>

// Starts a new compile unit (st_cuinit); `path` names the description in messages.
void symdesc_begin(const char *path);
void symdesc_line(const std::string &line);
// Checks that every scope is closed and lays out the dense numbers; the
// tables are then ready for st_writest.
void symdesc_end();
