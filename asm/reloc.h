// Relocation records: every place in the segments whose contents depend on a
// symbol's address, collected while assembling; and the measuring of the data
// items of .sdata and .data for the gp table.
#pragma once

#include <cstdint>
#include <string_view>

#include "globals.h"

struct gp_table;

// Kinds of relocation records (0: withdrawn).
enum RldKind : uint8_t {
  kRldNone = 0, kGpRld = 1, kHiRld, kLoRld, kHi64Rld, kLo64Rld, kJmpRld, kDwordRld, kDataRld,
  kHalfRld, kLitRld, kShiftHalfRld, kNumRldKinds
};
// The names the listing prints (kind 11 has none).
extern const std::string_view rld_kind_name[kNumRldKinds];
// The MIPS COFF relocation type written for each kind.
extern const uint16_t rld_coff_type[kNumRldKinds];

struct Rld {
  uint32_t address;  // offset of the field in its segment
  int32_t symbol;    // symbol record, 0 none
  uint8_t seg;
  uint8_t kind;
  // A relocated item repeated over a run of data (Segment images in
  // symbols.h) is one record for all its elements: `repeat` elements
  // `stride` bytes apart, each with a field of `kind` at its start and, for
  // a .dword, one of `pair_kind` 4 bytes on.  The object still gets an entry
  // per field.  0 for a single field.
  uint8_t pair_kind = 0;
  uint8_t stride = 0;
  int32_t repeat = 0;
};
// The relocation entries the record stands for.
inline int64_t rld_fields(const Rld &r) {
  return (r.repeat > 0 ? int64_t(r.repeat) : 1) * (r.pair_kind != kRldNone ? 2 : 1);
}
extern Rld *rld_list;
extern int32_t rld_alloc_len;
extern int32_t nextrld;  // next free index (from 1)

// Makes entry k exist.
Rld &rld_entry(int32_t k);
// Appends a record and returns its index.
int32_t append_rld(uint32_t address, int32_t symbol, uint8_t seg, uint8_t kind);
// Attaches a relocation of the kind against the symbol to block record index.
// A repeated item's record (see Rld).
int32_t append_rld_run(uint32_t address, int32_t symbol, uint8_t seg, uint8_t kind, uint8_t pair_kind, int stride,
                       int32_t repeat);
void setrld(int32_t symbol, int kind, int32_t index);
void remove_rld(int32_t k);

// ---- gp-table accumulation ----
struct PrevSdata {
  int32_t start;
  bool pending;
  int32_t pending_align;
  int32_t end;
  int32_t item_align;
};
extern PrevSdata prev_sdata[3];  // entries 1 and 2
extern gp_table *gp_tables[kNumSegments];
void add_data_to_gp_table(int seg, int32_t alignment);
// Creates the gp tables of segments 1 and 3; false when one could not be made.
bool prepare_gp_table();

void reset_relocations();
