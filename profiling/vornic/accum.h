// vornic's accumulated profile: per-procedure, per-line and per-block
// records and the call graph, built while the executable's text is walked.
#pragma once

#include <cstdint>
#include <vector>

#include "datafiles.h"
#include "options.h"

namespace vornic {

struct ProcRec;
struct LineRec {
  ProcRec *proc = nullptr;
  uint32_t line = 0;  // 0: unknown
  uint32_t instructions = 0;
  uint32_t cycles[2] = {};  // low word first
  LineRec *prev = nullptr, *next = nullptr;
};
struct BlockRec {
  uint32_t cache = 0;
  uint32_t num_instructions = 0;
  uint32_t count = 0;
  LineRec *min_line = nullptr;
  BlockRec *next = nullptr;
};
struct CallRec {
  LineRec *the_line = nullptr;
  uint32_t count = 0;
  CallRec *next = nullptr;
};
struct ChildRec {
  ProcRec *callee = nullptr;
  uint32_t count = 0;
  uint32_t unused[2] = {};
  ChildRec *next = nullptr;
};
struct ProcRec {
  const char *name = "?", *file = "?";
  uint32_t address = 0;
  uint32_t samples = 0;
  LineRec *line_list = nullptr;
  BlockRec *block_list = nullptr;
  CallRec *callers = nullptr;
  ChildRec *children = nullptr;
  int excluded = 0, is_alternate = 0, entered = 0;
  uint32_t own_invocations = 0, calls_in = 0;
  uint32_t cycles[2] = {};
  uint32_t lines = 0, blocks = 0, instructions = 0, caller_records = 0;
  double density = 0;
  uint32_t gmask = 0, fmask = 0;
  int index = 0;
  uint32_t invocations = 0;
};
struct Statistics {
  std::vector<ProcRec *> procs;  // by address
  Files files;
};

struct InitResult {
  int kind = 1;  // 3 block counts, 2 invocation counts, else 1
  bool samples = false;
};

InitResult init_instr(Options &o, int nprocs, uint32_t mcount, uint32_t text_base, uint32_t eprol, uint32_t etext,
                      uint32_t hash, uint32_t text_size);
void new_proc(const char *file, const char *name, uint32_t address, uint32_t gmask, uint32_t fmask, int excluded,
              int alternate);
void new_line(uint32_t n);
bool new_instruction(uint32_t word);
bool zal_instruction(uint32_t word);
Statistics &finish_instr();
ProcRec *find_proc(uint32_t address);
// The accumulated profile dropped and its data files closed: a run in the
// same process starts from nothing.
void reset_accum();

}  // namespace vornic
