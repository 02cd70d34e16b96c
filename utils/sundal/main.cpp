// sundal, the command timer: the program's entry over its logic.
#include "sundal.h"

int main(int argc, char **argv) { return sundal_main(argc, argv); }
