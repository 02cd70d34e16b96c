// The video extension on a machine whose X server lacks it: the query says
// "absent" and every other request fails without reaching the server.
#include "platform/xquonvideo.h"

Bool XQuonVideoQueryExtension(Display *, int *, int *) { return False; }
Status XQuonQueryVideo(Display *, int, XQuonVideoCaps *) { return 0; }
Status XQuonRenderVideo(Display *, Window, int, int, int, unsigned, unsigned, int, int, unsigned, unsigned, int) {
  return 0;
}
Status XQuonStopVideo(Display *, Window, int) { return 0; }
Status XQuonGrabVideo(Display *, Window, int) { return 0; }
Status XQuonUngrabVideo(Display *, Window, int, int) { return 0; }
Status XQuonVideoSelectInput(Display *, Window, int) { return 0; }
Status XQuonGetVideoStatus(Display *, int, int, XQuonVideoStatusReply *) { return 0; }
