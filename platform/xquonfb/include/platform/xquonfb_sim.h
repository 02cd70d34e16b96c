// A simulated framebuffer board for tests, never linked by an installed
// program.  The board lives in a state file, so that successive runs see
// one board; each call that changes it writes the file back.
//
// State file, one setting a line:
//   version MAJOR MINOR      (default 1 0)
//   mode N                   (default 0; any byte, so 6 and more can be tried)
//   origin X Y               (default 0 0)
//   fail CALL...             query calls that fail: QueryVersion QueryMode
//                            QueryOrigin QueryDisplaySize
//   error CALL...            calls that raise an X protocol error (a
//                            BadWindow from the real server) and then go on
//   absent                   the server has no extension
// The display sizes come from the mode: the viewable size is the mode's
// resolution (off 0 x 0, ntsc 640 x 480, pal 768 x 576, vga 640 x 480,
// svga 1024 x 768, hires 1152 x 900, other modes 0 x 0); the total size is
// the board's 1280 x 1024 for every mode but off.
#pragma once

#include <string>

namespace xquonfb_sim {

// Names the state file that the calls read and write.
void use_state_file(const std::string &path);

}  // namespace xquonfb_sim
