// What the code conversion does to an object until it rewrites
// instructions: every code section gets its address map, and the first
// object with text gets the room of the call stubs of undefined procedures
// in front of its code, which moves that code and its relocations.
#include <cstdlib>
#include <cstring>

#include "conv_map.h"
#include "conv_decode.h"
#include "diag.h"
#include "dynlist.h"
#include "globals.h"
#include "objfile.h"
#include "pic.h"

void pic(obj_file *o) {
  cur_obj = o;
  if (!o->conv_scns) return;
  obj_file *const had_stubs = stubs_pobjfile;
  for (int i = 0; i < 15; ++i) {
    conv_section &s = o->conv_scns[i];
    if (!s.p_scnhdr || !is_code_section(s.type)) continue;
    if (!s.change) setup_conv_section(&s);
    make_instruction_map(&s);
  }
  if (had_stubs || stubs_pobjfile != o) return;
  conv_section &t = o->conv_scns[1];
  const uint32_t room = uint32_t(t.extra);
  if (room == 0) return;
  const uint32_t size = uint32_t(t.p_scnhdr->s_size);
  auto *raw = static_cast<unsigned char *>(std::calloc(size + room, 1));
  if (!raw) error(1, "Ran out of memory.\n");
  if (t.raw) std::memcpy(raw + room, t.raw, size);
  // A text read on its own goes; one inside a larger block stays with it.
  if (o->contents_own[C_TEXT] && o->contents[C_TEXT] == t.raw) std::free(t.raw);
  t.raw = raw;
  o->contents[C_TEXT] = raw;
  o->contents_own[C_TEXT] = 1;
  // The relocations of the moved code name the words where they now are.
  for (int k = 0; k < o->nreloc[R_TEXT_I]; ++k) o->relocs[R_TEXT_I][k].r_vaddr += int32_t(room);
}
