// ostrel: binasm in, a MIPS COFF relocatable object out.
#include "diag.h"
#include "driver.h"

int main(int argc, char **argv) { ostrel_exit(ostrel_main(argc, argv)); }
