// kimber's program state.
#pragma once

#include <cstdint>
#include <vector>

#include "alloc.h"
#include "platform/rt.h"
#include "ucode.h"

namespace kimber {

// An expression tree node: up to three operands and the instruction.
struct Node {
  Node *op1, *op2, *op3;
  Bcrec u;
};

// A cell of the operand stack.
struct Cell {
  Node *node;
  Cell *up, *down;
};

struct State {
  Bcrec u;                 // the record being converted
  char *strptr = nullptr;  // the buffer readuinstr fills
  Bcrec u2;                // a source line as a comment record
  int32_t line = 0;        // the latest Uloc's line, for warnings
  bool tree = true;        // -i (default) / -n
  int32_t firstline = 0;
  int32_t lastline = INT32_MAX;
  bool writing = true;

  // Operand stack and trees.
  alloc_heap tree_heap, ustack_heap;
  void *tree_mark = nullptr;
  Cell *ustackbot = nullptr, *ustack = nullptr;
  int depth = 0;
  std::vector<char *> lent;   // buffers held by constant leaves until the statement ends
  std::vector<char *> spare;  // buffers free for reuse

  // Source lines.
  Filename sourcename;
  rt::Text source;
  bool source_named = false;
  int32_t sline = INT32_MAX;
};

extern State g;

// Message texts.
inline constexpr const char *kUsage = "Usage: kimber binary_ucode_file [outfile]";
inline constexpr const char *kWarn = "kimber: Warning: ";

[[noreturn]] void out_of_memory();
// "kimber: Warning: <text>", then the line number in six columns and a
// newline, and err flushed.
void warn_at_line(const char *text);

// tree.cpp
void start_trees();
void convert_in_tree_mode();

// source.cpp
void opensource(const char *chars, int32_t count);
void packline(int32_t line);

}  // namespace kimber
