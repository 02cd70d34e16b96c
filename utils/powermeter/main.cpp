// powermeter: the program's entry.
#include "powermeter.h"

int main(int argc, char **argv) { return powermeter_main(argc, argv); }
