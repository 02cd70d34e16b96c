// Writes an X pixmap (or window) of the test's display as a binary PPM on
// standard output, read with XGetImage: xwd reads windows only, and tests
// need to see icon pixmaps too.
//   xpixmap_dump ID
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: xpixmap_dump ID\n");
    return 2;
  }
  Display *dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    std::fprintf(stderr, "xpixmap_dump: no display\n");
    return 1;
  }
  Drawable id = std::strtoul(argv[1], nullptr, 0);
  Window root;
  int x, y;
  unsigned w, h, border, depth;
  if (!XGetGeometry(dpy, id, &root, &x, &y, &w, &h, &border, &depth)) {
    std::fprintf(stderr, "xpixmap_dump: no drawable %s\n", argv[1]);
    return 1;
  }
  XImage *img = XGetImage(dpy, id, 0, 0, w, h, AllPlanes, ZPixmap);
  if (!img) {
    std::fprintf(stderr, "xpixmap_dump: cannot read %s\n", argv[1]);
    return 1;
  }
  Visual *v = DefaultVisual(dpy, DefaultScreen(dpy));
  auto channel = [](unsigned long pixel, unsigned long mask) -> unsigned {
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    unsigned long max = mask >> shift;
    return unsigned(((pixel & mask) >> shift) * 255 / max);
  };
  std::printf("P6\n%u %u\n255\n", w, h);
  for (unsigned row = 0; row < h; ++row) {
    for (unsigned col = 0; col < w; ++col) {
      unsigned long p = XGetPixel(img, int(col), int(row));
      if (depth == 1) p = p ? WhitePixel(dpy, DefaultScreen(dpy)) : BlackPixel(dpy, DefaultScreen(dpy));
      std::putchar(int(channel(p, v->red_mask)));
      std::putchar(int(channel(p, v->green_mask)));
      std::putchar(int(channel(p, v->blue_mask)));
    }
  }
  XDestroyImage(img);
  XCloseDisplay(dpy);
  return 0;
}
