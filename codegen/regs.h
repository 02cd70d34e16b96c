// The register manager: which machine registers code selection may hand
// out, which of them hold a live value, whose value it is and how many uses
// of it are still to come.
//
// The 65-entry table `regs` (64 is "no register" and stays empty) threads
// four singly linked lists through its `next` fields: the free and used
// general registers and the free and used floating-point registers.  Lists
// append at the tail and take from the head, so free registers are handed
// out in the order they were released and a used list runs from the value
// claimed longest ago (the first to spill) to the newest.  Nothing is
// allocated while registers move between the lists.
//
// Under the 32-bit register model (opcode_arch 0) a 64-bit integer lives in
// an even/odd pair: the even register is a `di_reg` whose `partner` is the
// odd one, a `di_s_reg`; both carry the same content and use count and are
// claimed, spilled and released together.
#pragma once

#include <cstdint>
#include <string_view>

#include "binasm.h"

struct tree_node;

// Kinds of value a register holds.
enum reg_kind : uint8_t { no_reg = 0, i_reg, f_reg, d_reg, x_reg, q_reg, di_reg, di_s_reg };
inline constexpr int reg_kind_count = 8;

inline constexpr std::string_view reg_kind_name[reg_kind_count] = {
    "no_reg", "i_reg", "f_reg", "d_reg", "x_reg", "q_reg", "di_reg", "di_s_reg"};

// Register numbers: 0-31 general, 32 + n floating-point register n, 64 none
// (xnoreg, binasm.h).  Names of the register enumeration, as dumps show them.
inline constexpr int reg_count = 65;
inline constexpr std::string_view reg_enum_name[reg_count] = {
    "xr0",   "xr1",   "xr2",   "xr3",   "xr4",   "xr5",   "xr6",   "xr7",
    "xr8",   "xr9",   "xr10",  "xr11",  "xr12",  "xr13",  "xr14",  "xr15",
    "xr16",  "xr17",  "xr18",  "xr19",  "xr20",  "xr21",  "xr22",  "xr23",
    "xr24",  "xr25",  "xr26",  "xr27",  "xr28",  "xr29",  "xr30",  "xr31",
    "xfr0",  "xfr1",  "xfr2",  "xfr3",  "xfr4",  "xfr5",  "xfr6",  "xfr7",
    "xfr8",  "xfr9",  "xfr10", "xfr11", "xfr12", "xfr13", "xfr14", "xfr15",
    "xfr16", "xfr17", "xfr18", "xfr19", "xfr20", "xfr21", "xfr22", "xfr23",
    "xfr24", "xfr25", "xfr26", "xfr27", "xfr28", "xfr29", "xfr30", "xfr31",
    "xnoreg"};

// Bytes a spilled value of each kind takes; size_tab2 serves 64-bit general
// registers (see each use).
inline constexpr int32_t size_tab[reg_kind_count] = {0, 4, 4, 8, 16, 16, 8, 4};
inline constexpr int32_t size_tab2[reg_kind_count] = {0, 8, 4, 8, 16, 16, 8, 8};

// General registers that serve only expression evaluation, handed out first.
inline constexpr uint8_t mips_cg_regs[4] = {14, 15, 24, 25};

struct reg_entry {
  tree_node *content;  // the node whose value the register holds, or none
  uint16_t usage;      // uses still to come; 0 = holds nothing live
  uint8_t next;        // next register on the same list, 64 at the end
  bool available;      // in the allocator's pool (on a free or a used list)
  reg_kind kind;
  uint8_t partner;     // of a di_reg: the register of the second half
};

struct reg_list {
  uint8_t head = xnoreg;
  uint8_t tail = xnoreg;
};

extern reg_entry regs[reg_count];
extern reg_list gp_regs_free;
extern reg_list gp_regs_used;
extern reg_list fp_regs_free;
extern reg_list fp_regs_used;

// ---- register sets over 0-95: register i in word i / 32 at bit 31 - i % 32 ----

struct reg_set {
  uint32_t w[3] = {0, 0, 0};
};

inline constexpr uint32_t reg_set_bit(unsigned r) { return 0x80000000u >> (r % 32); }
inline bool reg_set_has(const reg_set &s, unsigned r) {
  return r < 96 && (s.w[r / 32] & reg_set_bit(r)) != 0;
}
inline void reg_set_add(reg_set &s, unsigned r) {
  if (r < 96) s.w[r / 32] |= reg_set_bit(r);
}
inline void reg_set_remove(reg_set &s, unsigned r) {
  if (r < 96) s.w[r / 32] &= ~reg_set_bit(r);
}
inline void reg_set_clear(reg_set &s) { s.w[0] = s.w[1] = s.w[2] = 0; }
inline bool reg_set_empty(const reg_set &s) { return (s.w[0] | s.w[1] | s.w[2]) == 0; }

// Registers the prologue saves (handing out a callee-saved floating-point
// register adds it here), and the floating-point registers the procedure
// must preserve for its caller.
extern reg_set saved_regs;
extern reg_set palvin_fp_callee_saved;

// ---- set-up and queries ----

// Builds the table and the lists for a new procedure from the register
// counts.  Counts that would name a register twice or leave the table
// cannot corrupt the lists: such registers are left out of the pool (the
// driver refuses them first, see check_reg_counts).
void init_regs();

// The register counts the driver has read, checked against the pool that
// init_regs builds from them: every register they name lies within its
// class and is named once, and at most four code-generation registers are
// asked for.  Returns the message to report, or an empty text when the
// counts are sound.
std::string_view check_reg_counts();

// Empties the table, the lists and both register sets (for tests that run
// the manager repeatedly).
void reset_regs();

// True under the 32-bit model for a node whose value is a 64-bit integer
// (its result type, see result_type): the value needs a register pair.
bool pair_model(const tree_node *content);

reg_kind kind_of_register(unsigned r);
tree_node *content_of(unsigned r);
uint16_t usage_count(unsigned r);
bool is_available(unsigned r);
void fill_reg(unsigned r, tree_node *content, uint16_t usage, reg_kind kind);
void inc_usage(unsigned r, uint16_t n);
// Emits `op to, from` and makes `to` hold what `from` holds.
void copy_reg(unsigned op, unsigned from, unsigned to);

// ---- list primitives ----

bool list_is_empty(const reg_list &list);
unsigned remove_head(reg_list &list);
// Unlinks and returns the first even register of the list, 64 if none.
unsigned remove_direg(reg_list &list);
void append_to_list(unsigned r, reg_list &list);
bool remove_from_list(unsigned r, reg_list &list);
bool can_get_two_regs(const reg_list &list);

// ---- claiming (each returns the register) ----

unsigned get_free_reg(tree_node *content, uint16_t usage);
unsigned get_one_free_reg(tree_node *content, uint16_t usage);
unsigned get_two_free_regs(tree_node *content, uint16_t usage);
unsigned get_free_fp_reg(tree_node *content, reg_kind kind, uint16_t usage);

unsigned get_reg(unsigned r, tree_node *content, uint16_t usage);
unsigned get_two_regs(unsigned r, tree_node *content, uint16_t usage);
unsigned get_one_reg(unsigned r, tree_node *content, uint16_t usage, reg_kind kind);
unsigned get_fp_reg(unsigned r, tree_node *content, reg_kind kind, uint16_t usage);
// Use r for the value without saving what it holds; uses add up.  Under the
// pair model the odd register r + 1 is always claimed as the second half.
unsigned get_reg1(unsigned r, tree_node *content, uint16_t usage);
unsigned get_fp_reg1(unsigned r, tree_node *content, reg_kind kind, uint16_t usage);

// Saves the value r holds: into a free register of its class, else into a
// spill temporary.  A register pair always goes to a temporary.
void spill_reg(unsigned r, reg_kind kind);
void spill(unsigned r, int32_t size, reg_list &free_list, reg_list &used_list, unsigned op);

// ---- releasing ----

void dec_usage(unsigned r);
void free_reg(unsigned r);
void free_fp_reg(unsigned r, reg_kind kind);
void force_free_reg(unsigned r);
void move_to_end_gp_list(unsigned r);
void move_to_end_fp_list(unsigned r);

// ---- the pool ----

void add_to_free_list(unsigned r);
void add_to_fp_free_list(unsigned r, reg_kind kind);
void remove_from_free_list(unsigned r);
void remove_from_fp_free_list(unsigned r, reg_kind kind);

// ---- operands being read ----
//
// reg() hands an operand's register to the instruction being built and
// releases the value's use at once; the register must keep its value until
// that instruction reads it.  Such a register is held from the moment reg()
// returns it until code selection starts or finishes the next node.  A
// destination may be a held register (an instruction reads its operands
// before it writes), but a value reloaded from a spill temporary, which is
// loaded before the instruction, must not land in one.

void hold_reg(unsigned r);
bool is_held(unsigned r);
void clear_held_regs();

// While one lives, the manager's own choice of a register (get_free_reg,
// get_free_fp_reg) passes over held registers: a free one is taken only
// when it is not held, and the value spilled to make room is never a held
// register's.  Held registers are handed out only when nothing else is left.
class sparing_held_regs {
 public:
  sparing_held_regs();
  ~sparing_held_regs();
  sparing_held_regs(const sparing_held_regs &) = delete;
  sparing_held_regs &operator=(const sparing_held_regs &) = delete;

 private:
  bool was_;
};

// Whether get_free_reg for one 32-bit value can answer with a register
// that is not held: one is free, or a used one's value can be spilled.
bool gp_reg_at_hand();
// The same for get_free_fp_reg.
bool fp_reg_at_hand();

// ---- checks and dumps ----

// No value may stay in a register across a basic-block boundary.
void check_no_used();
// The registers of the list by name, one per line, on the error stream.
void print_regs(const reg_list &list);
