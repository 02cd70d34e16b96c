// The built-in pictures of the Meter widget and of powermeter's icon, as X
// bitmap data (one bit per pixel, least significant bit first, rows padded
// to whole bytes), drawn once from their stated geometry.
#pragma once

struct MeterBitmap {
  const unsigned char *bits;
  unsigned width, height;
};

// Records 0 to 6 of the Meter widget: the general picture, the bar graph,
// digital, fuel gauge and histogram backgrounds (64 x 64), and the two
// power-source symbols (64 x 24) that fill the 23-row top box.
MeterBitmap meter_image(int index);

// powermeter's 50 x 50 icon pictures: 0 the battery base, 1 and 2 the
// pictures of power sources 0 and 1 (in their top 21 rows).
MeterBitmap icon_image(int index);
