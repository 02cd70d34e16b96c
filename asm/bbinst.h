// The block buffer: every instruction and every pseudo operation of the
// basic blocks of a procedure becomes a fixed-size record in one growing
// heap until the blocks are scheduled and written back.  Here are the record,
// the heap, the calls by which encoders and the statement reader append
// records, the opcode property table and the register sets of records.
#pragma once

#include <cstdint>

#include "globals.h"
#include "opcodes.h"

// The machine word that marks a pseudo record.
inline constexpr uint32_t kPseudoWord = 0x7fffffff;

// One record.  For a pseudo record rld_index, immediate and line hold the
// operands a, b, c, nops_before the pseudo kind and file the label alignment.
// A procedure of a million instructions keeps a million of them at once, so
// the record is packed: the pointer operand lives in a side table and the
// flags take a bit each.
struct bb_inst {
  uint32_t word;
  int32_t rld_index;    // relocation reserved for the instruction (0 none)
  int32_t immediate;
  int32_t line;
  int32_t symbol;       // symbol record (index) the record refers to; 0 none
  int32_t file;         // pseudo records: label alignment in bytes (0 default)
  int32_t text;         // pseudo records: the text or literal operand (pseudo_text); 0 none
  int16_t nops_before;  // at most the 32 cycles of a divide; pseudo records: the kind
  uint16_t opcode;
  uint16_t mem_tag;
  uint8_t reg1, reg2, reg3, reg4, base_reg;
  bool hazard : 1;
  bool is_volatile : 1;
  bool op_movable : 1;  // may be reordered
  bool movable : 1;     // the .set move state when made

  bool is_pseudo() const { return word == kPseudoWord; }
  int32_t pseudo_kind() const { return nops_before; }
};
static_assert(sizeof(bb_inst) == 40);

// ---- The heap ----
extern bb_inst *p_head_inst_heap;
extern int32_t max_num_inst;   // records the heap holds (512 at first)
extern int32_t pinst_first;    // heap index of the current block's record 0
extern int32_t ppseudo_first;  // follows pinst_first
extern int32_t cur_pinst;      // heap index of the last record made
extern int32_t bbindex;        // index of the block's last record
extern int32_t num_pseudo;
extern int32_t last_instr_bbindex;

// Record i of the current block (0 is the record before the block).
inline bb_inst &pinstruction(int32_t i) { return p_head_inst_heap[pinst_first + i]; }

// ---- Block summary, copied into the block's node when it closes ----
extern RegSet regs_defd;  // registers written so far
extern RegSet xbblive;    // registers read before being written
extern RegSet xliveout;   // registers live after the block's control transfer
extern int32_t br_j;      // index of the control-transfer instruction, 0 none
extern bool anylabel;     // a label pseudo was made since the last traversal

// ---- The pre-scheduling peephole state of the encoders ----
struct PreReorderPeepholes {
  int32_t last;        // reset to -1 at each block start
  int32_t last_hilo;   // last element that defines HI or LO (-1 none)
  bool known[32];      // the register holds a known constant
  int32_t value[32];
  int32_t at_high;     // the high part remembered in $at
  // The last address set-up through $at (at_last: its final record, -1 none
  // while no set-up was made in this block) and what it was made for; whole
  // says $at holds the full address rather than only its high part.
  int32_t at_last;
  int32_t at_symbol;
  int32_t at_offset;
  unsigned at_base;
  bool at_multi;
  bool at_whole;
};
extern PreReorderPeepholes pre_reorder_peepholes;
void reset_pre_reorder_peepholes();

// ---- The opcode property table ----
enum : uint32_t {
  kPropSystem = 1u << 0,
  kPropHazard = 1u << 2,
  kPropFirstOverwritten = 1u << 3,
  kPropThirdOverwritten = 1u << 4,
  kPropMovable = 1u << 5,
};
enum ControlClass : uint32_t { kNoControl = 0, kBranch = 1, kTransfer = 2, kRegJump = 3, kCall = 4 };
enum : uint32_t { kDescPresent = 1, kDescFp = 2, kDescWritten = 4 };
struct Mnem {
  uint32_t prop;
  uint8_t format;
};
extern Mnem mnem[kNumOps];
inline uint32_t mnem_class(uint32_t prop) { return (prop >> 6) & 7; }
inline uint32_t desc_second(uint32_t prop) { return (prop >> 9) & 7; }
inline uint32_t desc_third(uint32_t prop) { return (prop >> 12) & 7; }
inline uint32_t desc_first(uint32_t prop) { return (prop >> 15) & 7; }
inline uint32_t desc_fourth(uint32_t prop) { return (prop >> 18) & 7; }
// Derives the property words from the instruction table's layouts and the
// operation sets; run after the sets are built.
void build_mnem();

// Operand class of each operation for the register sets: 0 integer, 1 single
// floating point, 2 register pairs, 3 groups of four, 4 integer memory,
// 5 single floating-point memory, 6 double floating-point memory.
extern uint8_t instr_class[kNumOps];

// The mask bit of each register for .mask and .fmask.
extern uint32_t gprmasks[32];
extern uint32_t fprmasks[32];

// ---- Appending records ----
void init_inst_heap();
bb_inst &initbb(int32_t index);
// Builds the word and the property fields of block record `index`.
void fill_inst(unsigned r1, unsigned r2, unsigned r3, unsigned op, int32_t index, int32_t immediate);
void fill_pseudo(int32_t kind, int32_t a, int32_t b, int32_t c, const void *p5, const void *p6);
void fill_ascii_pseudo(const char *text, int32_t length, bool add_nul);
int32_t pseudo_type(int32_t index);
// The text or literal operand a pseudo record was made with (nullptr none);
// the operands are kept until the blocks are written (free_pseudo_texts).
const void *pseudo_text(const bb_inst &r);
void clear_pseudo_operands();
void backup_pinst(int32_t n);
void fixup_preceding_labels(int32_t alignment);
void update_regs_in_inst(int32_t index);
uint32_t flip_bits(uint32_t x);
inline void conv2palpha(const void *p, const void *&out) { out = p; }

// Frees the heap (tests and the end of a run).
void free_inst_heap();

// ---- Register sets of records ----
void set_uses(RegSet &out, const bb_inst &r);
void set_defs(RegSet &out, const bb_inst &r);
inline bool meets(const RegSet &a, const RegSet &b) {
  return (a.w[0] & b.w[0]) || (a.w[1] & b.w[1]);
}
