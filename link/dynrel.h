// The dynamic relocations of a dynamic output (.rel.dyn): one entry per
// stored word that the run-time linker may have to move, collected while
// pass 2 relocates and written sorted by symbol.
#pragma once

#include <cstdint>

#include "libobj/records.h"

struct OUTBUF;

// Entries collected so far, the null entry included (0 before the first).
int relscn_entries();
// The entry at position k, in collection order (sorted after write_relscn).
Elf32_Rel relscn_entry(int k);
// Null entries up to n in all: a word pass 1 counted that pass 2 did not
// hand over keeps DT_RELSZ true to what is written.
void pad_relscn(int n);
// Sorts the entries by symbol index and writes them, padded to 16 bytes.
void write_relscn(OUTBUF *buf);
void reset_dynrel();
