// Relocation records, setrld and the gp-table accumulation of data items.
#include "reloc.h"

#include <algorithm>
#include <cstdlib>

#include "bbinst.h"
#include "diag.h"
#include "emit.h"
#include "libobj/records.h"
#include "opcodes.h"
#include "platform/gptab.h"
#include "symbols.h"

// Keeps a table of relocation records, indexed from 1, and sizes data items for the gp table.
// setrld ties a new record to a block instruction and leaves its address and symbol empty, since
// the place is known only when the block is written and the writer fills them in through
// rld_entry. prepare_gp_table has to run before add_data_to_gp_table, which does nothing until the
// table of segment 1 exists.
const std::string_view rld_kind_name[kNumRldKinds] = {
    "", "gprld", "hirld", "lorld", "hir_64ld", "lor_64ld", "jmprld", "dwordrld", "datarld",
    "halfrld", "litrld", ""};

// Types 9, 10, 11 and 15 (the 64-bit halves, the doubleword and the shifted
// half word) are the assembler's alone: the link editor rejects them.
constexpr uint16_t kCoffRefHi64 = 9, kCoffRefLo64 = 10, kCoffRefDword = 11, kCoffRefShift = 15;
const uint16_t rld_coff_type[kNumRldKinds] = {
    R_ABS,    R_GPREL,   R_REFHI,  R_REFLO,    kCoffRefHi64, kCoffRefLo64,
    R_JMPADDR, kCoffRefDword, R_REFWORD, R_REFHALF, R_LITERAL, kCoffRefShift};

Rld *rld_list;
int32_t rld_alloc_len;
int32_t nextrld = 1;
PrevSdata prev_sdata[3];
gp_table *gp_tables[kNumSegments];

// The gp-table routine the accumulation calls; tests watch the calls here.
gp_table *(*add_gp_table_hook)(gp_table *, long, long, long, long) = add_gp_table;

// Growing may move the array, so a returned reference holds only until the next entry is added.
Rld &rld_entry(int32_t k) {
  if (k >= rld_alloc_len) rld_list = grow<Rld>(rld_alloc_len, k, rld_list, true);
  return rld_list[k];
}

int32_t append_rld(uint32_t address, int32_t symbol, uint8_t seg, uint8_t kind) {
  const int32_t k = nextrld++;
  rld_entry(k) = Rld{address, symbol, seg, kind};
  return k;
}

int32_t append_rld_run(uint32_t address, int32_t symbol, uint8_t seg, uint8_t kind, uint8_t pair_kind, int stride,
                       int32_t repeat) {
  const int32_t k = append_rld(address, symbol, seg, kind);
  // Indexed only after append_rld returns, because that call can replace rld_list. The stride is
  // stored in one byte and must stay below 256.
  Rld &r = rld_list[k];
  r.pair_kind = pair_kind;
  r.stride = uint8_t(stride);
  r.repeat = repeat;
  return k;
}

// A zero symbol attaches nothing. The two literal pool symbols override the caller's kind with
// kLitRld.
void setrld(int32_t symbol, int kind, int32_t index) {
  if (!symbol) return;
  if (r6000_lhu_flag && pinstruction(index).opcode == mandi &&
      pinstruction(index).symbol == kLhuWorkaroundMark) {
    // The relocation belongs to the load the workaround masks.
    int32_t j = index - 1;
    if (j >= 1 && pinstruction(j).opcode == mnop) --j;
    if (j >= 1) {
      const bb_inst &load = pinstruction(j);
      const int32_t mask = pinstruction(index).immediate;
      if ((load.opcode == mlb && mask == 255) || (load.opcode == mlh && mask == 65535)) index = j;
    }
  }
  bb_inst &r = pinstruction(index);
  r.symbol = symbol;
  // Read before append_rld, which takes this same index and then advances nextrld.
  r.rld_index = nextrld;
  const uint8_t k = (symbol == s_pool_symbol || symbol == d_pool_symbol) ? uint8_t(kLitRld) : uint8_t(kind);
  append_rld(0, 0, 0, k);
}

// The entry is blanked in place, so the indexes held by other records stay valid. Index 0 and
// indexes beyond the table are ignored.
void remove_rld(int32_t k) {
  if (k <= 0 || k >= rld_alloc_len) return;
  rld_list[k].kind = kRldNone;
  rld_list[k].symbol = 0;
}

void add_data_to_gp_table(int seg, int32_t alignment) {
  if (!gp_tables[1]) return;
  PrevSdata &p = prev_sdata[seg];
  // Without a pending end the item reaches to the location counter: start 16 and counter 24 give 8
  // bytes.
  const int32_t size = p.pending ? p.end - p.start : seg_ic[seg] - p.start;
  if (size < 0) assertion_failed("the_size >= 0", "ostrelrld", 88);
  gp_tables[1] = add_gp_table_hook(gp_tables[1], size, size, std::min(p.item_align, 8), 0);
  if (!gp_tables[1]) posterror(msg::building_gp_table, "", kInternal);
  // This alignment belongs to the item that starts now; the one just measured used the old value.
  p.item_align = p.pending ? std::max(p.pending_align, alignment) : alignment;
  p.start = seg_ic[seg];
  p.pending = false;
}

bool prepare_gp_table() {
  bool ok = true;
  for (int s = 0; s < kNumSegments; ++s) {
    if (gp_tables[s]) free_gp_table(gp_tables[s]);
    gp_tables[s] = nullptr;
    if (s == 1 || s == 3) {
      gp_tables[s] = init_gp_table(gprelsize);
      if (!gp_tables[s]) ok = false;
    }
  }
  for (PrevSdata &p : prev_sdata) p = PrevSdata{};
  return ok;
}

void reset_relocations() {
  std::free(rld_list);
  rld_list = nullptr;
  rld_alloc_len = 0;
  nextrld = 1;
  for (gp_table *&t : gp_tables) {
    if (t) free_gp_table(t);
    t = nullptr;
  }
  for (PrevSdata &p : prev_sdata) p = PrevSdata{0, false, 1, 0, 1};
  add_gp_table_hook = add_gp_table;
}
