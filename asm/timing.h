// The processor timing models the scheduler reads: the routines by which the
// instruction-set and processor options choose one.
#pragma once

void reorganize_mips2();
void reorganize_r4000();
void reorganize_r6000();
void reorganize_mips4();
