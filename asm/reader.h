// The binasm input of ostrel and its statement reader: the file read once,
// front to back, and walked record by record with one record of look-ahead, every value
// that selects a table entry or counts records checked before use, and
// parsestmt, which reads one basic block at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "binasm.h"

// ---- The input (binasmfyle) ----
// Opens the file and reads its first records; false with errno set when it
// cannot be opened or read.
bool binasm_open(const char *name);
// The name the input was opened under (for messages).
const char *binasm_name();
// The number of 16-byte records; the bytes beyond the last whole record make
// the file corrupt (binasm_whole_records tells).
std::size_t binasm_record_count();
bool binasm_whole_records();
// The current record; valid while !binasm_eof().
const binasm_rec &binasm_current();
bool binasm_eof();
// Advances to the next record and checks it (kind, opcode, registers, symbol
// number); a bad one is reported and ends the input.
void binasm_get();
// Advances to the record that belongs to the current one (a .dword's or a
// dli's second record) without reading it as a record of its own; false after
// reporting a corrupt file when there is none.
bool binasm_get_second();
// Takes the text of `length` characters that the records after the current
// one carry and leaves the last of them current; false after reporting a
// corrupt file when the text runs past the end.
bool binasm_take_text(uint32_t length, std::string &out);
// The Error for a file that is not sound binasm; the input then ends.
void binasm_corrupt();
// Ends the input at once (the rest is not read).
void binasm_stop();
void binasm_close();
// Checks the current record as binasm_get does (the driver uses it on the
// first record, once the symbol table is known).
bool binasm_check_current();

// ---- Reader state ----
extern bool pendinginstr;    // a block-opening record waits for the next block
extern int32_t lastinstr;    // the kind that ended the previous block
extern int32_t lastsymno;
extern int32_t lastdata;     // .edata's data symbol number
extern bool endofbasicb;
extern bool ignore_frames;
extern int32_t currentent;   // symbol number of the procedure being read (0 none)
extern uint8_t lastsegment;
extern int32_t lastic;
extern const int32_t which_ent[2];

void reset_reader();

// Reads records until the current basic block is complete or the input ends.
void parsestmt();

// A record that a later part of the assembler handles: an Internal error
// naming it, and the input ends there (what follows could not be placed).
void not_handled_kind(unsigned kind);
void not_handled_opcode(unsigned opcode);
// The listing's names of a kind and an opcode ("op N" past the named ones).
std::string binasm_kind_name(unsigned kind);
std::string binasm_opcode_name(unsigned opcode);
