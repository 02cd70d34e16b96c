// The VideoMap widget under Xvfb over the simulated video extension: sizes
// fitted to the capabilities, the calls it makes, the strips it clears, its
// callbacks, warnings and geometry answers.  Expected values are worked out
// by hand from the widget's rules.
#include <gtest/gtest.h>
#include <Xm/PushB.h>
#include <Xm/ScrolledW.h>
#include <Xm/Xm.h>
#include <X11/Shell.h>

#include <cstring>
#include <string>
#include <vector>

#include "VideoMapP.h"
#include "platform/xquonvideo_sim.h"

namespace {

// Drives a VideoMap through ordinary Xt calls and checks it from three sides: the widget's
// instance record, the simulator's log of extension calls, and what the callbacks and the warning
// handler leave in these globals. A test normally adjusts cfg first, then calls make(), which
// hands cfg to the simulator before building the widget. Calls to the extension can be checked
// straight after XtVaSetValues, but video events come back through the X queue, so callback counts
// hold only after pump() or an explicit dispatch. SetUp resets the recorded globals between tests;
// the connection is shared.
XtAppContext app;
Display *dpy;
std::vector<std::string> warnings;
int render_calls, stop_calls;
XqvVideoMapCallbackStruct last_cb;

void on_warning(String msg) { warnings.push_back(msg); }

// Matches a substring in any warning gathered since the list was last cleared, so a test that
// expects the same text twice must clear `warnings` in between, as VideoStatus does.
bool warned(const std::string &text) {
  for (const std::string &w : warnings)
    if (w.find(text) != std::string::npos) return true;
  return false;
}

void on_render(Widget, XtPointer, XtPointer call) {
  ++render_calls;
  // Copied by value so that the fields can be checked after the callback has returned.
  last_cb = *static_cast<XqvVideoMapCallbackStruct *>(call);
}
void on_stop(Widget, XtPointer, XtPointer call) {
  ++stop_calls;
  last_cb = *static_cast<XqvVideoMapCallbackStruct *>(call);
}

// Handles everything the server and the simulated extension have queued.
void pump() {
  // Sends the buffered requests and waits for the server to handle them, so the events they cause
  // are already queued when the loop first looks.
  XSync(dpy, False);
  // The mask leaves timers out. With only a timer pending, XtAppNextEvent would run it and then
  // block waiting for an X event.
  while (XtAppPending(app) & XtIMXEvent) {
    XEvent ev;
    XtAppNextEvent(app, &ev);
    XtDispatchEvent(&ev);
  }
}

struct Rect {
  int x, y, w, h;
  bool operator==(const Rect &o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};
// Found by googletest through the argument's namespace, so a failed comparison prints rectangles
// rather than raw bytes.
std::ostream &operator<<(std::ostream &os, const Rect &r) {
  return os << "(" << r.x << "," << r.y << " " << r.w << "x" << r.h << ")";
}

// The server's Expose events for `win` since the last pump, taken out of
// the queue before the Intrinsics see them.
std::vector<Rect> exposes(Window win) {
  XSync(dpy, False);
  std::vector<Rect> v;
  XEvent ev;
  // Does not block, and removes only Expose events for this window. A queued video event stays
  // where it is, which lets a test fetch it next with XtAppNextEvent.
  while (XCheckTypedWindowEvent(dpy, win, Expose, &ev))
    v.push_back({ev.xexpose.x, ev.xexpose.y, ev.xexpose.width, ev.xexpose.height});
  return v;
}

// Searches from the newest entry back, so earlier renders do not matter. With no such call the
// result is empty and differs from any expected argument list.
std::vector<long> last_call(const std::string &name) {
  const auto &calls = xquon_sim::calls();
  for (auto it = calls.rbegin(); it != calls.rend(); ++it)
    if (it->name == name) return it->args;
  return {};
}
int count_calls(const std::string &name) {
  int n = 0;
  for (const auto &c : xquon_sim::calls()) n += c.name == name;
  return n;
}

class VideoMapTest : public ::testing::Test {
 protected:
  // Runs once for the whole suite: all tests share one application context and one connection, so
  // each has to leave the event queue drained for the next.
  static void SetUpTestSuite() {
    XtToolkitInitialize();
    app = XtCreateApplicationContext();
    XtAppSetWarningHandler(app, on_warning);
    int argc = 0;
    dpy = XtOpenDisplay(app, nullptr, "videomap_test", "VideomapTest", nullptr, 0, &argc, nullptr);
    ASSERT_NE(dpy, nullptr) << "no display";
  }

  // The base capabilities give sizes of 64 + 8k up to 640 in both directions. Tests change cfg
  // after this and before make(); later changes need another configure().
  void SetUp() override {
    warnings.clear();
    render_calls = stop_calls = 0;
    last_cb = {};
    cfg = xquon_sim::Config{};
    cfg.min_width = cfg.min_height = 64;
    cfg.max_width = cfg.max_height = 640;
    cfg.width_inc = cfg.height_inc = 8;
  }

  // Destroys before pumping, so that events caused by the destruction do not leak into the next
  // test. A test that destroys the shell itself must set it to nullptr, or it would be destroyed
  // twice here.
  void TearDown() override {
    if (shell) XtDestroyWidget(shell);
    shell = nullptr;
    pump();
  }

  // A shell holding one VideoMap made with `args`; realized when asked.
  Widget make(std::vector<Arg> args, bool realize = true) {
    // Has to come before the widget is created, because the widget reads the capabilities while it
    // initialises.
    xquon_sim::configure(cfg);
    Arg sa[2];
    XtSetArg(sa[0], XtNmappedWhenManaged, True);
    shell = XtAppCreateShell("vmtest", "VmTest", topLevelShellWidgetClass, dpy, sa, 1);
    vm = XqvCreateVideoMap(shell, "vm", args.data(), Cardinal(args.size()));
    // Callbacks are added before realization, so the event from a render that starts on realizing
    // is counted too.
    XtAddCallback(vm, XqvNrenderVideoCallback, on_render, nullptr);
    XtAddCallback(vm, XqvNstopVideoCallback, on_stop, nullptr);
    XtManageChild(vm);
    if (realize) {
      XtRealizeWidget(shell);
      pump();
    }
    return vm;
  }

  // Reads the private record directly. The cast is valid only while vm is a live VideoMap, so not
  // after its shell has been destroyed.
  XqvVideoMapPart &part() { return reinterpret_cast<XqvVideoMapWidget>(vm)->video_map; }

  xquon_sim::Config cfg;
  Widget shell = nullptr, vm = nullptr;
};

Arg arg(const char *name, XtArgVal v) {
  Arg a;
  XtSetArg(a, const_cast<char *>(name), v);
  return a;
}

TEST_F(VideoMapTest, AdjustFitsAndCentresTheVideo) {
  cfg.frame_rates = {30, 15, 10};
  make({arg(XmNwidth, 340), arg(XmNheight, 260), arg(XmNmarginWidth, 10), arg(XmNmarginHeight, 10),
        arg(XqvNvideoAdjust, True), arg(XqvNrenderVideo, True), arg(XqvNaccessVideo, 3), arg(XqvNframeRate, 25)});
  // Inside the margins there is 340 - 20 = 320 by 260 - 20 = 240. Both lie on the step (64 + 8 x
  // 32 and 64 + 8 x 22), so nothing is left over to centre and the offsets are 0.
  EXPECT_EQ(part().video_x, 0);
  EXPECT_EQ(part().video_y, 0);
  EXPECT_EQ(part().video_width, 320);
  EXPECT_EQ(part().video_height, 240);
  EXPECT_EQ(part().area_x, 0);
  EXPECT_EQ(part().area_y, 0);
  EXPECT_EQ(part().area_width, 320);
  EXPECT_EQ(part().area_height, 240);
  // The arguments are channel, video rectangle, area rectangle and frame rate. The area goes out
  // in window coordinates, hence 10, 10 for an area_x and area_y of 0. The 25 passes as given at
  // creation although the list lacks it; setting a rate later does choose from the list.
  EXPECT_EQ(last_call("RenderVideo"), (std::vector<long>{3, 0, 0, 320, 240, 10, 10, 320, 240, 25}));
  EXPECT_EQ(last_call("SelectInput"), (std::vector<long>{1}));
  EXPECT_EQ(part().max_video, 1);
  EXPECT_TRUE(warnings.empty());
  // The render's video event reached the render callbacks, the area made
  // relative to the margins.
  EXPECT_EQ(render_calls, 1);
  EXPECT_EQ(last_cb.reason, XqvCR_RENDER_VIDEO);
  EXPECT_EQ(last_cb.event, nullptr);
  EXPECT_EQ(last_cb.window, XtWindow(vm));
  EXPECT_EQ(last_cb.word1, 3);   // the channel
  EXPECT_EQ(last_cb.word3, 25);  // the frame rate
  EXPECT_EQ(last_cb.word4, 1);   // the first event
  EXPECT_EQ(Rect({last_cb.area_x, last_cb.area_y, last_cb.area_width, last_cb.area_height}), Rect({0, 0, 320, 240}));
  EXPECT_TRUE(part().render_video);
  // max_video is read-only.
  XtVaSetValues(vm, XqvNmaxVideo, 9, nullptr);
  EXPECT_EQ(part().max_video, 1);
}

TEST_F(VideoMapTest, WidthsFitTheCapabilities) {
  make({arg(XmNwidth, 400), arg(XmNheight, 300)});
  struct Case {
    int asked, fitted;
  } cases[] = {{50, 64}, {64, 64}, {325, 320}, {327, 320}, {328, 328}, {900, 640}};
  // Sizes round down to a step counted from the minimum: 327 - 64 = 263 holds 32 steps of 8,
  // giving 320, while 328 - 64 = 264 holds 33, giving 328. 50 is raised to the minimum and 900 cut
  // to the maximum.
  for (const Case &c : cases) {
    XtVaSetValues(vm, XqvNvideoWidth, c.asked, XqvNvideoHeight, c.asked, nullptr);
    EXPECT_EQ(part().video_width, c.fitted) << c.asked;
    EXPECT_EQ(part().video_height, c.fitted) << c.asked;
  }
  XtDestroyWidget(shell);
  shell = nullptr;

  // A maximum of 0 sets no limit; a step below 2 is a step of 1.
  cfg.max_width = 0;
  cfg.width_inc = 1;
  make({arg(XmNwidth, 400), arg(XmNheight, 300)});
  // 5001 tells a step of 1 from the fixture's 8, which would have given 64 + 8 x 617 = 5000.
  XtVaSetValues(vm, XqvNvideoWidth, 5001, nullptr);
  EXPECT_EQ(part().video_width, 5001);
}

TEST_F(VideoMapTest, NarrowerThanTheMarginsFitsToNothing) {
  // 30 - 2 x 20 is -10, which as an unsigned Dimension would read 65526 and fit to the maximum.
  // The minimum is set to 0 so that it cannot lift the expected 0.
  cfg.min_width = cfg.min_height = 0;
  make({arg(XmNwidth, 30), arg(XmNheight, 30), arg(XmNmarginWidth, 20), arg(XmNmarginHeight, 20),
        arg(XqvNvideoAdjust, True)},
       false);
  EXPECT_EQ(part().video_width, 0);
  EXPECT_EQ(part().area_width, 0);
  EXPECT_EQ(part().video_height, 0);
}

TEST_F(VideoMapTest, FrameRateAloneReRendersWithEmptyRectangles) {
  cfg.frame_rates = {30, 15, 10};
  make({arg(XmNwidth, 340), arg(XmNheight, 260), arg(XqvNrenderVideo, True), arg(XqvNvideoWidth, 100),
        arg(XqvNvideoHeight, 100), arg(XqvNvideoAreaWidth, 100), arg(XqvNvideoAreaHeight, 100)});
  // The choice is the highest listed rate not above the one asked: 20 gives 15, and 5, below the
  // lowest rate of 10, gives 0.
  XtVaSetValues(vm, XqvNframeRate, 20, nullptr);
  EXPECT_EQ(part().frame_rate, 15);
  EXPECT_EQ(last_call("RenderVideo"), (std::vector<long>{0, 0, 0, 0, 0, 0, 0, 0, 0, 15}));
  XtVaSetValues(vm, XqvNframeRate, 5, nullptr);
  EXPECT_EQ(part().frame_rate, 0);
  EXPECT_EQ(last_call("RenderVideo"), (std::vector<long>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(VideoMapTest, RenderingAgainClearsWhatTheMovedAreaUncovered) {
  // Capping the size at what the first layout already uses makes the later enlargement move the
  // area instead of growing it.
  cfg.max_width = 320;
  cfg.max_height = 240;
  make({arg(XmNwidth, 340), arg(XmNheight, 260), arg(XmNmarginWidth, 10), arg(XmNmarginHeight, 10),
        arg(XqvNvideoAdjust, True), arg(XqvNrenderVideo, True)});
  Window win = XtWindow(vm);
  XtVaSetValues(vm, XqvNrenderVideo, False, nullptr);
  pump();
  EXPECT_EQ(stop_calls, 1);
  EXPECT_EQ(last_cb.reason, XqvCR_STOP_VIDEO);
  EXPECT_EQ(part().prev_x, 0);
  EXPECT_EQ(part().prev_width, 320);

  // A larger widget centres the area 10 further right and down.
  XtResizeWidget(vm, 360, 280, 0);
  pump();
  EXPECT_EQ(part().area_x, 10);
  EXPECT_EQ(part().area_y, 10);
  XtVaSetValues(vm, XqvNrenderVideo, True, nullptr);
  // Throws away exposures from before the video event is dispatched, so the ones collected
  // afterwards come from the widget's own clearing. Its XSync also makes sure the video event has
  // arrived.
  exposes(win);
  XEvent ev;
  XtAppNextEvent(app, &ev);  // the video event
  ASSERT_EQ(ev.type, cfg.event_base);
  XtDispatchEvent(&ev);
  // In window coordinates the area moved from (10, 10) to (20, 20) at 320 x 240. What it uncovered
  // is a left strip 10 wide over the old height and a top strip 10 high over the old width; they
  // overlap in the corner.
  EXPECT_EQ(exposes(win), (std::vector<Rect>{{10, 10, 10, 240}, {10, 10, 320, 10}}));
}

TEST_F(VideoMapTest, AZeroSizedPreviousAreaClearsNothing) {
  make({arg(XmNwidth, 340), arg(XmNheight, 260), arg(XmNmarginWidth, 10), arg(XmNmarginHeight, 10)});
  Window win = XtWindow(vm);
  XtVaSetValues(vm, XqvNvideoAdjust, True, nullptr);
  pump();
  EXPECT_EQ(part().prev_width, 0);
  XtVaSetValues(vm, XqvNrenderVideo, True, nullptr);
  exposes(win);
  XEvent ev;
  XtAppNextEvent(app, &ev);
  ASSERT_EQ(ev.type, cfg.event_base);
  XtDispatchEvent(&ev);
  // XClearArea takes a width or height of 0 as "to the window's edge", so an empty previous area
  // must lead to no clear at all, or the whole remainder would be exposed.
  EXPECT_EQ(exposes(win), std::vector<Rect>{});
  EXPECT_EQ(render_calls, 1);
}

TEST_F(VideoMapTest, OnlyTheVideoEventReachesTheCallbacks) {
  make({arg(XmNwidth, 200), arg(XmNheight, 200)});
  // The neighbouring event numbers on both sides, handed straight to the widget, check that it
  // compares for equality and not for a range.
  for (int type : {cfg.event_base + 1, cfg.event_base - 1}) {
    XEvent ev{};
    XQuonVideoEvent v{};
    v.type = type;
    v.display = dpy;
    v.window = XtWindow(vm);
    // The extension's event is not a member of the XEvent union, so its bytes are copied into one.
    std::memcpy(&ev, &v, sizeof v);
    XtDispatchEventToWidget(vm, &ev);
  }
  EXPECT_EQ(render_calls + stop_calls, 0);
  // The video event itself, through the ordinary dispatch.
  XEvent ev{};
  XQuonVideoEvent v{};
  v.type = cfg.event_base;
  v.display = dpy;
  v.window = XtWindow(vm);
  // A state of 1 makes this event a stop; the widget then saves the event's area as the previous
  // one.
  v.state = 1;
  v.area_x = 15;
  std::memcpy(&ev, &v, sizeof v);
  XPutBackEvent(dpy, &ev);
  pump();
  EXPECT_EQ(stop_calls, 1);
  EXPECT_EQ(part().prev_x, 15 - 10);  // less the drawing area's default margin
}

TEST_F(VideoMapTest, ResizePolicyOutsideTheKnownOnesIsRefused) {
  make({arg(XmNwidth, 200), arg(XmNheight, 200), arg(XmNresizePolicy, XmRESIZE_GROW)});
  XtVaSetValues(vm, XmNresizePolicy, 7, nullptr);
  EXPECT_TRUE(warned("Incorrect resize policy."));
  // A value that is neither the refused 7 nor the expected policy, so the check cannot pass unless
  // XtVaGetValues wrote it. The resource is one byte wide, hence the type.
  unsigned char policy = 99;
  XtVaGetValues(vm, XmNresizePolicy, &policy, nullptr);
  EXPECT_EQ(policy, XmRESIZE_GROW);
}

TEST_F(VideoMapTest, FailedRenderAndGrab) {
  cfg.fail = {"RenderVideo"};
  make({arg(XmNwidth, 200), arg(XmNheight, 200), arg(XqvNvideoWidth, 64), arg(XqvNvideoHeight, 64),
        arg(XqvNvideoAreaWidth, 64), arg(XqvNvideoAreaHeight, 64)});
  XtVaSetValues(vm, XqvNgrabVideo, True, nullptr);
  EXPECT_TRUE(part().grab_video);
  XtVaSetValues(vm, XqvNrenderVideo, True, nullptr);
  EXPECT_FALSE(part().render_video);
  // A failed render also drops a grab that had succeeded before it.
  EXPECT_FALSE(part().grab_video);
  EXPECT_EQ(count_calls("RenderVideo"), 1);
  XtDestroyWidget(shell);
  shell = nullptr;

  cfg.fail = {"GrabVideo"};
  make({arg(XmNwidth, 200), arg(XmNheight, 200)});
  XtVaSetValues(vm, XqvNgrabVideo, True, nullptr);
  EXPECT_FALSE(part().grab_video);
  EXPECT_EQ(count_calls("GrabVideo"), 1);
  // Switching the grab off ungrabs with a last argument of 1.
  cfg.fail.clear();
  XtDestroyWidget(shell);
  shell = nullptr;
  make({arg(XmNwidth, 200), arg(XmNheight, 200), arg(XqvNgrabVideo, True), arg(XqvNaccessVideo, 2)});
  EXPECT_EQ(last_call("GrabVideo"), (std::vector<long>{2}));
  XtVaSetValues(vm, XqvNgrabVideo, False, nullptr);
  EXPECT_EQ(last_call("UngrabVideo"), (std::vector<long>{2, 1}));
}

TEST_F(VideoMapTest, VideoStatus) {
  // Unequal margins expose mixed-up axes. The height is 260 - 24 = 236, fitted to 64 + 8 x 21 =
  // 232; the 4 left over puts area_y at 2.
  make({arg(XmNwidth, 340), arg(XmNheight, 260), arg(XmNmarginWidth, 10), arg(XmNmarginHeight, 12),
        arg(XqvNvideoAdjust, True), arg(XqvNrenderVideo, True), arg(XqvNframeRate, 15)});
  XqvVideoStatus st{};
  EXPECT_FALSE(XqvGetVideoStatus(shell, &st));
  ASSERT_TRUE(XqvGetVideoStatus(vm, &st));
  EXPECT_EQ(st.render, 1);
  EXPECT_EQ(st.frame_rate, 15);
  // The area went out at (area + margins) and comes back relative to them.
  EXPECT_EQ(Rect({st.area_x, st.area_y, st.area_width, st.area_height}),
            Rect({part().area_x, part().area_y, part().area_width, part().area_height}));
  EXPECT_EQ(Rect({st.video_x, st.video_y, st.video_width, st.video_height}), Rect({0, 0, 320, 232}));

  cfg.fail = {"GetVideoStatus"};
  xquon_sim::configure(cfg);
  // Needed because a failed status call gives the same text as a failed capability query.
  warnings.clear();
  EXPECT_FALSE(XqvGetVideoStatus(vm, &st));
  EXPECT_TRUE(warned("QueryVideo is failure."));
}

TEST_F(VideoMapTest, QueryVideoCopiesTheCapabilities) {
  cfg.frame_rates = {25, -3};
  cfg.signal = 2;
  // words11 starts at word 11, so index 3 arrives as word14.
  cfg.words11[3] = 77;
  make({arg(XmNwidth, 200), arg(XmNheight, 200)}, false);
  XqvVideoInfo info{};
  ASSERT_TRUE(XqvQueryVideo(vm, &info));
  EXPECT_EQ(info.signal, 2);
  EXPECT_EQ(info.num_frame_rates, 2);
  EXPECT_EQ(info.frame_rates[1], -3);
  EXPECT_EQ(info.min_width, 64);
  EXPECT_EQ(info.max_height, 640);
  EXPECT_EQ(info.word14, 77);
  cfg.fail = {"QueryVideo"};
  xquon_sim::configure(cfg);
  EXPECT_FALSE(XqvQueryVideo(vm, &info));
  EXPECT_TRUE(warned("QueryVideo is failure."));
}

// Calls the class method directly, since XtQueryGeometry would fill in fields the widget left
// unset. The size is passed even when `mode` does not name it, and a zeroed `pref` shows which
// bits the widget sets itself.
XtGeometryResult query(Widget w, XtGeometryMask mode, int width, int height, XtWidgetGeometry *pref) {
  XtWidgetGeometry intended{};
  intended.request_mode = mode;
  intended.width = Dimension(width);
  intended.height = Dimension(height);
  *pref = XtWidgetGeometry{};
  WidgetClass cls = XtClass(w);
  return cls->core_class.query_geometry(w, &intended, pref);
}

TEST_F(VideoMapTest, QueryGeometryCases) {
  // No children: 2 x margin plus the area's far edge.
  make({arg(XmNwidth, 300), arg(XmNheight, 200), arg(XmNmarginWidth, 10), arg(XmNmarginHeight, 10),
        arg(XqvNvideoAreaX, 5), arg(XqvNvideoAreaY, 6), arg(XqvNvideoAreaWidth, 100), arg(XqvNvideoAreaHeight, 50)},
       false);
  XtWidgetGeometry pref;
  // A query that names only a position is accepted, as the widget has no preference there.
  EXPECT_EQ(query(vm, CWX, 0, 0, &pref), XtGeometryYes);
  EXPECT_EQ(query(vm, 0, 0, 0, &pref), XtGeometryAlmost);
  EXPECT_EQ(pref.request_mode, XtGeometryMask(CWWidth | CWHeight));
  // 20 + 5 + 100 = 125 wide and 20 + 6 + 50 = 76 high.
  EXPECT_EQ(pref.width, 125);
  EXPECT_EQ(pref.height, 76);
  EXPECT_EQ(query(vm, CWWidth, 200, 76, &pref), XtGeometryAlmost);
  EXPECT_EQ(pref.request_mode, XtGeometryMask(CWWidth | CWHeight));
  EXPECT_EQ(query(vm, CWWidth | CWHeight, 125, 90, &pref), XtGeometryAlmost);
  EXPECT_EQ(pref.request_mode, XtGeometryMask(CWWidth | CWHeight));
  // When the one dimension named already matches, the reply names only the other; in the two
  // queries before, a mismatch brought back both.
  EXPECT_EQ(query(vm, CWWidth, 125, 76, &pref), XtGeometryAlmost);
  EXPECT_EQ(pref.request_mode, XtGeometryMask(CWHeight));
  EXPECT_EQ(query(vm, CWHeight, 125, 76, &pref), XtGeometryAlmost);
  EXPECT_EQ(pref.request_mode, XtGeometryMask(CWWidth));

  // With videoAdjust the area takes no part: 2 x margin.
  XtVaSetValues(vm, XqvNvideoAdjust, True, nullptr);
  EXPECT_EQ(query(vm, 0, 0, 0, &pref), XtGeometryAlmost);
  EXPECT_EQ(pref.width, 20);
  EXPECT_EQ(pref.height, 20);

  // The current size already preferred: No.
  XtResizeWidget(vm, 20, 20, 0);
  EXPECT_EQ(query(vm, 0, 0, 0, &pref), XtGeometryNo);
}

TEST_F(VideoMapTest, PreferredSizeWithChildrenAndChildGeometry) {
  make({arg(XmNwidth, 300), arg(XmNheight, 200), arg(XmNmarginWidth, 10), arg(XmNmarginHeight, 10),
        arg(XmNresizePolicy, XmRESIZE_NONE)});
  Widget b = XtVaCreateManagedWidget("b", xmPushButtonWidgetClass, vm, XmNx, 30, XmNy, 40, XmNwidth, 50, XmNheight,
                                     20, XmNborderWidth, 1, nullptr);
  pump();
  XtWidgetGeometry pref;
  EXPECT_EQ(query(vm, 0, 0, 0, &pref), XtGeometryAlmost);
  // Position, both borders, width and one margin: 92. Only the far margin is added, because a
  // child's x counts from the widget's edge, whereas the video area's counts from the margin.
  EXPECT_EQ(pref.width, 30 + 2 + 50 + 10);
  EXPECT_EQ(pref.height, 40 + 2 + 20 + 10);

  // A child asking for a place left of the margin is offered the margin.
  XtWidgetGeometry req{}, reply{};
  req.request_mode = CWX;
  req.x = 4;
  EXPECT_EQ(XtMakeGeometryRequest(b, &req, &reply), XtGeometryAlmost);
  EXPECT_EQ(reply.x, 10);
  // Fields the child did not ask about come back with their current values.
  EXPECT_EQ(reply.y, 40);
  EXPECT_EQ(reply.width, 50);
  EXPECT_EQ(b->core.x, 30);  // not moved until it accepts

  // A negative position is left as it is (unsigned comparison).
  req.x = -5;
  EXPECT_EQ(XtMakeGeometryRequest(b, &req, &reply), XtGeometryYes);
  EXPECT_EQ(b->core.x, -5);

  // Too large for a widget that may not grow: No, nothing changes.
  req.request_mode = CWWidth;
  req.width = 400;
  EXPECT_EQ(XtMakeGeometryRequest(b, &req, &reply), XtGeometryNo);
  EXPECT_EQ(b->core.width, 50);
}

TEST_F(VideoMapTest, ChangeManagedMovesChildrenOntoTheMargins) {
  // XmRESIZE_NONE keeps the widget's size fixed. Each child breaks the margin on one axis only, so
  // the other coordinate shows that the axes are corrected separately.
  make({arg(XmNwidth, 300), arg(XmNheight, 200), arg(XmNmarginWidth, 10), arg(XmNmarginHeight, 12),
        arg(XmNresizePolicy, XmRESIZE_NONE)});
  Widget b = XtVaCreateManagedWidget("b", xmPushButtonWidgetClass, vm, XmNx, 3, XmNy, 50, nullptr);
  Widget c = XtVaCreateManagedWidget("c", xmPushButtonWidgetClass, vm, XmNx, 40, XmNy, 2, nullptr);
  pump();
  EXPECT_EQ(b->core.x, 10);
  EXPECT_EQ(b->core.y, 50);
  EXPECT_EQ(c->core.x, 40);
  EXPECT_EQ(c->core.y, 12);
}

Widget spy_child;
XtGeometryMask spy_mode;
int spy_x;
// Stands in for a parent's geometry manager: it records the request's fields and refuses, so the
// child stays put.
XtGeometryResult spy_geometry_manager(Widget child, XtWidgetGeometry *request, XtWidgetGeometry *) {
  spy_child = child;
  spy_mode = request->request_mode;
  spy_x = request->x;
  return XtGeometryNo;
}

TEST_F(VideoMapTest, ScrolledWindowPolicyPassesRequestsToTheParent) {
  // Does by hand what make() does, because the VideoMap needs a scrolled window between itself and
  // the shell. Assigning the fixture's shell still leaves the cleanup to TearDown.
  xquon_sim::configure(cfg);
  shell = XtAppCreateShell("vmtest", "VmTest", topLevelShellWidgetClass, dpy, nullptr, 0);
  Widget sw = XtVaCreateManagedWidget("sw", xmScrolledWindowWidgetClass, shell, XmNwidth, 300, XmNheight, 200,
                                      nullptr);
  Arg a[4] = {arg(XmNresizePolicy, XmRESIZE_SWINDOW), arg(XmNmarginWidth, 10), arg(XmNwidth, 250),
              arg(XmNheight, 150)};
  vm = XqvCreateVideoMap(sw, "vm", a, 4);
  XtManageChild(vm);
  Widget b = XtVaCreateManagedWidget("b", xmPushButtonWidgetClass, vm, XmNx, 30, XmNy, 30, nullptr);
  XtRealizeWidget(shell);
  pump();
  EXPECT_FALSE(warned("Incorrect resize policy."));
  unsigned char policy = 0;
  XtVaGetValues(vm, XmNresizePolicy, &policy, nullptr);
  EXPECT_EQ(policy, XmRESIZE_SWINDOW);
  // The scrolled window's geometry manager, replaced for a moment by a spy
  // that answers No where the widget's own rule offers the margin, receives
  // the child's request unchanged and its answer comes back.
  auto *swc = reinterpret_cast<CompositeWidgetClass>(XtClass(sw));
  XtGeometryHandler saved = swc->composite_class.geometry_manager;
  // This patches the class record shared by every scrolled window in the process, so it is put
  // back right after the single request.
  swc->composite_class.geometry_manager = spy_geometry_manager;
  XtWidgetGeometry req{}, reply{};
  req.request_mode = CWX;
  req.x = 4;
  XtGeometryResult got = XtMakeGeometryRequest(b, &req, &reply);
  swc->composite_class.geometry_manager = saved;
  // The widget's own rule would have answered Almost with x = 10, as in
  // PreferredSizeWithChildrenAndChildGeometry.
  EXPECT_EQ(got, XtGeometryNo);
  EXPECT_EQ(spy_child, b);
  EXPECT_EQ(spy_mode, XtGeometryMask(CWX));
  EXPECT_EQ(spy_x, 4);
  EXPECT_EQ(b->core.x, 30);
}

}  // namespace
