// The framebuffer extension on a server that lacks it: the query says
// "absent" and every other request fails.
#include "platform/xquonfb.h"

Bool XQuonVmbLCFBQueryExtension(Display *, int *, int *) { return False; }
Status XQuonVmbLCFBSetMode(Display *, int) { return 0; }
Status XQuonVmbLCFBSetOrigin(Display *, unsigned short, unsigned short) { return 0; }
Status XQuonVmbLCFBQueryVersion(Display *, int *, int *) { return 0; }
Status XQuonVmbLCFBQueryMode(Display *, unsigned char *) { return 0; }
Status XQuonVmbLCFBQueryOrigin(Display *, unsigned short *, unsigned short *) { return 0; }
Status XQuonVmbLCFBQueryDisplaySize(Display *, int, unsigned short *, unsigned short *, unsigned short *,
                                    unsigned short *) {
  return 0;
}
