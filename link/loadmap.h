// The load maps of -m and -M, the static shared-library map, and savestr.
#pragma once

// The System V memory map: every output section with the input sections
// placed in it (-m).
void sysVloadmap();
// The files and archive members linked, in order (-M).
void bsd42loadmap();
// The segments of the static shared libraries the link uses (-m).
void libsysVloadmap();
// A fresh copy of s; the run ends when memory has run out.
char *savestr(const char *s);
