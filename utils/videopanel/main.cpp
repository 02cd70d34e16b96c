// videopanel: the program's entry; it links the installed form of the
// video-extension layer.
#include "videopanel.h"

int main(int argc, char **argv) { return videopanel_main(argc, argv); }
