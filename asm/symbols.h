// The assembler's symbols, addressed by the symbol number each binasm record
// carries; the segment images and their byte-order-aware stores; labels bound
// to locations, forward branches resolved when their label is bound, and the
// branches that had to become jumps waiting for their stubs.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string_view>
#include <vector>

#include "chunked.h"
#include "globals.h"
#include "platform/endian.h"

// One symbol.  Links are record indices into `symbols` (0 none).
struct Symbol {
  int32_t next = 0;        // creation order, filled by the object writer
  int32_t older = 0;       // the symbol created just before this one
  int32_t label_link = 0;  // next label waiting in its segment
  int32_t fwd_ref = 0;     // newest forward branch waiting on it (add_forward_ref); 0 none
  const char *name = "";   // NUL-terminated
  int32_t value = 0;       // offset in its segment
  int32_t sym_number = 0;
  int32_t idn = 0;         // the symbol number
  int32_t st_index = 0;
  int32_t ref_count = 0;
  int32_t iss = 0;
  int32_t size = 0;
  uint8_t seg = 10;
  char kind = 'u';
  bool external = false;
  bool small = false;
  bool defined = false;
  bool has_frame = false, has_mask = false, has_fmask = false, weak = false;
  uint8_t frame_reg = 64, return_reg = 64;
  int32_t weak_target = 0;
  int32_t frame_size = 0;
  int32_t mask = 0, mask_offset = 0, fmask = 0, fmask_offset = 0;
  int32_t file = -1, line = 0;
};

// Symbol records; record 0 is "no symbol".
// In chunks: a program of many labels never moves or copies its symbols as
// they are made, and a record's reference stays good while others are added.
extern ChunkedArray<Symbol> symbols;
inline Symbol &sym(int32_t rec) { return symbols[size_t(rec)]; }
extern int32_t lastsym;

// The number-to-record tables: sym_tab for n >= 0, neg_sym_tab for -n.
// A file may name any number, so the array grows only as far as the
// records made so far justify; numbers past it are kept in `far`.
struct SymTable {
  int32_t *slot = nullptr;
  int32_t alloc_len = 0;
  std::map<int32_t, int32_t> far;
  // The record of number i (i >= 0), or 0.
  int32_t find(int32_t i) const {
    if (i < alloc_len) return slot[i];
    auto it = far.find(i);
    return it == far.end() ? 0 : it->second;
  }
};
extern SymTable sym_tab, neg_sym_tab;

// The record of symbol n, or 0 (after an internal assertion) when n lies
// outside its table; callers then skip the construct.
int32_t stp(int32_t n);
// Makes sure symbol n exists and returns its record.
int32_t enterstp(int32_t n);
// A new record of its own (the literal pools, the procedure being read).
int32_t new_symbol_record();
void init_symptr(int32_t rec, int32_t n);
int32_t enterlabel(int32_t n);
// As enterlabel, with the name the reader collected from the records that
// follow the current one.
int32_t entersym(int32_t n, std::string_view name);
// Declares symbol n a label of the segment; the record, or 0 for a number
// outside the tables.
int32_t defineasym(int32_t n, int seg);
// Binds the labels waiting in the segment to its location counter, aligned.
void definealabel(int seg, int32_t alignment);
void do_forward_branches(int32_t rec);
// Makes the branch at a text offset wait on the label until it is bound; the
// label's first waiting branch counts it in fixup_count.  The waiting
// branches of all labels share one pool, so a label costs no allocation of
// its own.
void add_forward_ref(Symbol &s, int32_t text_offset);
// The number of branches waiting on the label.
size_t forward_ref_count(const Symbol &s);
// Patches the displacement of the branch at a text offset: 0 patched, 1 an
// unconditional b that became j, 2 a conditional branch that became j (its
// old word in oldpattern).
int set_branch_target_at(int32_t text_offset, int32_t displacement);
// The same on a word in hand (host order).
int set_branch_target(uint32_t &word, int32_t displacement);

// Branches that became jumps and wait for their stubs, first in first out.
void build_br_patch(uint32_t pattern, int32_t offset, int32_t target);
void get_br_patch(uint32_t &pattern, int32_t &offset, int32_t &target);
bool br_patch_pending();
// Whether a label or procedure of the text is bound to the offset.
bool text_label_at(int32_t offset);

// ---- Segment images ----
// A long stretch of one repeated pattern in a segment (.space, a repeated
// .byte, .half, .word, .dword or floating-point value, an alignment gap) is
// kept as a description, not as bytes: a segment of a gigabyte then costs
// memory only for what is not repeated, and is written out piece by piece.
// In text such stretches are data the program placed there: the passes that
// rewrite the text in place only ever touch instruction words, which are
// always plain bytes.
struct SegmentRun {
  int32_t at = 0;            // offset in the segment
  int32_t len = 0;
  int64_t before = 0;        // bytes of the runs before this one
  uint8_t pattern[16] = {};  // the byte at offset x is pattern[(x - at) % plen]
  uint8_t plen = 1;
};
struct SegmentImage {
  unsigned char *bytes = nullptr;  // every byte outside the runs, in order
  int32_t alloc_len = 0;
  int64_t used = 0;                // bytes placed through segment_bytes
  std::vector<SegmentRun> runs;    // in offset order
  int64_t run_bytes = 0;
};
extern SegmentImage memory[kNumSegments];
// Runs are made from this length on; shorter stretches are plain bytes.
// Small enough that a file of many stretches just below it cannot make the
// segment large: a binasm record of 16 bytes then places at most 256 times
// its size in plain bytes.
inline constexpr int32_t kSegmentRunMin = 1 << 12;
// Appends `len` bytes of the pattern (1, 2, 4, 8 or 16 bytes) at the
// segment's location counter as a run and moves the counter past it; false
// (nothing done) for a stretch too short to be worth a run.  The caller has
// checked that the counter stays within the target's address space.
bool append_run(int seg, const unsigned char *pattern, int plen, int64_t len);
// The n bytes at offset `offset` of the segment, as plain bytes the caller
// may read and write: grows the image as needed and turns the part of
// a run they fall in into bytes first.
unsigned char *segment_bytes(int seg, int32_t offset, int32_t n);
// The byte at `offset`, from the bytes or from a run.
uint8_t segment_byte(int seg, int32_t offset);
// The word at `offset` in the target byte order, read without changing the
// image (a word inside a run stays part of it).
uint32_t segment_word(int seg, int32_t offset);
// The run that holds offset x, or null when x is a plain byte.
SegmentRun *segment_run_at(int seg, int32_t x);
// The bytes the segment's image covers, runs included.
inline int64_t segment_capacity(int seg) { return int64_t(memory[seg].alloc_len) + memory[seg].run_bytes; }
// Passes the segment's first `size` bytes to `put` in order, as pieces
// of at most 64 KB.
void for_segment_pieces(int seg, int32_t size, const std::function<void(const unsigned char *, size_t)> &put);
inline bool is_real_segment(int seg) { return seg >= 0 && seg < kNumSegments && (realsegments >> seg) & 1; }
// The byte order of the target, chosen once for the run from `bigendian`.
const plat::Codec &target_codec();
void set_target_order();
// Makes the segment image hold `bytes` bytes.
void reserve_segment(int seg, int32_t bytes);
void byte_at_a_time(int seg, uint64_t value, int32_t offset, int n);
uint64_t get_byte_at_a_time(int seg, int32_t offset, int n);
void put_byte_at_a_time(int seg, uint64_t value, int32_t offset, int n);
// The n low bytes of value at p, in the target byte order.
void store_target(unsigned char *p, uint64_t value, int n);
// Rounds the segment's location counter up to a multiple of n, zero-filling
// the gap where the segment keeps its contents.
void align(int seg, int32_t n);
int32_t log2(int32_t n);
int32_t digitcount(int32_t n);
// 3 when the records after index i are the profiling sequence, else 0.
int32_t profile_sequence_length(int32_t i);

void reset_symbols();
