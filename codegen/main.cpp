// palvin: ucode and its symbol table in, binasm out.
#include "driver.h"
#include "globals.h"

int main(int argc, char **argv) { palvin_exit(palvin_main(argc, argv)); }
