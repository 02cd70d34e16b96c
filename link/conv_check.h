// What the code conversion takes for granted of an object's code, checked
// as the object's words and relocation entries are first read: a word or
// an entry no sound MIPS I object holds is a format error of the object.
#pragma once

#include "objfile.h"

// Refuses (status 1, a message naming the object, the procedure and the
// word or entry) code sections of `object` (the current object) whose
// words the conversion does not know, whose branches leave their section,
// whose loads in a branch's delay slot the branch's target reads at once,
// or whose relocation
// entries apply to words of another kind than their type says.
void check_code(obj_file *object);

// A converted text of section s reads a loaded register inside the load's
// delay: when s's input already did (a word read by the one before it as a
// load: input word `at`, or any where at is -1), the object is refused for
// it; otherwise this returns, and the fault is the conversion's own.
struct conv_section;
void refuse_input_hazard(const conv_section *s, int at = -1);
