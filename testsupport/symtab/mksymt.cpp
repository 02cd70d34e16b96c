// mksymt: writes a symbol-table file (.T) from a short text description,
// through the platform's symbol-table routines, so that test fixtures come
// with the table a front end would have written.  Test-only.
//
//   mksymt description.txt out.T
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/symtab.h"
#include "symdesc.h"

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: mksymt description out.T\n");
    return 2;
  }
  st_setmsgname("mksymt");
  FILE *in = std::fopen(argv[1], "r");
  if (!in) {
    std::fprintf(stderr, "mksymt: cannot open %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  symdesc_begin(argv[1]);
  char buf[4096];
  while (std::fgets(buf, sizeof buf, in)) symdesc_line(buf);
  std::fclose(in);
  symdesc_end();

  int fd = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) {
    std::fprintf(stderr, "mksymt: cannot create %s: %s\n", argv[2], std::strerror(errno));
    return 1;
  }
  if (st_writest(fd, -1) != 0 || close(fd) != 0) {
    std::fprintf(stderr, "mksymt: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
