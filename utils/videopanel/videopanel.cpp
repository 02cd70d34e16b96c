// videopanel: a Motif test panel for the VideoMap widget -- toggles and
// scales that set the widget's video resources, buttons that print its
// resources and status, circles where the user clicks, and outlines of the
// margins and the video area whenever rendering begins.
#include <Xm/DrawingA.h>
#include <Xm/Form.h>
#include <Xm/PushB.h>
#include <Xm/Scale.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <cstdio>
#include <cstdlib>

#include "VideoMap.h"
#include "videopanel.h"

namespace {

// Builds a Motif window around one VideoMap widget and runs the Xt event loop, keeping the
// settings in that widget. A toggle or scale callback writes one resource to the widget and then
// calls GetResources, which reads the values back, moves the controls to match and recomputes two
// outline rectangles. Expose events and the widget's render callback both lead to VideoCB, which
// draws those outlines, while reports go to stderr. The callbacks share file-scope widgets, a
// graphics context and a click list, so videopanel_main has to create the widgets and the context
// before events are dispatched.
char *S(const char *s) { return const_cast<char *>(s); }

// The panel's layout, labels and scale ranges.  A user's or the system's
// resource file for the class "VideoMap" takes their place when there is one.
String fallback_resources[] = {
    S("*form.width: 720"),
    S("*XmToggleButton.topAttachment: ATTACH_FORM"),
    S("*XmToggleButton.recomputeSize: False"),
    S("*XmToggleButton.width: 70"),
    S("*XmPushButton.recomputeSize: False"),
    S("*XmPushButton.width: 70"),
    S("*XmPushButton.topAttachment: ATTACH_FORM"),
    S("*adjust.leftAttachment: ATTACH_FORM"),
    S("*render.leftAttachment: ATTACH_WIDGET"),
    S("*render.leftWidget: adjust"),
    S("*grab.leftAttachment: ATTACH_WIDGET"),
    S("*grab.leftWidget: render"),
    S("*resource.leftAttachment: ATTACH_WIDGET"),
    S("*resource.leftWidget: grab"),
    S("*status.leftAttachment: ATTACH_WIDGET"),
    S("*status.leftWidget: resource"),
    S("*XmScale.orientation: HORIZONTAL"),
    S("*XmScale.showValue: True"),
    S("*XmScale.scaleWidth: 130"),
    S("*XmScale.minimum: 0"),
    S("*XmScale.maximum: 1024"),
    S("*XmScale.topAttachment: ATTACH_WIDGET"),
    S("*video_x.topWidget: adjust"),
    S("*video_y.topWidget: adjust"),
    S("*video_w.topWidget: adjust"),
    S("*video_h.topWidget: adjust"),
    S("*framerate.topWidget: adjust"),
    S("*video_x.leftAttachment: ATTACH_FORM"),
    S("*video_y.leftAttachment: ATTACH_WIDGET"),
    S("*video_y.leftWidget: video_x"),
    S("*video_w.leftAttachment: ATTACH_WIDGET"),
    S("*video_w.leftWidget: video_y"),
    S("*video_h.leftAttachment: ATTACH_WIDGET"),
    S("*video_h.leftWidget: video_w"),
    S("*framerate.leftAttachment: ATTACH_WIDGET"),
    S("*framerate.leftWidget: video_h"),
    S("*framerate.maximum: 60"),
    S("*video_area_x.topWidget: video_x"),
    S("*video_area_y.topWidget: video_x"),
    S("*video_area_w.topWidget: video_x"),
    S("*video_area_h.topWidget: video_x"),
    S("*video_area_x.leftAttachment: ATTACH_FORM"),
    S("*video_area_y.leftAttachment: ATTACH_WIDGET"),
    S("*video_area_y.leftWidget: video_area_x"),
    S("*video_area_w.leftAttachment: ATTACH_WIDGET"),
    S("*video_area_w.leftWidget: video_area_y"),
    S("*video_area_h.leftAttachment: ATTACH_WIDGET"),
    S("*video_area_h.leftWidget: video_area_w"),
    S("*video_area_x.minimum: -512"),
    S("*video_area_y.minimum: -512"),
    S("*video_x.titleString: video x"),
    S("*video_y.titleString: video y"),
    S("*video_w.titleString: video width"),
    S("*video_h.titleString: video height"),
    S("*video_area_x.titleString: area x"),
    S("*video_area_y.titleString: area y"),
    S("*video_area_w.titleString: area width"),
    S("*video_area_h.titleString: area height"),
    S("*framerate.titleString: frame rate"),
    S("*vm.topAttachment: ATTACH_WIDGET"),
    S("*vm.leftAttachment: ATTACH_FORM"),
    S("*vm.rightAttachment: ATTACH_FORM"),
    S("*vm.bottomAttachment: ATTACH_FORM"),
    S("*vm.width: 720"),
    S("*vm.height: 420"),
    S("*vm.marginWidth: 10"),
    S("*vm.marginHeight: 10"),
    S("*vm.background: white"),
    nullptr,
};

Widget form, adjust_tb, render_tb, grab_tb, resource_pb, status_pb, vm;
Widget scales[9];
// These are widget names as well as labels for the code: fallback_resources matches on them for
// position, title and range, so a renamed entry loses its layout. The order is shared with
// kScaleResources and with the fixed indices in GetResources.
const char *const kScaleNames[9] = {"video_x",      "video_y",      "video_w",      "video_h",  "video_area_x",
                                    "video_area_y", "video_area_w", "video_area_h", "framerate"};
// Entry i is the resource that scale i sets; ScaleCB uses the scale's client data as the index
// here.
const char *const kScaleResources[9] = {XqvNvideoX,     XqvNvideoY,     XqvNvideoWidth,
                                        XqvNvideoHeight, XqvNvideoAreaX, XqvNvideoAreaY,
                                        XqvNvideoAreaWidth, XqvNvideoAreaHeight, XqvNframeRate};
// Shared by both drawing helpers. draw_outline changes its foreground and fill_circle does not, so
// circles take whatever pixel was set last.
GC gc;
// Written by GetResources and read by VideoCB, in coordinates of the vm window.
XRectangle margin_outline, area_outline;
// Click positions kept so that an expose can redraw the circles; the first npoints entries are
// valid.
int xpoints[10], ypoints[10];
int npoints = 0;

// Changes only what the scale shows, not the widget's resource. With the fallback range 0 to 1024,
// a width of 1200 is shown as 1024. XmScaleSetValue does not run the value-changed callback, so
// ScaleCB is not entered again from here.
void set_scale(Widget scale, int value) {
  int min = 0, max = 0;
  XtVaGetValues(scale, XmNminimum, &min, XmNmaximum, &max, nullptr);
  // A value the scale cannot show would only draw a warning; it is shown at
  // the nearest end.
  if (value < min) value = min;
  if (value > max) value = max;
  XmScaleSetValue(scale, value);
}

// Copies the widget's current state into the toggles, the scales and the two outlines. It runs
// after every change made through the panel, on resize and before outlines are drawn, so the
// controls show what the widget holds rather than what was asked for.
void GetResources() {
  Boolean adjust = False, render = False, grab = False;
  int frame_rate = 0;
  // XtVaGetValues writes through these pointers using each resource's own size, so the variable
  // types must match the resource types; a plain int in place of a Position or Dimension would be
  // filled only in part.
  Position vx = 0, vy = 0, ax = 0, ay = 0;
  Dimension vw = 0, vh = 0, aw = 0, ah = 0, width = 0, height = 0, mw = 0, mh = 0;
  XtVaGetValues(vm, XqvNvideoAdjust, &adjust, XqvNrenderVideo, &render, XqvNgrabVideo, &grab, XqvNframeRate,
                &frame_rate, XqvNvideoX, &vx, XqvNvideoY, &vy, XqvNvideoWidth, &vw, XqvNvideoHeight, &vh,
                XqvNvideoAreaX, &ax, XqvNvideoAreaY, &ay, XqvNvideoAreaWidth, &aw, XqvNvideoAreaHeight, &ah,
                XmNwidth, &width, XmNmarginWidth, &mw, XmNheight, &height, XmNmarginHeight, &mh, nullptr);
  // The last argument, False, suppresses the value-changed callback. With True, ToggleCB would
  // run, call GetResources and come back here.
  XmToggleButtonSetState(adjust_tb, adjust, False);
  XmToggleButtonSetState(render_tb, render, False);
  XmToggleButtonSetState(grab_tb, grab, False);
  set_scale(scales[8], frame_rate);
  set_scale(scales[0], vx);
  set_scale(scales[1], vy);
  set_scale(scales[2], vw);
  set_scale(scales[3], vh);
  set_scale(scales[4], ax);
  set_scale(scales[5], ay);
  set_scale(scales[6], aw);
  set_scale(scales[7], ah);
  // The window less its margin on each side: at 720 by 420 with margins of 10, this gives a
  // rectangle at 10,10 of 700 by 400.
  margin_outline = {short(mw), short(mh), static_cast<unsigned short>(width - 2 * mw),
                    static_cast<unsigned short>(height - 2 * mh)};
  // The area's position is taken as relative to the inside of the margins, so the margin is added
  // to get window coordinates: area x 0 with a margin of 10 is drawn at 10.
  area_outline = {short(ax + mw), short(ay + mh), aw, ah};
}

// Prints the video limits once at startup. A failed query ends the program with status 1, before
// the event loop starts.
void QueryVideo() {
  XqvVideoInfo info{};
  if (!XqvQueryVideo(vm, &info)) {
    std::fprintf(stderr, "XqvQueryVideo is failure\n");
    std::exit(1);
  }
  std::fprintf(stderr, "max_video: %d signal: %s\n", info.max_video, info.signal == 1 ? "NTSC" : "PAL");
  std::fprintf(stderr, "width: max %d min %d inc %d\n", info.max_width, info.min_width, info.width_inc);
  std::fprintf(stderr, "height: max %d min %d inc %d\n", info.max_height, info.min_height, info.height_inc);
  std::fprintf(stderr, "framerate(%d): ", info.num_frame_rates);
  // A null rate list prints as empty, whatever count came with it.
  for (int i = 0; info.frame_rates && i < info.num_frame_rates; ++i) std::fprintf(stderr, "%d ", info.frame_rates[i]);
  std::fprintf(stderr, "\n\n");
}

void draw_outline(unsigned long pixel, const XRectangle &r) {
  XSetForeground(XtDisplay(vm), gc, pixel);
  XDrawRectangle(XtDisplay(vm), XtWindow(vm), gc, r.x, r.y, r.width, r.height);
}

// Serves both the render and stop callback lists and tells them apart by reason. The resources are
// read first so that the outlines drawn below match the present geometry.
void VideoCB(Widget, XtPointer, XtPointer call) {
  auto *cb = static_cast<XqvVideoMapCallbackStruct *>(call);
  GetResources();
  if (cb->reason == XqvCR_RENDER_VIDEO) {
    std::fprintf(stderr, "RenderVideo Callback\n");
    draw_outline(0x7800, margin_outline);
    draw_outline(0x07C0, area_outline);
  } else if (cb->reason == XqvCR_STOP_VIDEO) {
    std::fprintf(stderr, "StopVideo Callback\n");
  }
}

// X places an arc by the corner of its bounding box, hence the shift by the radius of 25: a click
// at 100,80 fills the box starting at 75,55. Angles are in 64ths of a degree, so 360 * 64 is a
// full turn.
void fill_circle(int x, int y) {
  XFillArc(XtDisplay(vm), XtWindow(vm), gc, x - 25, y - 25, 50, 50, 0, 360 * 64);
}

// One handler for the expose, resize and input lists of vm, chosen by reason.
void DrawCB(Widget w, XtPointer, XtPointer call) {
  auto *cb = static_cast<XmDrawingAreaCallbackStruct *>(call);
  switch (cb->reason) {
    case XmCR_EXPOSE: {
      for (int i = 0; i < npoints; ++i) fill_circle(xpoints[i], ypoints[i]);
      // An expose can wipe the outlines too, so the render callbacks are run by hand with a
      // made-up record. VideoCB needs only the reason; the other fields stay zero. This comes
      // after the circles, which leaves the outlines on top.
      XqvVideoMapCallbackStruct render{};
      render.reason = XqvCR_RENDER_VIDEO;
      XtCallCallbacks(w, S(XqvNrenderVideoCallback), &render);
      break;
    }
    case XmCR_RESIZE: GetResources(); break;
    case XmCR_INPUT:
      // The input callback also reports key events and button releases; only a press adds a
      // circle.
      if (cb->event && cb->event->type == ButtonPress) {
        // The list starts over when full: the eleventh click goes into slot 0 and leaves npoints
        // at 1, so the next expose redraws that circle alone.
        if (npoints == 10) npoints = 0;
        xpoints[npoints] = cb->event->xbutton.x;
        ypoints[npoints] = cb->event->xbutton.y;
        fill_circle(xpoints[npoints], ypoints[npoints]);
        ++npoints;
      }
      break;
    default: break;
  }
}

// The client data, 0 to 2, picks the resource from names, in the order in which videopanel_main
// registers the toggles.
void ToggleCB(Widget, XtPointer client, XtPointer call) {
  auto *cb = static_cast<XmToggleButtonCallbackStruct *>(call);
  static const char *const names[3] = {XqvNvideoAdjust, XqvNrenderVideo, XqvNgrabVideo};
  long which = reinterpret_cast<long>(client);
  if (which < 0 || which > 2) return;
  // The comparison reduces the toggle state to 0 or 1, and the XtArgVal cast gives the variable
  // argument list the width Xt reads from it.
  XtVaSetValues(vm, names[which], XtArgVal(cb->set != 0), nullptr);
  GetResources();
}

// Registered for value-changed only, so the widget is updated when a drag ends, not while the
// slider is moving.
void ScaleCB(Widget, XtPointer client, XtPointer call) {
  auto *cb = static_cast<XmScaleCallbackStruct *>(call);
  long which = reinterpret_cast<long>(client);
  if (which < 0 || which > 8) return;
  XtVaSetValues(vm, kScaleResources[which], XtArgVal(cb->value), nullptr);
  GetResources();
}

// Client data 0 prints the resources as stored in the widget; any other value prints the status
// from XqvGetVideoStatus. A failed status call is reported and the panel carries on, unlike in
// QueryVideo.
void PushCB(Widget, XtPointer client, XtPointer) {
  if (reinterpret_cast<long>(client) == 0) {
    int max_video = 0, access = 0, frame_rate = 0;
    Boolean grab = False, adjust = False, render = False;
    Position vx = 0, vy = 0, ax = 0, ay = 0;
    Dimension vw = 0, vh = 0, aw = 0, ah = 0;
    XtVaGetValues(vm, XqvNmaxVideo, &max_video, XqvNaccessVideo, &access, XqvNgrabVideo, &grab, XqvNvideoAdjust,
                  &adjust, XqvNrenderVideo, &render, XqvNframeRate, &frame_rate, XqvNvideoX, &vx, XqvNvideoY, &vy,
                  XqvNvideoWidth, &vw, XqvNvideoHeight, &vh, XqvNvideoAreaX, &ax, XqvNvideoAreaY, &ay,
                  XqvNvideoAreaWidth, &aw, XqvNvideoAreaHeight, &ah, nullptr);
    std::fprintf(stderr, "Get Resource\n");
    std::fprintf(stderr, "max_video = %d acess = %d grabVideo = %d\n", max_video, access, grab);
    std::fprintf(stderr, "ajust = %d render = %d framerate = %d\n", adjust, render, frame_rate);
    std::fprintf(stderr, "video: %d %d %d %d\n", vx, vy, vw, vh);
    std::fprintf(stderr, "video_area: %d %d %d %d\n", ax, ay, aw, ah);
  } else {
    XqvVideoStatus st{};
    if (!XqvGetVideoStatus(vm, &st)) {
      std::fprintf(stderr, "Error: Get Video Status\n");
      return;
    }
    std::fprintf(stderr, "Get Video Status\n");
    std::fprintf(stderr, "render = %d grab = %d status = %d framerate = %d\n", st.render, st.grab, st.status,
                 st.frame_rate);
    std::fprintf(stderr, "video x = %d y = %d w = %d h = %d\n", st.video_x, st.video_y, st.video_width,
                 st.video_height);
    std::fprintf(stderr, "videoArea x = %d y = %d w = %d h = %d\n", st.area_x, st.area_y, st.area_width,
                 st.area_height);
  }
}

}  // namespace

int videopanel_main(int argc, char **argv) {
  XtAppContext app;
  Widget top = XtAppInitialize(&app, S("VideoMap"), nullptr, 0, &argc, argv, fallback_resources, nullptr, 0);

  // Creation order matters from here on: the fallback resources attach widgets to siblings by
  // name, and the form can resolve a name only once that sibling exists. For example, render is
  // attached to adjust, and video_area_x to video_x.
  form = XtCreateManagedWidget(S("form"), xmFormWidgetClass, top, nullptr, 0);
  adjust_tb = XtCreateManagedWidget(S("adjust"), xmToggleButtonWidgetClass, form, nullptr, 0);
  render_tb = XtCreateManagedWidget(S("render"), xmToggleButtonWidgetClass, form, nullptr, 0);
  grab_tb = XtCreateManagedWidget(S("grab"), xmToggleButtonWidgetClass, form, nullptr, 0);
  resource_pb = XtCreateManagedWidget(S("resource"), xmPushButtonWidgetClass, form, nullptr, 0);
  status_pb = XtCreateManagedWidget(S("status"), xmPushButtonWidgetClass, form, nullptr, 0);
  for (int i = 0; i < 9; ++i)
    scales[i] = XtCreateManagedWidget(S(kScaleNames[i]), xmScaleWidgetClass, form, nullptr, 0);

  Arg arg;
  // The fallback resources ask for vm to be attached to a widget at its top but do not name one;
  // this supplies it, the first scale of the second row.
  XtSetArg(arg, XmNtopWidget, scales[4]);
  vm = XqvCreateVideoMap(form, "vm", &arg, 1);
  XtManageChild(vm);

  XtRealizeWidget(top);
  // Needs a window, which exists only after XtRealizeWidget.
  gc = XCreateGC(XtDisplay(vm), XtWindow(vm), 0, nullptr);

  XtAddCallback(vm, XmNinputCallback, DrawCB, nullptr);
  XtAddCallback(vm, XmNexposeCallback, DrawCB, nullptr);
  XtAddCallback(vm, XmNresizeCallback, DrawCB, nullptr);
  XtAddCallback(vm, S(XqvNrenderVideoCallback), VideoCB, nullptr);
  XtAddCallback(vm, S(XqvNstopVideoCallback), VideoCB, nullptr);
  XtAddCallback(adjust_tb, XmNvalueChangedCallback, ToggleCB, reinterpret_cast<XtPointer>(0L));
  XtAddCallback(render_tb, XmNvalueChangedCallback, ToggleCB, reinterpret_cast<XtPointer>(1L));
  XtAddCallback(grab_tb, XmNvalueChangedCallback, ToggleCB, reinterpret_cast<XtPointer>(2L));
  // A long index matches the cast back to long in ScaleCB.
  for (long i = 0; i < 9; ++i)
    XtAddCallback(scales[i], XmNvalueChangedCallback, ScaleCB, reinterpret_cast<XtPointer>(i));
  XtAddCallback(resource_pb, XmNactivateCallback, PushCB, reinterpret_cast<XtPointer>(0L));
  XtAddCallback(status_pb, XmNactivateCallback, PushCB, reinterpret_cast<XtPointer>(1L));

  QueryVideo();
  // Sets the starting state of the controls and outlines. The resize callback was attached after
  // realizing, so it has not done this for the initial size.
  GetResources();
  XtAppMainLoop(app);
  return 0;
}
