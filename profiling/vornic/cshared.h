// vornic for call-shared programs profiled with -zalto: each object's own
// address and count files, and the three listings made from them object by
// object (procedures by cycles, by calls, lines by cycles).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "options.h"

struct obj;
struct objList;

namespace vornic {

// The basic-block data of one object of the program.
struct Zalprof {
  std::string addrs_name, counts_name;
  std::vector<uint32_t> addrs;   // after the two header words, the terminator last
  std::vector<uint32_t> counts;  // after the two header words, one per entry
  uint32_t nblocks = 0;          // entries of the address file
  uint32_t hash = 0;
  uint32_t text_start = 0, text_words = 0;  // the object's text range
};

// The number of objects in the list; each object's line count is added to
// *maxlines.
int count_objs(objList *list, long *maxlines);
// Reads one object's address and count files, checked against its text.
void load_info(const Options &o, obj *ob, Zalprof &z);
// Loads every object's files and prints the three listings.
void do_zalto(const Options &o, objList *list);
// The listing's tables emptied for a run in the same process.
void reset_cshared();

}  // namespace vornic
