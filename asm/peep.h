// The peephole passes the list scheduler runs over a block before its graph
// is built: a forward pass that remembers what registers and memory words
// hold (copies read through their source, reloads become moves) and a
// backward pass over liveness (dead results, moves, compare-and-branch
// folds, sign-extension pairs before narrow stores, multiply-add fusion).
#pragma once

#include <cstdint>

// Descriptor bits of one instruction word.
enum : uint32_t {
  kPdMemory = 0x100,
  kPdReadRt = 0x200,
  kPdReadRs = 0x400,
  kPdFpRt = 0x800,
  kPdWriteRd = 0x100000,
  kPdWriteRt = 0x200000,
  kPdStore = 0x400000,
  kPdCond = 0x1000000,
  kPdRtCopy = 0x2000000,
  kPdLoadMove = 0x4000000,
};
inline uint32_t pd_size(uint32_t d) { return (d >> 12) & 3; }
inline uint32_t pd_kind(uint32_t d) { return (d >> 16) & 7; }
extern const int32_t sz_map[4];

struct PeepDecoded {
  uint32_t desc;
  int rs, rt, rd, fn;
};
// The descriptor and fields of a word; sets is_move for moves.
PeepDecoded peep_decode(uint32_t word);
extern int is_move;

// Contents of registers (0..63) and memory words (72 + k).
struct Ctnt {
  int32_t kind;
  int16_t size;
  int16_t value;
};
inline constexpr int kCtntEntries = 372;
inline constexpr int kMemEntriesFirst = 72;  // entry of memory word 0
inline constexpr int kMemCtnt = 300;
extern Ctnt ctnt[kCtntEntries];
extern int32_t imm_psym[kCtntEntries];
struct MemCtnt {
  int16_t displacement;
  int16_t base;
  int32_t symbol;
};
extern MemCtnt mem_ctnt[kMemCtnt];
extern int32_t n_memory;

void init_ctnt();
void peep_reg(uint32_t word, int32_t index, int32_t symbol, int32_t block);
int peep_postinc(int32_t i, int s, int d, int32_t block);
void do_passII_opt(int32_t block);
