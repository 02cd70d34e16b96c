// The vendor's laptop colour-framebuffer extension as fbmode calls it:
// seven requests on a display.  No X server here has it: platform_xquonfb
// answers "absent", platform_xquonfb_sim stands in for it in tests.
#pragma once

#include <X11/Xlib.h>

Bool XQuonVmbLCFBQueryExtension(Display *dpy, int *event_base, int *error_base);
Status XQuonVmbLCFBSetMode(Display *dpy, int mode);
Status XQuonVmbLCFBSetOrigin(Display *dpy, unsigned short x, unsigned short y);
Status XQuonVmbLCFBQueryVersion(Display *dpy, int *major, int *minor);
Status XQuonVmbLCFBQueryMode(Display *dpy, unsigned char *mode);
Status XQuonVmbLCFBQueryOrigin(Display *dpy, unsigned short *x, unsigned short *y);
Status XQuonVmbLCFBQueryDisplaySize(Display *dpy, int mode, unsigned short *total_width,
                                    unsigned short *total_height, unsigned short *view_width,
                                    unsigned short *view_height);
