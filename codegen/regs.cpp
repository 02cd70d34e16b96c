#include "regs.h"

#include <cstdio>
#include <string>

#include "emit.h"
#include "eval.h"
#include "globals.h"
#include "report.h"
#include "temps.h"
#include "tree.h"

reg_entry regs[reg_count];
reg_list gp_regs_free;
reg_list gp_regs_used;
reg_list fp_regs_free;
reg_list fp_regs_used;
reg_set saved_regs;
reg_set palvin_fp_callee_saved;

namespace {

constexpr std::string_view kModule = "reg_mgr";

constexpr std::string_view msg_content_empty = "register content is empty";
constexpr std::string_view msg_illegal_type = " illegal register type";
constexpr std::string_view msg_not_on_lists = "register not on used/free list";
constexpr std::string_view msg_fp_not_on_lists = "fp register not on used/free list";
constexpr std::string_view msg_di_s_reg = " di_reg not removed from the used list for di_s_reg.";
constexpr std::string_view msg_usage_zero = "usage count is 0, cannot decrement";
constexpr std::string_view msg_not_on_used = "register to be removed not on used list";
constexpr std::string_view msg_partner_not_on_used = "register to be removed not on free list";
constexpr std::string_view msg_fp_not_on_used = "fp register to be removed not on free list";
constexpr std::string_view msg_not_free = "register not free";
constexpr std::string_view msg_fp_not_free = "fp register not free";
constexpr std::string_view msg_gp_left = "gp registers left in use at bb boundary";
constexpr std::string_view msg_fp_left = "fp registers left in use at bb boundary";

// Register counts refused by check_reg_counts.
constexpr std::string_view msg_cg_count = "too many code generator registers";
constexpr std::string_view msg_gp_range = "register count out of range";
constexpr std::string_view msg_gp_twice = "register counts name a register twice";
constexpr std::string_view msg_fp_range = "fp register count out of range";
constexpr std::string_view msg_fp_twice = "fp register counts name a register twice";

constexpr unsigned kFirstFp = 32;
constexpr unsigned kFpEnd = 64;  // one past $f31

// A broken promise of a caller (a list that must not be empty, a register
// outside the table, a pair that is not even/odd): the run ends as an
// internal error, never with a bare status.
[[noreturn]] void reg_fault() { assertion_error(); }

// Registers reg() has handed to the instruction being built (bit r), and
// whether the manager's own choices pass over them now.
uint64_t held_mask = 0;
bool sparing = false;

bool spared(unsigned r) { return sparing && is_held(r); }

reg_entry &entry(unsigned r) {
  if (r >= unsigned(reg_count)) reg_fault();
  return regs[r];
}

// A register that can hold a value: 0-63.
reg_entry &named(unsigned r) {
  if (r >= xnoreg) reg_fault();
  return regs[r];
}

reg_kind checked_kind(reg_kind kind) {
  if (unsigned(kind) >= unsigned(reg_kind_count)) reg_fault();
  return kind;
}

int32_t spill_size(reg_kind kind) {
  return isa < 2 ? size_tab[checked_kind(kind)] : size_tab2[checked_kind(kind)];
}

// A single 32- or 64-bit general register, by the register width.
int32_t gp_spill_size() { return opcode_arch == 1 ? size_tab2[i_reg] : size_tab[i_reg]; }

void empty_reg(unsigned r, reg_kind kind) { fill_reg(r, nullptr, 0, kind); }

// Unlinks r, which follows prev on the list (prev 64: r is the head).
void unlink(reg_list &list, unsigned prev, unsigned r) {
  if (prev == xnoreg) {
    list.head = regs[r].next;
    if (list.head == xnoreg) list.tail = xnoreg;
  } else {
    regs[prev].next = regs[r].next;
    if (list.tail == r) list.tail = uint8_t(prev);
  }
  regs[r].next = uint8_t(xnoreg);
}

// Whether a register pair may start at the even register e: its odd half
// must belong to the pool too, or claiming it would overwrite whatever a
// register outside the pool holds (the frame register 13, a variable).
bool pair_start(unsigned e) { return e % 2 == 0 && e + 1 < kFirstFp && regs[e + 1].available; }

// Unlinks and returns the first register of the list that ok(r) accepts,
// 64 if none.
template <typename Ok>
unsigned unlink_first(reg_list &list, Ok ok) {
  unsigned prev = xnoreg;
  for (unsigned r = list.head; r != xnoreg; prev = r, r = regs[r].next) {
    if (!ok(r)) continue;
    unlink(list, prev, r);
    return r;
  }
  return xnoreg;
}

// Whether the value of the used register r can go to a spill temporary to
// make room: it must belong to a node (a scratch claimed with no content
// has nothing to reload it), and no register of it may be held.
bool spillable(unsigned r) {
  const reg_entry &e = regs[r];
  if (e.content == nullptr || spared(r)) return false;
  return !(opcode_arch == 0 && e.kind == di_reg && e.partner < xnoreg && spared(e.partner));
}

// Whether claiming r, a register on a list, costs nothing that must be
// kept: it is free, or its value can be saved.
bool claimable(unsigned r) {
  if (spared(r)) return false;
  return regs[r].usage == 0 || spillable(r);
}

// The register whose value makes room when no general register is free:
// the oldest used one that can be spilled.  When that is the second half
// of a pair, the pair is the victim and its first register the answer.
unsigned take_gp_victim() {
  unsigned chosen = xnoreg;
  for (unsigned c = gp_regs_used.head; c != xnoreg; c = regs[c].next) {
    unsigned v = regs[c].kind == di_s_reg && c > 0 ? c - 1 : c;
    if (spillable(v)) {
      chosen = c;
      break;
    }
  }
  if (chosen == xnoreg) return xnoreg;
  remove_from_list(chosen, gp_regs_used);
  if (regs[chosen].kind != di_s_reg) return chosen;
  // The oldest value is the second half of a pair: the pair is spilled
  // and its first register handed out.
  if (chosen == 0 || !remove_from_list(chosen - 1, gp_regs_used))
    internal_error(647, kModule, msg_di_s_reg);
  append_to_list(chosen, gp_regs_used);
  return chosen - 1;
}

// ---- building the pool ----

void pool_gp(unsigned r) {
  if (r < kFirstFp && !regs[r].available) add_to_free_list(r);
}

void pool_fp(unsigned r) {
  if (r >= kFirstFp && r + 1 < kFpEnd && r % 2 == 0 && !regs[r].available)
    add_to_fp_free_list(r, no_reg);
}

// Out of the pool; a register that a count has already put in the pool
// leaves its list first, so no list ever holds a register that is not
// available.
void keep_out(unsigned r) {
  if (r >= xnoreg) return;
  if (regs[r].available) {
    remove_from_list(r, r < kFirstFp ? gp_regs_free : fp_regs_free);
    regs[r].available = false;
  }
  regs[r].usage = 0;
}

// Calls fn(r) for count registers first, first + step, ... while they stay
// below 64; a negative count names none.
template <typename Fn>
void for_range(unsigned first, int64_t count, unsigned step, Fn fn) {
  for (int64_t i = 0; i < count; ++i) {
    int64_t r = int64_t(first) + i * step;
    if (r >= int64_t(xnoreg)) break;
    fn(unsigned(r));
  }
}

// ---- saving a register's value ----

// The register r holds the second half of a pair: the whole pair goes to a
// temporary (a half cannot be moved on its own, the value is known by its
// first register), and the first register is released.
bool spill_second_half(unsigned r) {
  if (opcode_arch != 0 || regs[r].kind != di_s_reg || r == 0 || r >= kFirstFp) return false;
  unsigned first = r - 1;
  if (regs[first].kind != di_reg || regs[first].partner != r) return false;
  spill_to_temp(first, size_tab[di_reg]);
  force_free_reg(first);
  return true;
}

void write_error_line(const std::string &line) {
  std::fflush(stdout);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// Makes r hold the value given without saving what it held.
void claim_unsaved(unsigned r, tree_node *content, uint16_t usage, reg_kind kind, bool set_kind) {
  reg_entry &e = named(r);
  if (e.available && remove_from_list(r, gp_regs_free)) {
    append_to_list(r, gp_regs_used);
    fill_reg(r, content, usage, kind);
  } else {
    e.usage = uint16_t(e.usage + usage);
    if (set_kind) e.kind = kind;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Set-up and queries

void reset_regs() {
  held_mask = 0;
  for (auto &e : regs) e = reg_entry{nullptr, 0, uint8_t(xnoreg), false, no_reg, uint8_t(xnoreg)};
  gp_regs_free = gp_regs_used = fp_regs_free = fp_regs_used = reg_list{};
  reg_set_clear(saved_regs);
  reg_set_clear(palvin_fp_callee_saved);
}

void init_regs() {
  held_mask = 0;
  for (auto &e : regs) e = reg_entry{nullptr, 0, uint8_t(xnoreg), false, no_reg, uint8_t(xnoreg)};
  gp_regs_free = gp_regs_used = fp_regs_free = fp_regs_used = reg_list{};

  int32_t cg = n_cg_regs < 0 ? 0 : n_cg_regs > 4 ? 4 : n_cg_regs;
  for (int32_t i = 0; i < cg; ++i) pool_gp(mips_cg_regs[i]);
  for_range(8, n_unsaved_regs, 1, pool_gp);

  for_range(36, n_fp_cg_regs, 2, pool_fp);
  for_range(48, n_unsaved_fp_regs, 2, pool_fp);

  for_range(4, n_parm_regs, 1, keep_out);
  // Every floating-point register from $f12 up to 42 + 2n, odd ones too.
  for_range(44, 2 * int64_t(n_fp_parm_regs) - 1, 1, keep_out);
  for_range(16, n_saved_regs, 1, keep_out);

  if (ufsm)
    for_range(52, n_saved_fp_regs, 2, pool_fp);
  else
    for_range(52, n_saved_fp_regs, 2, keep_out);
}

std::string_view check_reg_counts() {
  if (n_cg_regs < 0 || n_cg_regs > 4) return msg_cg_count;

  // How often each register is named; a range that leaves its class, or a
  // negative count, is out of range.
  int named_times[xnoreg] = {};
  auto name = [&](unsigned first, int32_t count, unsigned step, unsigned width, unsigned low,
                  unsigned high) {
    if (count < 0) return false;
    for (int64_t i = 0; i < count; ++i) {
      int64_t r = int64_t(first) + i * step;
      if (r < low || r + width - 1 > high) return false;
      for (unsigned w = 0; w < width; ++w) ++named_times[r + w];
    }
    return true;
  };

  for (int32_t i = 0; i < n_cg_regs; ++i) ++named_times[mips_cg_regs[i]];
  if (!name(8, n_unsaved_regs, 1, 1, 0, 31) || !name(4, n_parm_regs, 1, 1, 0, 31) ||
      !name(16, n_saved_regs, 1, 1, 0, 31))
    return msg_gp_range;
  for (unsigned r = 0; r < kFirstFp; ++r)
    if (named_times[r] > 1) return msg_gp_twice;

  // Floating-point registers are named as even/odd pairs: a double takes
  // both, and so does each argument register ($f12, $f14, ...).
  if (!name(36, n_fp_cg_regs, 2, 2, 32, 63) || !name(48, n_unsaved_fp_regs, 2, 2, 32, 63) ||
      !name(44, n_fp_parm_regs, 2, 2, 32, 63) || !name(52, n_saved_fp_regs, 2, 2, 32, 63))
    return msg_fp_range;
  for (unsigned r = kFirstFp; r < kFpEnd; ++r)
    if (named_times[r] > 1) return msg_fp_twice;
  return {};
}

bool pair_model(const tree_node *content) {
  if (opcode_arch != 0 || content == nullptr) return false;
  // The value's own type: a comparison of two pairs is a truth value in
  // one register, whatever the type of its operands.
  Datatype t = result_type(content);
  return t == Idt || t == Kdt;
}

reg_kind kind_of_register(unsigned r) { return entry(r).kind; }

tree_node *content_of(unsigned r) {
  tree_node *n = entry(r).content;
  if (n == nullptr) internal_error(704, kModule, msg_content_empty);
  return n;
}

uint16_t usage_count(unsigned r) { return entry(r).usage; }
bool is_available(unsigned r) { return entry(r).available; }

void fill_reg(unsigned r, tree_node *content, uint16_t usage, reg_kind kind) {
  reg_entry &e = named(r);
  e.content = content;
  e.usage = usage;
  e.kind = kind;
}

void inc_usage(unsigned r, uint16_t n) {
  reg_entry &e = named(r);
  e.usage = uint16_t(e.usage + n);
}

void copy_reg(unsigned op, unsigned from, unsigned to) {
  emit_rr(op, to, from);
  reg_entry &src = named(from);
  fill_reg(to, src.content, src.usage, src.kind);
}

// ---------------------------------------------------------------------------
// Lists

bool list_is_empty(const reg_list &list) { return list.head == xnoreg; }

unsigned remove_head(reg_list &list) {
  if (list.head == xnoreg) reg_fault();
  unsigned r = list.head;
  unlink(list, xnoreg, r);
  return r;
}

unsigned remove_direg(reg_list &list) {
  if (list.head == xnoreg) reg_fault();
  unsigned prev = xnoreg;
  unsigned r = list.head;
  while (r != xnoreg && r % 2 != 0) {
    prev = r;
    r = regs[r].next;
  }
  if (r != xnoreg) unlink(list, prev, r);
  return r;
}

void append_to_list(unsigned r, reg_list &list) {
  if (!entry(r).available || r >= xnoreg) reg_fault();
  regs[r].next = uint8_t(xnoreg);
  if (list.tail == xnoreg)
    list.head = uint8_t(r);
  else
    regs[list.tail].next = uint8_t(r);
  list.tail = uint8_t(r);
}

bool remove_from_list(unsigned r, reg_list &list) {
  if (r >= xnoreg) return false;
  unsigned prev = xnoreg;
  for (unsigned p = list.head; p != xnoreg; prev = p, p = regs[p].next) {
    if (p != r) continue;
    unlink(list, prev, r);
    return true;
  }
  return false;
}

bool can_get_two_regs(const reg_list &list) {
  for (unsigned r = list.head; r != xnoreg; r = regs[r].next)
    if (r % 2 == 0) return true;
  return false;
}

// ---------------------------------------------------------------------------
// Claiming a register the manager chooses

unsigned get_free_reg(tree_node *content, uint16_t usage) {
  return pair_model(content) ? get_two_free_regs(content, usage) : get_one_free_reg(content, usage);
}

unsigned get_one_free_reg(tree_node *content, uint16_t usage) {
  unsigned r = unlink_first(gp_regs_free, [](unsigned f) { return !spared(f); });
  if (r == xnoreg) {
    r = take_gp_victim();
    if (r != xnoreg) {
      spill_to_temp(r, gp_spill_size());
    } else if (!list_is_empty(gp_regs_free)) {
      r = remove_head(gp_regs_free);  // only held registers are left
    } else {
      reg_fault();
    }
  }
  append_to_list(r, gp_regs_used);
  fill_reg(r, content, usage, i_reg);
  return r;
}

unsigned get_two_free_regs(tree_node *content, uint16_t usage) {
  // The odd half is claimed too, saving what it holds: it must be free or
  // hold a value that can be saved.
  auto free_pair = [](unsigned e) { return pair_start(e) && !spared(e) && claimable(e + 1); };
  auto used_pair = [](unsigned e) { return pair_start(e) && spillable(e) && claimable(e + 1); };
  unsigned r = unlink_first(gp_regs_free, free_pair);
  if (r == xnoreg) {
    r = unlink_first(gp_regs_used, used_pair);
    if (r != xnoreg) {
      spill_to_temp(r, gp_spill_size());
    } else if (sparing) {
      // Only pairs with a held register are left.
      sparing = false;
      r = get_two_free_regs(content, usage);
      sparing = true;
      return r;
    } else {
      reg_fault();
    }
  }
  append_to_list(r, gp_regs_used);
  if (pair_model(content)) {
    fill_reg(r, content, usage, di_reg);
    regs[r].partner = uint8_t(r + 1);
    get_one_reg(r + 1, content, usage, di_s_reg);
  } else {
    fill_reg(r, content, usage, i_reg);
  }
  return r;
}

unsigned get_free_fp_reg(tree_node *content, reg_kind kind, uint16_t usage) {
  unsigned r = unlink_first(fp_regs_free, [](unsigned f) { return !spared(f); });
  if (r != xnoreg) {
    if (reg_set_has(palvin_fp_callee_saved, r)) reg_set_add(saved_regs, r);
  } else {
    r = unlink_first(fp_regs_used, spillable);
    if (r != xnoreg) {
      spill_to_temp(r, spill_size(regs[r].kind));
    } else if (!list_is_empty(fp_regs_free)) {
      r = remove_head(fp_regs_free);  // only held registers are left
      if (reg_set_has(palvin_fp_callee_saved, r)) reg_set_add(saved_regs, r);
    } else {
      reg_fault();
    }
  }
  append_to_list(r, fp_regs_used);
  fill_reg(r, content, usage, kind);
  return r;
}

// ---------------------------------------------------------------------------
// Claiming a register the caller names

unsigned get_reg(unsigned r, tree_node *content, uint16_t usage) {
  return pair_model(content) ? get_two_regs(r, content, usage)
                             : get_one_reg(r, content, usage, i_reg);
}

unsigned get_two_regs(unsigned r, tree_node *content, uint16_t usage) {
  if (r % 2 != 0 || r + 1 >= kFirstFp) reg_fault();
  get_one_reg(r, content, usage, di_reg);
  regs[r].partner = uint8_t(r + 1);
  get_one_reg(r + 1, content, usage, di_s_reg);
  return r;
}

unsigned get_one_reg(unsigned r, tree_node *content, uint16_t usage, reg_kind kind) {
  reg_entry &e = named(r);
  if (!e.available) {
    if (e.usage != 0) spill_reg(r, kind);
  } else if (remove_from_list(r, gp_regs_free)) {
    append_to_list(r, gp_regs_used);
  } else if (remove_from_list(r, gp_regs_used)) {
    spill_reg(r, kind);
    append_to_list(r, gp_regs_used);
  } else {
    internal_error(459, kModule, msg_not_on_lists);
  }
  fill_reg(r, content, usage, kind);
  return r;
}

unsigned get_fp_reg(unsigned r, tree_node *content, reg_kind kind, uint16_t usage) {
  reg_entry &e = named(r);
  if (!e.available) {
    if (e.usage != 0) spill_reg(r, e.kind);
  } else if (remove_from_list(r, fp_regs_free)) {
    append_to_list(r, fp_regs_used);
  } else if (remove_from_list(r, fp_regs_used)) {
    spill_reg(r, e.kind);
    append_to_list(r, fp_regs_used);
  } else {
    internal_error(543, kModule, msg_fp_not_on_lists);
  }
  fill_reg(r, content, usage, kind);
  return r;
}

unsigned get_reg1(unsigned r, tree_node *content, uint16_t usage) {
  bool pair = pair_model(content);
  if (pair && (r % 2 != 0 || r + 1 >= kFirstFp)) reg_fault();
  claim_unsaved(r, content, usage, pair ? di_reg : i_reg, pair);
  if (pair) {
    regs[r].partner = uint8_t(r + 1);
    claim_unsaved(r + 1, content, usage, di_s_reg, true);
  }
  return r;
}

unsigned get_fp_reg1(unsigned r, tree_node *content, reg_kind kind, uint16_t usage) {
  reg_entry &e = named(r);
  if (e.available && remove_from_list(r, fp_regs_free)) {
    append_to_list(r, fp_regs_used);
    fill_reg(r, content, usage, kind);
  } else {
    e.usage = uint16_t(e.usage + usage);
  }
  return r;
}

// ---------------------------------------------------------------------------
// Saving a register's value

void spill_reg(unsigned r, reg_kind kind) {
  switch (kind) {
    case i_reg:
    case di_reg:
    case di_s_reg:
      spill(r, spill_size(kind), gp_regs_free, gp_regs_used, zmove);
      return;
    case f_reg:
      spill(r, spill_size(kind), fp_regs_free, fp_regs_used, zmov_s);
      return;
    case d_reg:
      spill(r, spill_size(kind), fp_regs_free, fp_regs_used, zmov_d);
      return;
    default: {
      std::string line = "reg = ";
      line += reg_enum_name[r < unsigned(reg_count) ? r : xnoreg];
      line += " register kind  = ";
      line += unsigned(kind) < unsigned(reg_kind_count) ? reg_kind_name[kind] : "?";
      line += '\n';
      write_error_line(line);
      internal_error(441, kModule, msg_illegal_type);
    }
  }
}

void spill(unsigned r, int32_t size, reg_list &free_list, reg_list &used_list, unsigned op) {
  reg_entry &e = named(r);
  if (opcode_arch == 0 && e.kind == di_reg) {
    spill_to_temp(r, size);
    unsigned partner = e.partner;
    if (partner < xnoreg && remove_from_list(partner, gp_regs_used)) {
      append_to_list(partner, gp_regs_free);
      empty_reg(partner, i_reg);
    }
    return;
  }
  if (spill_second_half(r)) return;
  // The value moves before the instruction that claims r reads its
  // operands: a held register (an operand just taken) is no place for it.
  bool free_place = false;
  for (unsigned f = free_list.head; f != xnoreg && !free_place; f = regs[f].next)
    free_place = !is_held(f);
  if (!free_place) {
    spill_to_temp(r, size);
    return;
  }
  if (e.content == nullptr) internal_error(410, kModule, msg_content_empty);
  unsigned n = unlink_first(free_list, [](unsigned f) { return !is_held(f); });
  copy_reg(op, r, n);
  e.content->reg = uint8_t(n);
  append_to_list(n, used_list);
}

// ---------------------------------------------------------------------------
// Releasing

void dec_usage(unsigned r) {
  reg_entry &e = named(r);
  if (e.usage == 0) internal_error(721, kModule, msg_usage_zero);
  --e.usage;
  if (opcode_arch == 0 && e.kind == di_reg) {
    reg_entry &p = named(e.partner);
    if (p.usage == 0) internal_error(728, kModule, msg_usage_zero);
    --p.usage;
  }
}

void free_reg(unsigned r) {
  dec_usage(r);
  reg_entry &e = regs[r];
  if (e.usage > 0) return;
  if (e.available) {
    if (!remove_from_list(r, gp_regs_used)) internal_error(744, kModule, msg_not_on_used);
    append_to_list(r, gp_regs_free);
  }
  if (opcode_arch == 0 && e.kind == di_reg) {
    unsigned partner = e.partner;
    empty_reg(r, i_reg);
    if (named(partner).available) {
      if (!remove_from_list(partner, gp_regs_used))
        internal_error(754, kModule, msg_partner_not_on_used);
      append_to_list(partner, gp_regs_free);
    }
    empty_reg(partner, i_reg);
  } else {
    empty_reg(r, i_reg);
  }
}

void free_fp_reg(unsigned r, reg_kind kind) {
  dec_usage(r);
  reg_entry &e = regs[r];
  if (e.usage > 0) return;
  if (e.available) {
    if (!remove_from_list(r, fp_regs_used)) internal_error(774, kModule, msg_fp_not_on_used);
    append_to_list(r, fp_regs_free);
  }
  empty_reg(r, kind);
}

void force_free_reg(unsigned r) {
  reg_entry &e = named(r);
  if (e.available) {
    if (remove_from_list(r, gp_regs_used)) {
      append_to_list(r, gp_regs_free);
      empty_reg(r, i_reg);
    }
  } else {
    empty_reg(r, i_reg);
  }
}

void move_to_end_gp_list(unsigned r) {
  if (remove_from_list(r, gp_regs_used)) append_to_list(r, gp_regs_used);
}

void move_to_end_fp_list(unsigned r) {
  if (remove_from_list(r, fp_regs_used)) append_to_list(r, fp_regs_used);
}

// ---------------------------------------------------------------------------
// The pool

void add_to_free_list(unsigned r) {
  reg_entry &e = named(r);
  if (e.usage != 0) internal_error(804, kModule, msg_not_free);
  // Never on a list twice: a register already in the pool moves to the tail.
  if (e.available && !remove_from_list(r, gp_regs_free)) remove_from_list(r, gp_regs_used);
  empty_reg(r, i_reg);
  e.available = true;
  append_to_list(r, gp_regs_free);
}

void add_to_fp_free_list(unsigned r, reg_kind kind) {
  reg_entry &e = named(r);
  if (e.usage != 0) internal_error(814, kModule, msg_fp_not_free);
  if (e.available && !remove_from_list(r, fp_regs_free)) remove_from_list(r, fp_regs_used);
  empty_reg(r, kind);
  e.available = true;
  append_to_list(r, fp_regs_free);
}

void remove_from_free_list(unsigned r) {
  reg_entry &e = named(r);
  if (e.available) {
    if (!remove_from_list(r, gp_regs_free)) internal_error(827, kModule, msg_not_free);
    e.available = false;
  }
  empty_reg(r, i_reg);
}

void remove_from_fp_free_list(unsigned r, reg_kind kind) {
  reg_entry &e = named(r);
  if (e.available) {
    if (!remove_from_list(r, fp_regs_free)) internal_error(850, kModule, msg_fp_not_free);
    e.available = false;
  }
  empty_reg(r, kind);
}

// ---------------------------------------------------------------------------
// Operands being read

void hold_reg(unsigned r) {
  if (r < xnoreg) held_mask |= uint64_t(1) << r;
}

bool is_held(unsigned r) { return r < xnoreg && (held_mask >> r & 1) != 0; }

void clear_held_regs() { held_mask = 0; }

sparing_held_regs::sparing_held_regs() : was_(sparing) { sparing = true; }
sparing_held_regs::~sparing_held_regs() { sparing = was_; }

bool gp_reg_at_hand() {
  sparing_held_regs spare;
  for (unsigned r = gp_regs_free.head; r != xnoreg; r = regs[r].next)
    if (!spared(r)) return true;
  for (unsigned c = gp_regs_used.head; c != xnoreg; c = regs[c].next)
    if (spillable(regs[c].kind == di_s_reg && c > 0 ? c - 1 : c)) return true;
  return false;
}

bool fp_reg_at_hand() {
  sparing_held_regs spare;
  for (unsigned r = fp_regs_free.head; r != xnoreg; r = regs[r].next)
    if (!spared(r)) return true;
  for (unsigned c = fp_regs_used.head; c != xnoreg; c = regs[c].next)
    if (spillable(c)) return true;
  return false;
}

// ---------------------------------------------------------------------------
// Checks and dumps

void check_no_used() {
  if (!list_is_empty(gp_regs_used)) {
    print_regs(gp_regs_used);
    internal_error(889, kModule, msg_gp_left);
  }
  if (!list_is_empty(fp_regs_used)) {
    print_regs(fp_regs_used);
    internal_error(892, kModule, msg_fp_left);
  }
}

void print_regs(const reg_list &list) {
  std::string text;
  if (list.head == xnoreg) text = "xnoreg\n";
  unsigned steps = 0;
  for (unsigned r = list.head; r != xnoreg && steps < xnoreg; r = regs[r].next, ++steps) {
    text += reg_enum_name[r];
    text += '\n';
  }
  write_error_line(text);
}
