// yondle's program state: the records of the call graph, the option
// globals, the input arrays and the output buffer, in one place with a
// reset so that tests can run the driver more than once in one process.
//
// Positions of records are `upos` values, offsets rather than addresses:
// an offset into the input array, or kInBuffer plus an offset into the
// output buffer.  Growing the buffer therefore re-points nothing, and no
// position is ever formed outside either array.
#pragma once

#include <cstddef>
#include <cstdint>

namespace yondle {

using upos = int64_t;
inline constexpr upos kNoPos = -1;              // "null"
inline constexpr upos kInBuffer = int64_t(1) << 40;  // buffer positions start here

inline bool in_buffer(upos p) { return p >= kInBuffer; }

struct procedure_rec;
struct edge_rec;

struct parm_rec {
  uint8_t dtype = 0;
  int32_t offset = 0;
  int32_t size = 0;
  parm_rec *next = nullptr;
  int32_t new_offset = 0;
  int32_t ref_size = 0;
  uint8_t level = 0;
  uint8_t promotable = 0;
  uint8_t ref_dtype = 17;  // Zdt: no indirect load seen yet
};

struct parm_pass_rec {
  parm_rec *formal = nullptr;
  int32_t callee_key = 0;
  int32_t offset = 0;
  parm_rec *callee_parm = nullptr;
  uint8_t done = 0;
};

struct init_node {
  upos init = kNoPos;  // a Uinit record in the output buffer
  init_node *next = nullptr;
};

struct name_node {
  char name[256];
  name_node *next;
};

struct procedure_rec {
  procedure_rec *hash_next = nullptr;
  procedure_rec *list_next = nullptr;
  int32_t key = 0;
  int32_t line = 0;
  const char *name = nullptr;
  upos start = kNoPos;
  int32_t byte_size = 0;
  int32_t blocks = 0;
  int32_t instructions = 0;
  int32_t call_total = 0;
  int32_t cycles = 0;
  int32_t regs_saved = 0;
  int32_t parm_size = 0;
  parm_rec *formals = nullptr;
  int32_t frame_size = 0;
  procedure_rec *postorder_next = nullptr;
  procedure_rec *nested = nullptr;
  procedure_rec *parent = nullptr;
  int32_t postorder = 0;
  edge_rec *callers = nullptr;
  edge_rec *callees = nullptr;
  int32_t caller_count = 0;
  int32_t callee_count = 0;
  int32_t times_inlined = 0;
  int32_t inlined_calls = 0;
  int32_t language = 0;
  int32_t file = 0;
  init_node *static_inits = nullptr;
  uint8_t no_inline = 0;
  uint8_t force_inline = 0;
  uint8_t recursive = 0;
  uint8_t called_indirectly = 0;
  uint8_t refs_fsym = 0;
};

struct edge_rec {
  edge_rec *callee_next = nullptr;
  edge_rec *caller_next = nullptr;
  procedure_rec *caller = nullptr;
  int32_t line = 0;
  procedure_rec *callee = nullptr;
  int32_t count = 0;
  int32_t cycles_saved = 0;
  int32_t size_growth = 0;
  float density = 0.0f;
  uint8_t inline_ = 0;  // `inline` in the records' own naming
  uint8_t caller_level = 0;
  uint8_t callee_level = 0;
};

struct sym_rec {
  sym_rec *next = nullptr;
  int32_t key = 0;
  upos def = kNoPos;  // the definition record in the output buffer
  procedure_rec *owner = nullptr;
  uint8_t loaded = 0;
  uint8_t stored = 0;
  uint8_t addressed = 0;
  // Loaded by more than one procedure: its initialisation cannot move into
  // any one of them.
  uint8_t loaders_many = 0;
};

inline constexpr int kHashSize = 512;

struct Globals {
  const char *progname = "yondle";

  // Whole-file arrays.
  unsigned char *ucode = nullptr;
  unsigned char *ucode_end = nullptr;
  unsigned char *feedback = nullptr;
  unsigned char *feedback_end = nullptr;

  // Options.
  int32_t doinline = 1;
  int32_t inline_all = 0;
  int32_t do_promotion = 1;
  int32_t do_init_to_ass = 1;
  int32_t debug = 0;
  int32_t verbose = 0;
  int32_t olimit = 500;
  int32_t gvalue = 8;
  float space_time_tradeoff = 3.0f;
  const char *infile = nullptr;
  const char *outfile = nullptr;
  const char *symfile = nullptr;
  const char *feedbackfile = nullptr;

  // Program-wide state.
  procedure_rec *procedure_hash_table[kHashSize] = {};
  int32_t procedure_count = 0;
  procedure_rec *procedure_list = nullptr;
  procedure_rec *external_procedures = nullptr;
  procedure_rec *indirect_procedures = nullptr;
  int32_t edge_count = 0;
  edge_rec **edges = nullptr;
  int32_t edge_c = 0;
  procedure_rec *postorder_chain = nullptr;
  procedure_rec *last_procedure = nullptr;
  int32_t postorder_count = 0;
  sym_rec *sym_hash[kHashSize] = {};
  parm_pass_rec *parm_parm_tab = nullptr;
  int32_t parm_parm_size = 0;
  int32_t parm_parm_max = -1;
  name_node *head_inline = nullptr;
  name_node *head_noinline = nullptr;
  int32_t curlanguage = 0;
  int32_t curfileidn = 0;
  int32_t lineno = 0;
  int32_t cur_loop_depth = 0;
  uint8_t stack_reversed = 0;
  int32_t maxlabel = 0;
  int32_t stp_i1 = 0;
  int32_t total_size = 0;
  int32_t total_cycles = 0;
  procedure_rec **idmap = nullptr;  // feedback name string -> procedure

  // The output buffer.
  unsigned char *ubuffer = nullptr;
  int64_t ubuffer_size = 0;
  upos ubuffer_end = kInBuffer;  // usable end: the last 64 bytes are a reserve
  upos nextu = kInBuffer;
  upos copy_start = kNoPos;
  upos startu = kNoPos;
  upos u = kNoPos;
  upos dummy_u = kNoPos;
  int32_t grow_count = 0;  // how often the buffer grew (for tests)
  // The rewriting of procedures.
  int32_t formal_parms = 0;
  int32_t formal_parm_promotions = 0;
  int32_t actual_parms = 0;
  int32_t actual_parm_promotions = 0;
  parm_rec *last_parm = nullptr;
  procedure_rec *last_inlined_proc = nullptr;
  int32_t offset_adjust = 0;
};

extern Globals g;

// Frees what the last run allocated and restores every default.
void reset_globals();

}  // namespace yondle
