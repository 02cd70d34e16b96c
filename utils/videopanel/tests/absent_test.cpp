// The VideoMap widget over the installed, absent form of the video
// extension: it warns twice, listens for no video event and renders nothing.
#include <gtest/gtest.h>
#include <X11/Shell.h>
#include <Xm/Xm.h>

#include <cstring>
#include <string>
#include <vector>

#include "VideoMapP.h"

namespace {

std::vector<std::string> warnings;
int callbacks;

void on_warning(String msg) { warnings.push_back(msg); }
void on_video(Widget, XtPointer, XtPointer) { ++callbacks; }

TEST(VideoMapAbsent, WarnsAndNeverHandlesVideoEvents) {
  XtToolkitInitialize();
  XtAppContext app = XtCreateApplicationContext();
  XtAppSetWarningHandler(app, on_warning);
  int argc = 0;
  Display *dpy = XtOpenDisplay(app, nullptr, "absent_test", "AbsentTest", nullptr, 0, &argc, nullptr);
  ASSERT_NE(dpy, nullptr);
  Widget shell = XtAppCreateShell("t", "T", topLevelShellWidgetClass, dpy, nullptr, 0);
  Widget vm = XtVaCreateManagedWidget("vm", xqvVideoMapWidgetClass, shell, XmNwidth, 200, XmNheight, 150,
                                      XqvNrenderVideo, True, XqvNgrabVideo, True, XqvNvideoWidth, 100, nullptr);
  XtAddCallback(vm, XqvNrenderVideoCallback, on_video, nullptr);
  XtAddCallback(vm, XqvNstopVideoCallback, on_video, nullptr);
  XtRealizeWidget(shell);

  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_NE(warnings[0].find("Not supported Quon Video Extension."), std::string::npos);
  EXPECT_NE(warnings[1].find("QueryVideo is failure."), std::string::npos);
  auto *w = reinterpret_cast<XqvVideoMapWidget>(vm);
  EXPECT_EQ(w->video_map.event_base, -1);
  EXPECT_FALSE(w->video_map.render_video);
  EXPECT_FALSE(w->video_map.grab_video);
  // With no capability record the sizes fit to nothing in particular.
  EXPECT_EQ(w->video_map.video_width, 100);

  // Events with any number an extension might use reach no callback.
  for (int type = 64; type < 128; ++type) {
    XEvent ev;
    std::memset(&ev, 0, sizeof ev);
    ev.xany.type = type;
    ev.xany.display = dpy;
    ev.xany.window = XtWindow(vm);
    XPutBackEvent(dpy, &ev);
    XEvent got;
    XtAppNextEvent(app, &got);
    XtDispatchEvent(&got);
  }
  EXPECT_EQ(callbacks, 0);

  XqvVideoInfo info;
  EXPECT_FALSE(XqvQueryVideo(vm, &info));
  XqvVideoStatus st;
  EXPECT_FALSE(XqvGetVideoStatus(vm, &st));
  XtDestroyWidget(shell);
}

}  // namespace
