// The dependence graph of one basic block for the list scheduler: nodes are
// the block's instructions, arcs say which must come before which, by how
// many cycles (interlocked latency) and how many words (hazards the processor
// does not interlock).  Also the memory disambiguation, the alias table of
// no-alias declarations, the register sets of one instruction word and the
// checked allocation of all scheduling structures.
#pragma once

#include <cstddef>
#include <cstdint>

#include "globals.h"

// Resources every dependence is expressed on.
inline constexpr int kResCop = 64;       // 64..67: state of coprocessor 0..3
inline constexpr int kResFcc = 68;       // floating-point condition bit
inline constexpr int kResFcsr = 69;      // floating-point control and status
inline constexpr int kResLo = 70;
inline constexpr int kResHi = 71;
inline constexpr int kResMemory = 72;    // 72 + k: entry k of the memory table

// Latencies with a meaning of their own.
inline constexpr int16_t kOrderOnly = -2;  // orders two nodes without delay
inline constexpr int16_t kIncrement = -1;  // offset correction; neither counted nor ordering

inline constexpr int32_t kNone = -1;

struct DagArc {
  int32_t next;
  uint16_t distance;  // words from source to target (0 none)
  int16_t latency;    // cycles from source to target issue
  int32_t target;
};

// A further instruction fused into a node (unmovable runs).
struct MoreCell {
  int32_t next;
  uint32_t word;
  int32_t rld_index, symbol, position;
};

// {next, read time, node}: the readers of a resource, the ready list and the
// pending status-flag writers.
struct NodeCell {
  int32_t next;
  int32_t time;
  int32_t node;
};

struct DagNode {
  uint32_t word;
  int32_t rld_index, symbol, line, file;
  int32_t flags;     // bit 0 volatile, bit 1 not movable
  int32_t position;  // record index in the block
  int32_t more;      // MoreCell chain, program order
  int32_t carried;   // arcs of the software pipeliner (not in `before`)
  int32_t afternodes;
  uint16_t n_insts, before, aftercycles, earliest;
  uint32_t min_address;  // all ones once placed
  uint32_t maxhazard;
};

inline constexpr uint32_t kPlaced = 0xffffffffu;

// Cells of the graph being built; indices into these tables link them.
extern DagNode *bbnode;
extern DagArc *dag_arcs;
extern MoreCell *more_cells;
extern NodeCell *node_cells;

// Graph-wide state.
extern int32_t ready_nodes;  // NodeCell chain
extern int32_t branch_node, force_last, sync_node, volatile_node, last_mul;
extern bool branch_likely;
extern RegSet live_in, regs_defined;
extern RegSet this_uses, this_defs;
extern int32_t current_node, next_node, current_position;

// Hazards set from the timing model before every graph.
extern int32_t load_hazard, mtf_hazard, fp_load_hazard;
void reorganize_init();

// The symbolic floating-point register pass (renaming) and the software
// pipeliner's instruction renumbering: off until those passes are present.
extern bool use_symb_regs;
extern uint32_t symbolic_regs;
extern int32_t *inst_lookup;

int32_t build_dag(int32_t n);
void analyze_instruction(uint32_t word);

void def(int r, int latency);
void def_with_hazard(int r, int latency, int hazard);
void def_increment(int r, int latency, int32_t increment);
void use(int r, int read_time);
void use_base(int r, int read_time, int32_t offset);
void use_with_defhazard(int r, int read_time, int hazard);
void def_memory(int base, int32_t offset, int size, uint32_t opcode);
void use_memory(int base, int32_t offset, int size);
void branch();
void fp_csr_update(int latency);

void add_arc(int32_t from, int32_t to, int latency, int distance);
// A loop-carried arc of the software pipeliner: on the node's `carried`
// list, not counted in the target's `before`.
void add_carried_arc(int32_t from, int32_t to, int latency);

void allocate_alias_table(int32_t n);
void update_alias_table(int32_t i);
void free_alias_table(int32_t n);
bool do_not_alias(int32_t node1, int32_t node2);

// A node joins the ready list at its head (most recently readied first).
void push_ready(int32_t node);

void print_dag(int32_t n);
void deallocate_dag(int32_t n);

void defuse(uint32_t word, RegSet &defs, RegSet &uses);
void *allocate_check(size_t size);
void free_use_list(int32_t list);
void addset(RegSet &set, int r);

// The readable name of an instruction's opcode for the unknown-opcode
// reports.
const char *opcode_name(uint32_t word);

// Offset field of a memory instruction word, and the word with a new one.
inline int32_t mem_offset(uint32_t word) { return int32_t(int16_t(uint16_t(word & 0xffff))); }
inline uint32_t with_offset(uint32_t word, int32_t off) {
  return (word & 0xffff0000u) | (uint32_t(off) & 0xffffu);
}
