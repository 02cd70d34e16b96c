// loopopt: the loop optimizer.  Reads binary ucode one procedure at a time,
// analyses and transforms its DO loops, and writes every procedure back.
#include "driver.h"

int main(int argc, char **argv) { return loopopt_main(argc, argv); }
