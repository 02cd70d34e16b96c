// Stand-ins for the timing-model routines until the scheduler's own arrive:
// the options that call them are accepted and change nothing else.
#include "timing.h"

void reorganize_mips2() {}
void reorganize_r4000() {}
void reorganize_r6000() {}
void reorganize_mips4() {}
