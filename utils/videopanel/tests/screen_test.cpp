// The VideoMap widget on a display whose default screen is number 10, past
// its table of ten capability records: the capability query counts as
// failed (its warning, a zeroed record), and nothing reads past the table.
#include <gtest/gtest.h>
#include <X11/Shell.h>
#include <Xm/Xm.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "VideoMapP.h"
#include "platform/xquonvideo_sim.h"

namespace {

std::vector<std::string> warnings;
void on_warning(String msg) { warnings.push_back(msg); }

TEST(VideoMapScreen, TenthScreenHasNoCapabilityRecord) {
  XtToolkitInitialize();
  XtAppContext app = XtCreateApplicationContext();
  XtAppSetWarningHandler(app, on_warning);
  std::string name = std::string(std::getenv("DISPLAY")) + ".10";
  int argc = 0;
  Display *dpy = XtOpenDisplay(app, name.c_str(), "screen_test", "ScreenTest", nullptr, 0, &argc, nullptr);
  ASSERT_NE(dpy, nullptr);
  ASSERT_EQ(DefaultScreen(dpy), 10);
  xquon_sim::configure(xquon_sim::Config{});

  Widget shell = XtAppCreateShell("t", "T", topLevelShellWidgetClass, dpy, nullptr, 0);
  Widget vm = XtVaCreateManagedWidget("vm", xqvVideoMapWidgetClass, shell, XmNwidth, 60, XmNheight, 60,
                                      XqvNvideoWidth, 33, XqvNvideoAdjust, False, nullptr);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("QueryVideo is failure."), std::string::npos);
  for (const xquon_sim::Call &c : xquon_sim::calls()) EXPECT_NE(c.name, "QueryVideo");
  auto *w = reinterpret_cast<XqvVideoMapWidget>(vm);
  // A zeroed record: no maximum, no minimum, a step of 1.
  EXPECT_EQ(w->video_map.max_video, 0);
  EXPECT_EQ(w->video_map.video_width, 33);
  XtVaSetValues(vm, XqvNframeRate, 25, nullptr);
  XtRealizeWidget(shell);
  XtVaSetValues(vm, XqvNframeRate, 20, nullptr);
  EXPECT_EQ(w->video_map.frame_rate, 0);  // no frame-rate list to choose from
  XtDestroyWidget(shell);
}

}  // namespace
