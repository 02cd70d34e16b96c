#include "temps.h"

#include <deque>
#include <new>

#include "emit.h"
#include "frame.h"
#include "globals.h"
#include "regs.h"
#include "report.h"
#include "tree.h"

temp_rec *temps;
uint8_t current_temp_index = 1;
int32_t temps_offset;

namespace {

constexpr std::string_view kModule = "temp_mgr";
constexpr std::string_view msg_illegal_size = "illegal size temporary";
constexpr std::string_view msg_not_found = "temporary not found";
constexpr std::string_view msg_too_many = "too many spill temporaries";
constexpr std::string_view msg_area_full = "spill temporaries exceed their frame area";

// Every record ever made, oldest first; a generation uses the first
// `records_used` of them, so the list of a generation is this prefix in
// reverse and the records outlive it for the next generation to reuse.
std::deque<temp_rec> records;
std::size_t records_used;

// The reserved area of the coming or current generation.
enum class area_state { none, armed, checked };
area_state area = area_state::none;
int64_t area_end;

temp_rec *new_record() {
  if (records_used == records.size()) {
    try {
      records.emplace_back();
    } catch (const std::bad_alloc &) {
      internal_error(76, kModule, msg_no_memory);
    }
  }
  return &records[records_used++];
}

// Bytes the generation's temporaries span when laid out from an offset
// with the given remainder modulo 8.
int64_t span_from(int64_t start) {
  int64_t off = start;
  for (std::size_t i = 0; i < records_used; ++i) {
    if (records[i].size > 4 && off % 8 != 0) off += 4;
    off += records[i].size;
  }
  return off - start;
}

int32_t round_up4(int32_t n) { return int32_t((uint32_t(n) + 3u) & ~3u); }

}  // namespace

void init_temps() {
  temps = nullptr;
  current_temp_index = 1;
  records_used = 0;
  area = area == area_state::armed ? area_state::checked : area_state::none;
}

void reset_temps() {
  temps = nullptr;
  current_temp_index = 1;
  temps_offset = 0;
  records.clear();
  records_used = 0;
  area = area_state::none;
}

void set_temps_offset(int32_t offset) {
  temps_offset = offset;
  area = area_state::none;
}

void set_temps_area(int32_t offset, int32_t size) {
  temps_offset = offset;
  area_end = int64_t(offset) + size;
  area = area_state::armed;
}

int32_t get_temp_area_size() {
  // Offsets are multiples of 4, so an area starts either on a multiple of
  // 8 or 4 past one; the gaps differ between the two.
  int64_t a = span_from(0);
  int64_t b = span_from(4);
  return int32_t(a > b ? a : b);
}

temp_rec *make_new_temp(int32_t size) {
  // Index 0 means "no temporary" in a node: the 8-bit count has wrapped.
  if (current_temp_index == 0) internal_error(78, kModule, msg_too_many);
  temp_rec *t = new_record();
  if (size > 4) {
    // The remainder of the two's-complement value: -20 becomes -16.
    uint32_t rem = uint32_t(temps_offset) & 7u;
    if (rem != 0) temps_offset = int32_t(uint32_t(temps_offset) + rem);
  }
  if (area == area_state::checked && int64_t(temps_offset) + size > area_end)
    internal_error(90, kModule, msg_area_full);
  *t = temp_rec{current_temp_index, 0, false, size, temps_offset, temps};
  temps = t;
  temps_offset = int32_t(uint32_t(temps_offset) + uint32_t(size));
  ++current_temp_index;
  return t;
}

temp_rec *find_free_temp(int32_t size) {
  for (temp_rec *t = temps; t != nullptr; t = t->next) {
    if (t->free && t->size == size) {
      t->free = false;
      return t;
    }
  }
  return nullptr;
}

temp_rec *lookup_temp(unsigned index) {
  for (temp_rec *t = temps; t != nullptr; t = t->next)
    if (t->index == index && !t->free) return t;
  return nullptr;
}

void free_temp(unsigned index) {
  temp_rec *t = lookup_temp(index);
  if (t == nullptr) internal_error(196, kModule, msg_not_found);
  t->free = true;
}

int32_t temp_offset(unsigned index) {
  temp_rec *t = lookup_temp(index);
  if (t == nullptr) internal_error(208, kModule, msg_not_found);
  return t->offset;
}

uint16_t temp_usage_count(unsigned index) {
  temp_rec *t = lookup_temp(index);
  if (t == nullptr) internal_error(220, kModule, msg_not_found);
  return t->usage;
}

void spill_to_temp(unsigned r, int32_t size) {
  bool pair = opcode_arch == 0 && kind_of_register(r) == di_reg;
  if (pair) size = 8;
  temp_rec *t = find_free_temp(size);
  if (t == nullptr) t = make_new_temp(size);
  tree_node *node = content_of(r);
  node->temp = t->index;
  t->usage = usage_count(r);
  gen_store(r, t->offset, size);
  // The second register goes back whole, however many uses the value has
  // left: they are now the temporary's.
  if (kind_of_register(r) == di_reg) force_free_reg(regs[r].partner);
}

namespace {

// A store (or load) of register r at a temporary: under a reversed stack
// the temporary is addressed from its far end.
void temp_access(bool store, unsigned r, int32_t offset, int32_t size) {
  bool general = r < 32;
  if (r >= xnoreg) assertion_error();  // not a register: a caller's fault
  if (size > 8) internal_error(general ? 124 : 133, kModule, msg_illegal_size);
  bool wide = size > 4;
  unsigned op = general ? (store ? (wide ? zsd : zsw) : (wide ? zld : zlw))
                        : (store ? (wide ? zs_d : zs_s) : (wide ? zl_d : zl_s));
  int32_t displacement = reversed_stack ? frame_offset1(offset + round_up4(size))
                                        : frame_offset1(offset);
  if (general && wide && opcode_arch == 0) {
    // 32-bit registers: the pair r, r + 1 as two words.
    emit_rob(store ? zsw : zlw, r, displacement, frame_pointer);
    emit_rob(store ? zsw : zlw, r + 1, displacement + 4, frame_pointer);
  } else {
    emit_rob(op, r, displacement, frame_pointer);
  }
}

}  // namespace

void gen_store(unsigned r, int32_t offset, int32_t size) { temp_access(true, r, offset, size); }

void gen_load(unsigned r, int32_t offset, int32_t size) { temp_access(false, r, offset, size); }
