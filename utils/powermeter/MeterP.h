// The Meter widget's class and instance records.
#pragma once

#include <X11/IntrinsicP.h>
#include <X11/CoreP.h>

#include "Meter.h"

struct XqvmeterClassPart {
  XtPointer extension;
};

struct XqvmeterClassRec {
  CoreClassPart core_class;
  XqvmeterClassPart meter_class;
};

extern XqvmeterClassRec XqvmeterClassRecord;

// One built-in picture: its bitmap and the bits it was made from.
struct XqvMeterImage {
  Pixmap bitmap;
  unsigned width, height;
  const unsigned char *bits;
};

struct XqvmeterPart {
  Pixel colorPowerSource;
  Pixel colorMeter;
  Pixel colorIndicator;
  Pixel colorText;
  int minimum;
  int maximum;
  int powerLevel;
  int powerSource;
  int choice;
  GC textGC, meterGC, indicatorGC, sourceGC, eraseGC;
  Pixmap buffer;
  XqvMeterImage images[7];
  String textString;
};

struct XqvmeterRec {
  CorePart core;
  XqvmeterPart meter;
};

typedef XqvmeterRec *XqvmeterWidget;

// The needle of the fuel gauge for a level: its two end points, computed in
// single precision and truncated.
void XqvMeterNeedle(int level, int *x1, int *y1, int *x2, int *y2);
