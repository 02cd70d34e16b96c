// The VideoMap widget: a Motif drawing area that shows live video from the
// vendor's video extension in a rectangle of its window.  Public names,
// records passed to users and the three public functions.
#pragma once

#include <X11/Intrinsic.h>

extern WidgetClass xqvVideoMapWidgetClass;

#define XqvNmaxVideo "maxVideo"
#define XqvCMaxVideo "MaxVideo"
#define XqvNaccessVideo "accessVideo"
#define XqvCAccessVideo "AccessVideo"
#define XqvNgrabVideo "grabVideo"
#define XqvCGrabVideo "GrabVideo"
#define XqvNvideoAdjust "videoAdjust"
#define XqvCVideoAdjust "VideoAdjust"
#define XqvNrenderVideo "renderVideo"
#define XqvCRenderVideo "RenderVideo"
#define XqvNframeRate "frameRate"
#define XqvCFrameRate "FrameRate"
#define XqvNvideoAreaX "videoAreaX"
#define XqvCVideoAreaX "VideoAreaX"
#define XqvNvideoAreaY "videoAreaY"
#define XqvCVideoAreaY "VideoAreaY"
#define XqvNvideoAreaWidth "videoAreaWidth"
#define XqvCVideoAreaWidth "VideoAreaWidth"
#define XqvNvideoAreaHeight "videoAreaHeight"
#define XqvCVideoAreaHeight "VideoAreaHeight"
#define XqvNvideoX "videoX"
#define XqvCVideoX "VideoX"
#define XqvNvideoY "videoY"
#define XqvCVideoY "VideoY"
#define XqvNvideoWidth "videoWidth"
#define XqvCVideoWidth "VideoWidth"
#define XqvNvideoHeight "videoHeight"
#define XqvCVideoHeight "VideoHeight"
#define XqvNrenderVideoCallback "renderVideoCallback"
#define XqvNstopVideoCallback "stopVideoCallback"

enum { XqvCR_RENDER_VIDEO = 1000, XqvCR_STOP_VIDEO = 1001 };

// The first 15 capability words of the video map's screen.
struct XqvVideoInfo {
  int max_video;
  int signal;  // 1 NTSC, otherwise PAL
  int num_frame_rates;
  const signed char *frame_rates;
  int word4;
  int min_width, min_height;
  int max_width, max_height;
  int width_inc, height_inc;
  int word11, word12, word13, word14;
};

struct XqvVideoStatus {
  int render, grab, status, frame_rate;
  short video_x, video_y;
  unsigned short video_width, video_height;
  short area_x, area_y;  // relative to the margins
  unsigned short area_width, area_height;
};

// Call data of the render and stop callback lists.
struct XqvVideoMapCallbackStruct {
  int reason;
  XEvent *event;  // always null
  Window window;
  int word1, word4, word3;  // copied from the video event
  short video_x, video_y;
  unsigned short video_width, video_height;
  short area_x, area_y;  // relative to the margins
  unsigned short area_width, area_height;
};

Widget XqvCreateVideoMap(Widget parent, const char *name, ArgList args, Cardinal num_args);
Boolean XqvQueryVideo(Widget w, XqvVideoInfo *info);
Boolean XqvGetVideoStatus(Widget w, XqvVideoStatus *status);
