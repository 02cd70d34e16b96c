// zalto: writes an instrumented copy of a static MIPS executable that
// counts its basic blocks, and the basic-block address file.
#include "zalto.h"

int main(int argc, char **argv) { return zalto::zalto_main(argc, argv); }
