// videopanel under a depth-16 Xvfb, where 0x7800 is a red and 0x07C0 a
// green: the installed program's honest failure, and the panel over the
// simulated extension driven with xdotool and read back with xwd.  Window
// positions come from the panel's own resources (fixed button widths) and
// pixel positions are worked out by hand from the widget's layout rules.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "utest.h"
#include "xvfb/pnm.h"

namespace {

const std::string kInstalled = VIDEOPANEL_BIN;
const std::string kSim = VIDEOPANEL_SIM_BIN;

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

size_t count(const std::string &s, const std::string &what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

class Panel {
 public:
  Panel(const std::string &dir, const std::string &config, const std::vector<std::string> &args)
      : err_(dir + "/panel.err") {
    pid_ = fork();
    if (pid_ == 0) {
      FILE *f = freopen(err_.c_str(), "w", stderr);
      (void)f;
      std::vector<char *> argv{const_cast<char *>(kSim.c_str()), const_cast<char *>(config.c_str())};
      for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
  }
  ~Panel() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int st;
      waitpid(pid_, &st, 0);
    }
  }
  std::string err() const { return ut::slurp(err_); }
  // Waits until standard error holds `n` copies of `text`.
  bool wait_for(const std::string &text, size_t n = 1) const {
    for (int i = 0; i < 100; ++i) {
      if (count(err(), text) >= n) return true;
      pause_ms(50);
    }
    return false;
  }

 private:
  pid_t pid_ = -1;
  std::string err_;
};

std::string window_id() {
  for (int i = 0; i < 100; ++i) {
    ut::Result r = ut::run("xdotool search --onlyvisible --name '^videopanel$'");
    if (!r.out.empty()) return r.out.substr(0, r.out.find('\n'));
    pause_ms(50);
  }
  return "";
}

void click(int x, int y) {
  ut::run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
  pause_ms(150);
}

xvfb::Pnm screenshot() {
  std::string path = ut::tmp() + "/shot.ppm";
  ut::run("xwd -root -silent | timeout 20 xwdtopnm 2>/dev/null >" + path);
  xvfb::Pnm p;
  EXPECT_TRUE(xvfb::parse_pnm(ut::slurp(path), p));
  return p;
}

// The 16-bit pixel value of a 5-6-5 visual, from xwdtopnm's scaled samples.
unsigned pixel(const xvfb::Pnm &p, int x, int y) {
  auto scale = [&](unsigned v, unsigned max) { return (v * max + p.maxval / 2) / p.maxval; };
  return scale(p.at(x, y, 0), 31) << 11 | scale(p.at(x, y, 1), 63) << 5 | scale(p.at(x, y, 2), 31);
}

// Screenshots until the screen pixel (x, y) shows `value` (the panel draws
// after the action that asks for it), at most a few seconds; the last one.
xvfb::Pnm screenshot_when(int x, int y, unsigned value) {
  xvfb::Pnm shot = screenshot();
  for (int i = 0; i < 30 && pixel(shot, x, y) != value; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    shot = screenshot();
  }
  return shot;
}

constexpr unsigned kRed = 0x7800, kGreen = 0x07C0, kBlack = 0x0000, kWhite = 0xFFFF;

// Fixed by the panel's resources: five 70-pixel buttons in the top row,
// two rows of 56-pixel scales, then the 720 x 420 video map.
constexpr int kAdjustX = 35, kRenderX = 105, kResourceX = 245, kStatusX = 315, kButtonY = 10;
constexpr int kVmX = 0, kVmY = 137;

const char kConfig[] =
    "max_video 2\n"
    "signal 0\n"
    "min_size 64 48\n"
    "max_size 640 480\n"
    "increment 8 4\n"
    "frame_rates 30 15 10\n";

TEST(Videopanel, InstalledProgramHasNoExtension) {
  ut::Result r = ut::run("timeout 20 " + kInstalled);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Not supported Quon Video Extension."), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("QueryVideo is failure."), std::string::npos) << r.err;
  EXPECT_LT(r.err.find("Not supported Quon Video Extension."), r.err.find("QueryVideo is failure."));
  const std::string tail = "XqvQueryVideo is failure\n";
  ASSERT_GE(r.err.size(), tail.size());
  EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail);
}

TEST(Videopanel, SimulatedPanel) {
  std::string dir = ut::scratch("panel");
  std::string config = dir + "/video.cfg";
  ut::spit(config, std::string(kConfig) + "log " + dir + "/calls.log\n");
  Panel panel(dir, config,
              {"-xrm", "*vm.videoAdjust: True", "-xrm", "*vm.renderVideo: True", "-xrm", "*traversalOn: False"});
  std::string win = window_id();
  ASSERT_FALSE(win.empty());
  ASSERT_TRUE(panel.wait_for("RenderVideo Callback\n")) << panel.err();

  const std::string caps =
      "max_video: 2 signal: PAL\n"
      "width: max 640 min 64 inc 8\n"
      "height: max 480 min 48 inc 4\n"
      "framerate(3): 30 15 10 \n\n"
      "RenderVideo Callback\n";
  EXPECT_EQ(panel.err().substr(0, caps.size()), caps);

  // Render off and on again: the stop is reported, and the new render paints
  // the pattern inside the outlines.
  size_t renders = count(panel.err(), "RenderVideo Callback\n");
  click(kRenderX, kButtonY);
  ASSERT_TRUE(panel.wait_for("StopVideo Callback\n")) << panel.err();
  click(kRenderX, kButtonY);
  ASSERT_TRUE(panel.wait_for("RenderVideo Callback\n", renders + 1)) << panel.err();

  // The map is 720 x 420 with margins of 10: the margin outline runs from
  // (10, 10) to (710, 410).  The area fits to 640 x 400 (the maximum width;
  // 48 + 4 x 88 high), centred: x (720 - 640) / 2 - 10 = 30 inside the
  // margins, so its outline runs from (40, 10) to (680, 410).
  {
    xvfb::Pnm shot = screenshot_when(kVmX + 40, kVmY + 200, kGreen);
    auto at = [&](int x, int y) { return pixel(shot, kVmX + x, kVmY + y); };
    for (int y : {10, 11, 200, 409, 410}) {
      SCOPED_TRACE(y);
      EXPECT_EQ(at(10, y), kRed);
      EXPECT_EQ(at(710, y), kRed);
      EXPECT_EQ(at(40, y), kGreen);
      EXPECT_EQ(at(680, y), kGreen);
    }
    for (int x : {11, 25, 39, 681, 709}) {
      EXPECT_EQ(at(x, 10), kRed) << x;
      EXPECT_EQ(at(x, 410), kRed) << x;
    }
    for (int x : {41, 300, 679}) {
      EXPECT_EQ(at(x, 10), kGreen) << x;
      EXPECT_EQ(at(x, 410), kGreen) << x;
    }
    // The checkerboard starts black at the area's corner (40, 10).
    EXPECT_EQ(at(45, 15), kBlack);
    EXPECT_EQ(at(52, 15), kWhite);
    EXPECT_EQ(at(45, 22), kWhite);
    EXPECT_EQ(at(52, 22), kBlack);
    EXPECT_EQ(at(100, 100), kBlack);  // cell (7, 11)
    EXPECT_EQ(at(25, 200), kWhite);   // between the outlines: background
    EXPECT_EQ(at(5, 5), kWhite);      // inside the margin
  }

  // A click draws a filled circle of diameter 50 centred on it, in the
  // GC's last colour, the area outline's green.
  click(kVmX + 200, kVmY + 300);
  {
    xvfb::Pnm shot = screenshot_when(kVmX + 200, kVmY + 300, kGreen);
    auto at = [&](int x, int y) { return pixel(shot, kVmX + x, kVmY + y); };
    EXPECT_EQ(at(200, 300), kGreen);
    EXPECT_EQ(at(223, 300), kGreen);
    EXPECT_EQ(at(200, 277), kGreen);
    EXPECT_EQ(at(177, 300), kGreen);
    EXPECT_EQ(at(227, 300), kWhite);  // cell (23, 36) of the pattern
    EXPECT_EQ(at(200, 273), kBlack);  // cell (20, 32)
  }

  // The two push buttons print the widget's resources and status.
  click(kResourceX, kButtonY);
  ASSERT_TRUE(panel.wait_for("video_area: ")) << panel.err();
  click(kStatusX, kButtonY);
  ASSERT_TRUE(panel.wait_for("videoArea x = ")) << panel.err();
  std::string err = panel.err();
  EXPECT_NE(err.find("Get Resource\n"
                     "max_video = 2 acess = 0 grabVideo = 0\n"
                     "ajust = 1 render = 1 framerate = 0\n"
                     "video: 0 0 640 400\n"
                     "video_area: 30 0 640 400\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("Get Video Status\n"
                     "render = 1 grab = 0 status = 1 framerate = 0\n"
                     "video x = 0 y = 0 w = 640 h = 400\n"
                     "videoArea x = 30 y = 0 w = 640 h = 400\n"),
            std::string::npos)
      << err;

  // Ten more clicks make eleven, which restart the list: after an unmap and
  // a map only the eleventh circle is drawn again.
  for (int i = 0; i < 10; ++i) click(kVmX + 80 + 50 * i, kVmY + 150);
  renders = count(panel.err(), "RenderVideo Callback\n");
  ut::run("xdotool windowunmap --sync " + win + " && xdotool windowmap --sync " + win);
  ASSERT_TRUE(panel.wait_for("RenderVideo Callback\n", renders + 1)) << panel.err();
  {
    xvfb::Pnm shot = screenshot_when(kVmX + 530, kVmY + 150, kGreen);
    auto at = [&](int x, int y) { return pixel(shot, kVmX + x, kVmY + y); };
    EXPECT_EQ(at(530, 150), kGreen);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(at(80 + 50 * i, 150), kWhite) << i;
    EXPECT_EQ(at(200, 300), kWhite);  // the first circle
  }

  // With videoAdjust off, a page step on the video width scale asks for
  // 640 - 102 (a tenth of its 0..1024 range) = 538, which fits to 536.
  click(kAdjustX, kButtonY);
  renders = count(panel.err(), "RenderVideo Callback\n");
  click(270, 50);
  ASSERT_TRUE(panel.wait_for("RenderVideo Callback\n", renders + 1)) << panel.err();
  click(kResourceX, kButtonY);
  ASSERT_TRUE(panel.wait_for("video: 0 0 536 400\n")) << panel.err();
  pause_ms(200);
  xvfb::Pnm changed = screenshot();

  // The controls show what a panel started at those values shows.
  std::string config2 = dir + "/video2.cfg";
  ut::spit(config2, kConfig);
  ut::run("xdotool mousemove 1000 1000");
  Panel fresh(dir, config2,
              {"-xrm", "*vm.renderVideo: True", "-xrm", "*traversalOn: False", "-xrm", "*vm.videoWidth: 536",
               "-xrm", "*vm.videoHeight: 400", "-xrm", "*vm.videoAreaX: 30", "-xrm", "*vm.videoAreaWidth: 640",
               "-xrm", "*vm.videoAreaHeight: 400", "-geometry", "+0+600"});
  ASSERT_TRUE(fresh.wait_for("RenderVideo Callback\n")) << fresh.err();
  // A loaded machine may take a while to draw the fresh panel: look again
  // until it matches or the time is up.
  int differing = -1;
  for (int tries = 0; tries < 40 && differing != 0; ++tries) {
    pause_ms(tries ? 250 : 300);
    xvfb::Pnm reference = screenshot();
    differing = 0;
    for (int y = 25; y < kVmY; ++y)
      for (int x = 0; x < 720; ++x) differing += pixel(changed, x, y) != pixel(reference, x, 600 + y);
  }
  EXPECT_EQ(differing, 0);
}

}  // namespace
