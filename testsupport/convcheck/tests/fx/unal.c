/* Words of packed records in the frame read with unaligned loads: a
   record a call returns, kept at an odd place of a local record and
   copied out. */
struct __attribute__((packed)) ua_rec {
  char tag;
  int x, y;
  short z;
};

struct __attribute__((packed)) ua_box {
  char pad;
  struct ua_rec r;
};

struct ua_rec ua_out[2];
int ua_sum;

__attribute__((noinline)) struct ua_rec ua_make(int n) {
  struct ua_rec r = {(char)n, n * 3, -n, (short)(n + 7)};
  return r;
}

__attribute__((noinline)) void ua_copy(int n) {
  struct ua_box b;
  b.r = ua_make(n);
  ua_sum += b.r.x - b.r.y;
  ua_out[n & 1] = b.r;
}
