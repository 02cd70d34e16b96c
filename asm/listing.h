// The assembly listing of -l: optimisation counts, the symbolic tables, the
// relocation table, the disassembled text, the data segments in hexadecimal,
// the assembler's symbol table and the segment layout; and the one-line
// disassembly the scheduler traces use.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

// The 8-character listing name of a segment.
std::string_view segment_listing_name(int seg);

void wrhex(std::string &out, uint32_t value, int digits, char fill);
void writename(std::string &out, const char *name, int width);
void wrchar(std::string &out, uint8_t byte);
// One instruction line; word index -1 prints no address.
void disasm_text(FILE *f, int32_t word_index, uint32_t word, bool swap);
void disasm_text_acc(int32_t index);
void disasm_text_file(uint32_t word);

// The part printed before the symbolic tables are written (it ends with
// their dump), and the part after.
void listing_first_part();
void listing_second_part();
