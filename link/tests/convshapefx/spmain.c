/*
 * Passes four strings, from empty to overlong, through fill into one reused buffer, printing each
 * returned number and text.
 */
#include <stdio.h>
int fill(const char *s, char *out);
int main(void) {
  static const char *const words[] = {
      "", "a", "hello, world",
      "a string longer than sixty-three characters, which the copy stops at: 0123456789"};
  char out[80];
  for (int k = 0; k < 4; ++k) {
    int n = fill(words[k], out);
    printf("%d [%s]\n", n, out);
  }
  return 0;
}
