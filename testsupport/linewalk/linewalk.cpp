// linewalk: the source line of every instruction word of each procedure of
// a MIPS object or program, read through libobj's navigation and the
// platform's line walk.  Test-only.
//
//   linewalk FILE
//
// Prints "ADDRESS LINE" (hexadecimal, decimal) per word, procedures by
// address; a procedure owns the words up to the next one's address, the
// last one up to the end of the text.  Exit status 0, or 2 with a message.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "libobj/obj.h"
#include "libobj/records.h"
#include "libobj/symnav.h"
#include "platform/gptab.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: linewalk FILE\n");
    return 2;
  }
  obj o{};
  if (!obj_open(&o, argv[1])) {
    std::fprintf(stderr, "linewalk: cannot open %s\n", argv[1]);
    return 2;
  }
  unsigned char *hp = obj_phdrr(&o);
  if (!hp) {
    std::fprintf(stderr, "linewalk: %s has no symbolic tables\n", argv[1]);
    return 2;
  }
  HDRR h;
  h.read(hp, obj_codec(&o));
  struct Proc {
    uint32_t adr;
    long ipd;
  };
  std::vector<Proc> procs;
  for (long i = o.o_procedure_base; i < o.o_procedure_base + h.ipdMax; ++i)
    if (procedure_iline(&o, i) != -1 && procedure_address(&o, i) != -1)
      procs.push_back({uint32_t(procedure_address(&o, i)), i});
  std::sort(procs.begin(), procs.end(), [](const Proc &a, const Proc &b) { return a.adr < b.adr; });
  const uint32_t text_end = o.o_text_start + o.o_text_size;
  for (size_t k = 0; k < procs.size(); ++k) {
    const uint32_t end = k + 1 < procs.size() ? procs[k + 1].adr : text_end;
    const long ipd = procs[k].ipd;
    if (set_line(&o, procedure_to_file(&o, ipd), ipd, procedure_iline(&o, ipd)) != 0) continue;
    for (uint32_t a = procs[k].adr; a < end; a += 4) std::printf("%x %ld\n", a, next_line());
  }
  return 0;
}
