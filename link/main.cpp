// telmar, the link editor (and corvin, the same program linking ucode).
#include "globals.h"
#include "telmar.h"

int main(int argc, char **argv) {
  reset_globals();
  telmar_main(argc, argv);
}
