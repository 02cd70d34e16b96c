// marlish: checks and changes the dynamic information of a shared object or
// dynamic executable, or builds combined shared objects.
#include "marlish.h"

int main(int argc, char **argv) { return marlish_main(argc, argv); }
