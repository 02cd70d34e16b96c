// soreg: a test entry to the shared-object location registry, doing what
// the link editor does for a shared object: open the registry, place the
// object, record it and rewrite the file.
//   soreg [-oldreg] [-dat N] [-check] [-open FILE] [-failwrite] [-print] FILE NAME TEXT DATA BSS
// -check opens FILE for checking only and writes nothing; -open opens
// another registry (for checking) first; -failwrite makes the rewrite fail;
// -dat sets the data_after_text setting as a keyword line would; -print
// lists every registry read.  Prints
// the chosen text and data addresses.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "diag.h"
#include "globals.h"
#include "registry.h"

int main(int argc, char **argv) {
  reset_globals();
  reset_registry();
  progname = "telmar";
  int mode = 0, i = 1, print = 0;
  for (; i < argc && argv[i][0] == '-'; ++i) {
    if (!std::strcmp(argv[i], "-oldreg")) oldreg = 1;
    else if (!std::strcmp(argv[i], "-check")) mode = 1;
    else if (!std::strcmp(argv[i], "-open") && i + 1 < argc) registry_open(argv[++i], 1);
    else if (!std::strcmp(argv[i], "-print")) print = 1;
    else if (!std::strcmp(argv[i], "-failwrite")) test_registry_write_hook = [](FILE *) { return false; };
    else if (!std::strcmp(argv[i], "-dat") && i + 1 < argc) data_after_text_flag = uint32_t(std::atoi(argv[++i]));
    else return 2;
  }
  if (argc - i != 5) return 2;
  const char *file = argv[i];
  so_request req{argv[i + 1], 0, 0, uint32_t(std::strtoul(argv[i + 2], nullptr, 0)),
                 uint32_t(std::strtoul(argv[i + 3], nullptr, 0)), uint32_t(std::strtoul(argv[i + 4], nullptr, 0))};
  if (!registry_open(file, mode)) error(1, "Can't open shared object registry file\n");
  if (print) registry_list_print();
  req.text_address = registry_map(&req);
  std::printf("text 0x%08x data 0x%08x\n", req.text_address, req.data_address);
  if (mode == 0 && req.text_address) {
    registry_update(&req);
    registry_save_file(file);
  }
  std::fflush(stdout);
  return 0;
}
