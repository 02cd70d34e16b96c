// yondle's driver: the steps of a run, from the command line to the
// written output.
#include <cstring>

#include "messages.h"
#include "ucode.h"
#include "rewrite.h"
#include "yondle.h"

namespace yondle {

int yondle_main(int argc, char **argv) {
  g.progname = argv[0];
  get_command_line(argc, argv);
  get_ufile(&g.ucode, &g.ucode_end);
  if (g.ucode_end - g.ucode < 4 || g.ucode[0] != Ubgn) fail("%s", msg::kNoBgn);
  // The walk needs the opcode table; every later walk trusts the records
  // once this one has passed them.
  uini();
  check_records();
  get_feedback_file(&g.feedback, &g.feedback_end);
  init_output();

  build_call_graph();
  process_parm_parm_tab();
  delete_syms();
  if (g.doinline && g.feedback) add_feedback();
  build_postorder();
  if (g.debug) debug_dump();
  if (g.doinline) pack_knapsack();
  fix_parm_offsets();
  inline_pass();

  const int64_t stp_len = 4 * int64_t(utab[Ustp].instlength);
  make_room(stp_len, nullptr);
  std::memset(at(g.nextu), 0, size_t(stp_len));
  at(g.nextu)[0] = Ustp;
  set_word_at(g.nextu, 1, uint32_t(g.stp_i1));
  g.nextu = next_u(g.nextu);
  put_ufile(g.ubuffer, at(g.nextu));
  return 0;
}

}  // namespace yondle
