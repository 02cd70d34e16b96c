// The vendor's video extension as the VideoMap widget calls it: eight
// requests on a display.  This machine's X servers have no such extension;
// platform_xquonvideo answers "absent", platform_xquonvideo_sim stands in
// for it in tests.
#pragma once

#include <X11/Xlib.h>

// Reply of XQuonQueryVideo: the 39 capability words of one screen.  Word 3
// is the frame-rate list, kept as a pointer.
struct XQuonVideoCaps {
  int max_video;                    // 0: the largest number of videos
  int signal;                       // 1: 1 NTSC, otherwise PAL
  int num_frame_rates;              // 2
  const signed char *frame_rates;   // 3: num_frame_rates entries
  int word4;                        // 4
  int min_width, min_height;        // 5, 6
  int max_width, max_height;        // 7, 8: 0 or less, no maximum
  int width_inc, height_inc;        // 9, 10
  int words11[28];                  // 11 to 38
};

// Reply of XQuonGetVideoStatus; rectangles in window coordinates.
struct XQuonVideoStatusReply {
  int render, grab, status, frame_rate;
  short video_x, video_y;
  unsigned short video_width, video_height;
  short area_x, area_y;
  unsigned short area_width, area_height;
};

// The extension's video event (type event_base), laid over an XEvent.
struct XQuonVideoEvent {
  int type;
  unsigned long serial;
  Bool send_event;
  Display *display;
  Window window;
  int word1;
  int state;  // 0 rendering has begun, otherwise it has stopped
  int word3;
  int word4;
  short video_x, video_y;
  unsigned short video_width, video_height;
  short area_x, area_y;
  unsigned short area_width, area_height;
};
static_assert(sizeof(XQuonVideoEvent) <= sizeof(XEvent), "the video event must fit an XEvent");

Bool XQuonVideoQueryExtension(Display *dpy, int *event_base, int *error_base);
Status XQuonQueryVideo(Display *dpy, int screen, XQuonVideoCaps *reply);
Status XQuonRenderVideo(Display *dpy, Window win, int access, int video_x, int video_y, unsigned video_width,
                        unsigned video_height, int area_x, int area_y, unsigned area_width,
                        unsigned area_height, int frame_rate);
Status XQuonStopVideo(Display *dpy, Window win, int access);
Status XQuonGrabVideo(Display *dpy, Window win, int access);
Status XQuonUngrabVideo(Display *dpy, Window win, int access, int flag);
Status XQuonVideoSelectInput(Display *dpy, Window win, int mask);
Status XQuonGetVideoStatus(Display *dpy, int screen, int access, XQuonVideoStatusReply *reply);
