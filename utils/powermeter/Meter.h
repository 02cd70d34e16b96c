// The Meter widget: a power level (percent) and a power source shown as a
// bar graph, a digital readout, a fuel gauge or a histogram picture, with a
// caption under the picture.
#pragma once

#include <X11/Intrinsic.h>

extern WidgetClass XqvmeterWidgetClass;

#define XqvNminimum "minimum"
#define XqvCMin "Min"
#define XqvNmaximum "maximum"
#define XqvCMax "Max"
#define XqvNpowerLevel "powerLevel"
#define XqvCPowerLevel "PowerLevel"
#define XqvNpowerSource "powerSource"
#define XqvCPowerSource "PowerSource"
#define XqvNcolorPowerSource "colorPowerSource"
#define XqvCColorPowerSource "ColorPowerSource"
#define XqvNcolorIndicator "colorIndicator"
#define XqvCColorIndicator "ColorIndicator"
#define XqvNcolorMeter "colorMeter"
#define XqvCColorMeter "ColorMeter"
#define XqvNcolorText "colorText"
#define XqvCColorText "ColorText"
#define XqvNtextString "textString"
#define XqvCTextString "TextString"
#define XqvNchoice "choice"
#define XqvCChoice "Choice"

// Styles (`choice`).
enum { XqvMETER_NONE = 0, XqvMETER_BAR = 1, XqvMETER_DIGITAL = 2, XqvMETER_GAUGE = 3, XqvMETER_HISTOGRAM = 4 };
