// The ucode link mode (the program started as corvin): the layout of the
// output ucode object, the framing of its ucode in pass 2, and the
// rewriting of each input's ucode (dense numbers, labels, externals made
// local).
#pragma once

#include <cstdint>

#include "ucode.h"

// Narrows the merged externals' visibility, fills the headers and makes the
// output buffers; called instead of the object link's layout.
void ucode_layout();
// Pass 2 around the objects: the output opened a second time for the ucode
// writer and the opening Ubgn written; then the closing Ustp, the flush and
// the close.
void ucode_output_begin();
void ucode_output_end();
// Rewrites and writes the ucode of cur_obj (its .ucode section's contents).
void ucode_relocate(unsigned char *contents, int32_t size);

// The output label of the current object's label L, given at its first use.
int32_t get_newlabel(int32_t label);
// Forgets the current object's labels (each object numbers its own).
void reset_labels();
// The label map's line of the -q statistics.
void stat_labmap();

// The alignment class a local common of `size` bytes gets (-1: unchanged).
int ucode_align_class(int32_t size);

void reset_ucode_link();
