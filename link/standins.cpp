// What the later passes and the dynamic part give the driver, as stand-ins
// until their own units replace them: pass 1 only opens each input and
// takes nothing into the link; layout and pass 2 write nothing.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "diag.h"
#include "globals.h"
#include "messages.h"
#include "dynlist.h"
#include "telmar.h"

void pass1(const char *name) {
  if (test_pass1_hook) {
    test_pass1_hook(name);
    return;
  }
  // Library names wait for the library search.
  if (name[0] == '-' || name[0] == '+') return;
  int f = ::open(name, O_RDONLY | O_CLOEXEC);
  if (f < 0) error(1, msg::kCantOpen, name, std::strerror(errno));
  ::close(f);
}

void layout() {}
void ucode_layout() {}
void pass2() {}
MEXTR *senter_mext(const char *) { return nullptr; }
void reorganize_init() {}
void do_init_noalias() {}
int check_quickstart_liblist(list_node *, list_node *) { return 1; }
void set_rpath(const char *path) { list_add(&rpath_list, const_cast<char *>(path), "rpath", 1); }
void stat_labelmap() {}
// Waiting for pass 1's merge and for the code conversion.
int32_t scn_rel[32];
void pic(obj_file *) {}
