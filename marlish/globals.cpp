// Definitions of marlish's program-wide state.
#include "globals.h"

const char *usr_lib_dir = "/usr/lib/";
const char *cmplrs_lib_dir = "/usr/lib/cmplrs/cc/";

const char *outputfile = "a.out";
const char *telmar_path = nullptr;
int verbose = 0;
int exit_code = 0;
uint32_t new_strsz = 0;
uint32_t old_dynamic_size = 0;
obj *cur_obj = nullptr;
obj input_obj{}, output_obj{};

objList *obj_list = nullptr;
so_ext_rec so_ext[kMaxObjs];
int so_ext_count = 0;

std::vector<std::string> pending_outputs;

// The two library directories keep their values, so a test that points them elsewhere need not do
// so again after a reset. Clearing pending_outputs only forgets the names; no file is removed.
void reset_globals() {
  outputfile = "a.out";
  telmar_path = nullptr;
  verbose = 0;
  exit_code = 0;
  new_strsz = 0;
  old_dynamic_size = 0;
  cur_obj = nullptr;
  for (obj *o : {&input_obj, &output_obj}) {
    // Has to come before the assignment, which overwrites the descriptor's record of what it
    // holds.
    obj_discard(o);
    *o = obj{};
  }
  obj_list = nullptr;
  for (so_ext_rec &r : so_ext) r = so_ext_rec{};
  so_ext_count = 0;
  pending_outputs.clear();
}
