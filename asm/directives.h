// The directives of binasm that place data or act on symbols and segments:
// alignment, texts, bytes, half words, words and double words, space, the
// repeat directives (refused), symbol visibility, common and external
// symbols, and the segment switches.
#pragma once

#include <cstdint>

void parsealign();
void parseascii(bool zero_terminated);
void parsebyte();
void parseword(int size);
void parsespace();
void parserepeat();
void parseendrep();
// Item writers: count items at the segment's location counter, relocated
// against the symbol record sym when it is not 0 (seg 0: text items written
// with their block).
void doword(int size, int32_t count, int32_t value, int32_t sym, int seg);
// Makes room for `bytes` more bytes at the segment's location counter, all
// at once.  A segment the target's user address space (below 0x80000000)
// cannot hold is no sound binasm: false after the input is ended as
// corrupt, before anything is allocated or a repeat count is walked.
bool reserve_more(int seg, int64_t bytes);
// The same check without making room, for stretches that may become runs.
bool room_for(int seg, int64_t bytes);
// n copies of one byte at the location counter (.space, .byte), as a run
// when long enough.
void byte_fill(int seg, int64_t n, uint8_t byte);
void dodword(int size, int32_t count, int32_t high, int32_t low, int32_t sym, int seg);

void parseglobl();
void parseweakext();
void parseglobabs();
// kind: .comm (8), .lcomm (9) or .extern (45).
void parsecomm(unsigned kind);
void parseseg(int segment);

// Procedure and block markers (.ent 27, .aent 46, .end 24, .bgnb 29,
// .endb 30, .lab 36): most open the next block with their pseudo entry.
void parseend(unsigned kind);
// Source position and modes; keep: the record stays for the next block.
void parseloc(bool &keep);
void parseset(bool &keep);
void parse_option();
// .noalias (48) and .alias (49).
void parse_alias(unsigned kind);
bool check_gp_reg(unsigned reg);
void parseprologue();
void parseedata();
// The exception-table entry of the procedure just ended.
void create_function_table();
void reset_directives();
// The stub of the oldest far branch, written at text address pc (the text
// location counter): the branch re-created over two jumps, one back behind
// the far branch's delay slot and one to its target; the far branch becomes
// a jump (a jal for the linking forms) to the stub.
void gen_br_patch(int32_t pc);
// Every far branch recorded so far gets its stub at the text location.
void write_br_patches();
// Whether the instruction word writes a register the conditional branch
// word tests: such a word cannot stay in the delay slot of a branch that
// turns into a jump to its stub.
bool changes_branch_operand(uint32_t word, uint32_t branch);
void createonefield(int32_t symno, int32_t value, bool relocated);
