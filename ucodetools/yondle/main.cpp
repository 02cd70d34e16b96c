// yondle: the procedure integrator.  Reads a whole program's binary ucode,
// optionally its symbol table and a feedback file, and writes the program
// back with the chosen calls integrated.
#include "platform/rt.h"
#include "yondle.h"

int main(int argc, char **argv) {
  rt::init_args(argc, argv);
  rt::exit(yondle::yondle_main(argc, argv));
}
