// The VideoMap widget's class and instance records, after the Motif
// drawing area's.
#pragma once

#include <Xm/DrawingAP.h>

#include "VideoMap.h"

struct XqvVideoMapClassPart {
  XtPointer extension;
};

struct XqvVideoMapClassRec {
  CoreClassPart core_class;
  CompositeClassPart composite_class;
  ConstraintClassPart constraint_class;
  XmManagerClassPart manager_class;
  XmDrawingAreaClassPart drawing_area_class;
  XqvVideoMapClassPart video_map_class;
};

extern XqvVideoMapClassRec xqvVideoMapClassRec;

struct XqvVideoMapPart {
  int max_video;
  int access_video;
  Boolean grab_video;
  Boolean video_adjust;
  Boolean render_video;
  int frame_rate;
  Position video_x, video_y;
  Dimension video_width, video_height;
  Position area_x, area_y;
  Dimension area_width, area_height;
  short prev_x, prev_y;  // the area when rendering last stopped
  unsigned short prev_width, prev_height;
  int event_base;  // -1 when the extension is absent
  int error_base;
  XtCallbackList render_callback;
  XtCallbackList stop_callback;
};

struct XqvVideoMapRec {
  CorePart core;
  CompositePart composite;
  ConstraintPart constraint;
  XmManagerPart manager;
  XmDrawingAreaPart drawing_area;
  XqvVideoMapPart video_map;
};

typedef XqvVideoMapRec *XqvVideoMapWidget;
