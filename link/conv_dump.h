// A record of the code conversion for checking it from outside: when the
// environment names a file in TELMAR_CONV_DUMP, each converted object's code
// as it was read (words and relocations), the output address of each of its
// instructions and its procedures are written there once the conversion has
// placed them.  Tests give the file to the conversion checker.
#pragma once

struct obj_file;

// The object's code and relocations before the link touches them (before
// the GOT's set-up gives low halves their output bits).
void conv_dump_snapshot(obj_file *o);
// Writes every snapshot with the final addresses (after the converted text
// has been placed).
void conv_dump_write();
