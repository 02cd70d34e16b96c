// Program-wide state of marlish: the settings the command line gives, the
// exit code the checks set, and the tables of the combining mode.
// reset_globals gives them their start values, so that the program's logic
// can run more than once in one test process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "libobj/obj.h"
#include "libobj/records.h"
#include "lists.h"

// Default directories of the library search; tests point them elsewhere.
extern const char *usr_lib_dir;     // "/usr/lib/"
extern const char *cmplrs_lib_dir;  // "/usr/lib/cmplrs/cc/"

extern const char *outputfile;  // "a.out" unless -o is given
extern const char *telmar_path;  // colon-separated directories of -l
extern int verbose;              // count of -v
extern int exit_code;            // 0, or 1 once a check has failed
extern uint32_t new_strsz;       // size of the grown dynamic string table
extern uint32_t old_dynamic_size;  // .dynamic's size before a COFF table after it moved
extern obj *cur_obj;
// The object a run reads and the one it writes; a reset frees what a run
// that ended early left in them.
extern obj input_obj, output_obj;

// The combining mode's tables.
constexpr int kMaxObjs = 100;   // loaded objects
constexpr int kMaxAdded = 20;   // names added to one object

struct so_ext_rec {
  obj *o = nullptr;
  const char *names[kMaxAdded] = {};
  Elf32_Lib libs[kMaxAdded] = {};  // l_name is filled in when the object is written
  int count = 0;                   // names added
  int namelen = 0;                 // their length, NULs included
  bool busy = false;               // its dependencies are being added now
  bool done = false;               // its dependencies have been added once
};

extern objList *obj_list;
extern so_ext_rec so_ext[kMaxObjs];
extern int so_ext_count;

// Output files written so far that a fatal error must not leave behind.
extern std::vector<std::string> pending_outputs;

void reset_globals();
