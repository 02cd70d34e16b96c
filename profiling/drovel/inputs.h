// drovel's inputs: the executable's text range and the basic-block address
// and count files of one profiled run, read and checked.
#pragma once

#include <cstdint>
#include <vector>

namespace drovel {

// The instruction words of the text range, as instruction values, with one
// spare zero word after the last.
extern std::vector<uint32_t> text;
extern uint32_t text_offset;  // start address / 4
extern uint32_t text_words;
extern int text_order;  // byte order of the executable (plat::kBig/kLittle)

// With -use_relocation: per text word, non-zero where a relocation applies
// (its symbol field).  Empty when there is no map.
extern std::vector<uint32_t> relocation;

// One procedure of the executable; the last three fields are filled by
// the block walk.  The 64-bit totals are pairs, low word first.
struct Procedure {
  const char *name;
  uint32_t address;
  uint32_t regmask, fregmask;
  uint32_t framesize;
  int32_t first_line;
  uint32_t calls;
  uint32_t instructions[2];
  uint32_t cycles[2];
};
// n_procedures records sorted by address, then the end marker (address
// 0xffffffff).  Empty when the file has no symbol table.
extern std::vector<Procedure> procedure_table;
// The expanded line numbers of the symbolic table: one per instruction word.
extern std::vector<int32_t> line_numbers;
extern uint32_t n_procedures;
void make_procedure_table(const char *exe);

// The block files: bbaddrs and bbcounts are the words after the magic and
// the hash; ncounts is the address file's word count less 3.
extern std::vector<uint32_t> addrs_file, counts_file;
extern uint32_t *bbaddrs, *bbcounts;
extern uint32_t ncounts;

void read_executable();
void read_block_files();
// The text hash of the text range: h = rotl(h, 5) ^ word.
// The block walk.  The current block's counts, read by the model.
extern uint32_t count, bbcount, takencount, untakencount;
// Executed instructions over all blocks, and the disassembly's threshold.
extern uint64_t dinst;
extern uint32_t dislimit1;
void compute_dinst();
// The entry after block i (past its taken-branch entry), whose address
// ends block i.
uint32_t next_block(uint32_t i);
// Hands every block with a non-zero count to `analyze`: its first word, its
// first relocation entry (null without a map), its length and address.
using BlockFn = void (*)(const uint32_t *words, const uint32_t *reloc, uint32_t n, uint32_t addr);
void walk_blocks(BlockFn analyze);

uint32_t text_hash(const uint32_t *words, uint32_t n);

}  // namespace drovel
