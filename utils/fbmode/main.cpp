// fbmode: the program's entry; it links the installed form of the
// framebuffer-extension layer.
#include "fbmode.h"

int main(int argc, char **argv) { return fbmode_main(argc, argv); }
