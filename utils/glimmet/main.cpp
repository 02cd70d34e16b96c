// glimmet: the program's entry; it links the driver interface that makes
// the plain system calls on /dev/is60.
#include "glimmet.h"

int main(int argc, char **argv) { return glimmet_main(argc, argv); }
