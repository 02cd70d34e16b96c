// The merged literal pools of a normal link: one .lit8 and one .lit4 pool in
// which each distinct value appears once, in the order values were first
// seen, and each object's pool turned into a map onto the merged offsets.
#pragma once

#include <cstdint>

// An entry: the literal's bytes as read (target byte order) and its count
// flag (0: some object linked under -nocount uses it).
struct mlit8_entry {
  unsigned char v[8];
  uint32_t count;
};
struct mlit4_entry {
  unsigned char v[4];
  uint32_t count;
};
// A record of the index table: a segment of 512 entries and how many are used.
struct mlit8_seg {
  mlit8_entry *seg;
  int32_t used;
};
struct mlit4_seg {
  mlit4_entry *seg;
  int32_t used;
};

constexpr int32_t kMlitSegEntries = 512;
constexpr int32_t kMlitIndexStart = 400;

extern mlit8_seg *mlit8seg;
extern int32_t mlit8seg_size;  // records in the index table
extern int32_t nlit8Max;       // entries of the 8-byte pool
extern mlit4_seg *mlit4seg;
extern int32_t mlit4seg_size;
extern int32_t nlit4Max;

// Merges the pools of cur_obj (pass 1, normal link, after merge_gpts).
void merge_lits();
// Merge one pool of `size` bytes and rewrite it into the literal map.
void merge_lit8(unsigned char *words, int32_t size);
void merge_lit4(unsigned char *words, int32_t size);
// Byte offset of an equal entry in the merged pool, or -1.
int32_t lookup_mlit8(const unsigned char *literal);
int32_t lookup_mlit4(const unsigned char *literal);
// Appends a new entry and returns its byte offset.
int32_t enter_mlit8(const unsigned char *literal);
int32_t enter_mlit4(const unsigned char *literal);
// Writes both pools to l8_outbuf and l4_outbuf (pass 2, after all objects),
// unless the object at hand is the -A base file.
void write_mlits();
// Entries whose count flag is 0.
int32_t nocount_mlit8();
int32_t nocount_mlit4();
// The merged byte offset the literal map gives for byte offset x (a
// multiple of 4 inside the pool) of an object's merged pool buffer.
uint32_t mlit_map(const unsigned char *map, uint32_t x);

void reset_pools();
