// fbmode under an Xvfb of its own: the installed program, which finds no
// extension, and the simulated board through fbmode_sim, whose state file
// shows what the runs set.  Texts typed from the tool's rules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "utest.h"

namespace {

// The build supplies both paths as macros. This one is also the name expected in the installed
// program's messages, which print argv[0].
const std::string kFbmode = FBMODE_BIN;
const std::string kSim = FBMODE_SIM_BIN;

// The prog argument is the argv[0] the tool sees: the full path for the installed program, plain
// "fbmode" under the wrapper. The mode lines are spelled out here, so a change to the tool's table
// shows up as a failure.
std::string usage_text(const std::string &prog) {
  return "usage:  " + prog +
         " [-display host:dpy] option ...\n"
         "\t-q or -query to get extension info\n"
         "\t-origin x, y  or -o x,y to set origin\n"
         "\t-mode m  or -m m  to set mode\n"
         "\n\tsupported modes:\n"
         "\t\t off     Board Inactive\n"
         "\t\t ntsc    Interlaced 640x480\n"
         "\t\t pal     Interlaced 768x576\n"
         "\t\t vga     Non interlaced 640x480\n"
         "\t\t svga    Non interlaced 1024x768\n"
         "\t\t hires   Non interlaced 1152x900\n";
}

// A simulated board kept in its own state file, seeded with content before the first run.
// Successive runs on one Board share that file, which is how a test sees what an earlier run set.
// The args text joins the command line as it stands, so an argument with a blank needs its own
// quotes.
struct Board {
  std::string state;
  explicit Board(const std::string &name, const std::string &content = "") {
    state = ut::scratch(name) + "/board";
    ut::spit(state, content);
  }
  ut::Result run(const std::string &args) const { return ut::run(kSim + " " + state + " " + args); }
  std::string read() const { return ut::slurp(state); }
};

TEST(FbmodeInstalled, NoExtensionUsageAndDisplay) {
  // The display opens here, and the run ends at the extension check, before -q is carried out.
  ut::Result r = ut::run(kFbmode + " -q");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "server does not have extension for laptop color framebuffer\n");
  EXPECT_EQ(r.out, "");

  // With no option the usage text comes before any attempt to open a display, and the status is 0.
  r = ut::run(kFbmode);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, usage_text(kFbmode));

  r = ut::run(kFbmode + " -display :999 -q");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, kFbmode + ":  unable to open display \":999\"\n");
}

TEST(FbmodeSim, OptionErrorsEndInTheUsageText) {
  Board b("usage");
  // The missing display name is found in the first pass over the arguments, so the -q before it
  // prints nothing and the usage error is the whole output.
  ut::Result r = b.run("-q -display");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "fbmode:  missing argument to -display\n\n" + usage_text("fbmode"));

  // A display alone does not count as an option. DISPLAY must be set for this line, since its
  // value is appended to a string.
  r = b.run(std::string("-d ") + std::getenv("DISPLAY"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, usage_text("fbmode"));

  r = b.run("-x");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "fbmode:  unknown option -x\n\n" + usage_text("fbmode"));

  // Unlike -display, a missing mode is found only after -q has printed its report, so the
  // comparison starts at the error message.
  r = b.run("-q -m");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err.substr(r.err.find("fbmode:  missing")), "fbmode:  missing argument to -mode\n\n" + usage_text("fbmode"));
}

TEST(FbmodeSim, ModeThenQuery) {
  Board b("vga");
  ut::Result r = b.run("-m vga -q");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "fbmode:  \n"
            "major version = 1, minor version = 0\n"
            "mode = vga\n"
            "origin = 0, 0\n"
            "total display size = 1280, 1024\n"
            "viewable display size = 640, 480\n");
  // The file holds the number sent, 3, which is vga's row in the tool's table.
  EXPECT_NE(b.read().find("mode 3\n"), std::string::npos);
  // A later run sees the same board.
  r = b.run("-query");
  EXPECT_NE(r.err.find("mode = vga\n"), std::string::npos);
}

TEST(FbmodeSim, Origins) {
  Board b("origin");
  // Five digits pass the length check and wrap: 70000 - 65536 = 4464.
  EXPECT_EQ(b.run("-o 70000,5").status, 0);
  EXPECT_NE(b.read().find("origin 4464 5\n"), std::string::npos) << b.read();
  EXPECT_EQ(b.run("-origin 100,50").status, 0);
  EXPECT_NE(b.read().find("origin 100 50\n"), std::string::npos);
  // In turn: ten digits, a blank after the comma, no comma, no x, and an x that is not a number.
  for (const char *bad : {"1234567890,5", "'100, 50'", "100", ",5", "x,1"}) {
    SCOPED_TRACE(bad);
    ut::Result r = b.run(std::string("-o ") + bad);
    EXPECT_EQ(r.status, 1);
    // The quotes only keep the blank inside one argument; the tool sees and prints the text
    // without them.
    std::string shown = bad[0] == '\'' ? "100, 50" : bad;
    EXPECT_EQ(r.err, "fbmode: unknown origin " + shown + "\n");
    // A refused origin must leave the last good one on the board.
    EXPECT_NE(b.read().find("origin 100 50\n"), std::string::npos);
  }
}

TEST(FbmodeSim, Modes) {
  Board b("modes");
  // Names match by exact case, so VGA is unknown although vga exists.
  ut::Result r = b.run("-m VGA");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "fbmode: unknown mode VGA\n");
  // Options take effect one by one: svga, number 4, stays set although the next option ends the
  // run with status 1.
  r = b.run("-m svga -m bad");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "fbmode: unknown mode bad\n");
  EXPECT_NE(b.read().find("mode 4\n"), std::string::npos);

  // A mode the table does not name is shown by its number.
  Board odd("oddmode", "mode 7\n");
  r = odd.run("-q");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("\nmode = 7\n"), std::string::npos) << r.err;
}

TEST(FbmodeSim, FailingQueriesAndProtocolErrors) {
  // Each query fails in its own run. The error line must be the whole output, which shows that no
  // part of the report is printed before all four have succeeded.
  for (const char *call : {"QueryVersion", "QueryMode", "QueryOrigin", "QueryDisplaySize"}) {
    SCOPED_TRACE(call);
    Board b("fail", std::string("fail ") + call + "\n");
    ut::Result r = b.run("-q");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "fbmode: bad implementation\n");
  }
  // The X error is printed but does not end the run: -q still reports, and the status stays 0.
  Board b("xerror", "error SetMode\n");
  ut::Result r = b.run("-m pal -q");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("X Error of failed request:  BadWindow (invalid Window parameter)"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("mode = pal\n"), std::string::npos) << r.err;

  // The simulated board can also lack the extension, giving the same message and status as the
  // installed program's run above.
  Board absent("absent", "absent\n");
  r = absent.run("-q");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "server does not have extension for laptop color framebuffer\n");
}

}  // namespace
