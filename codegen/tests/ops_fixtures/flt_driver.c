/* Sets the inputs of flt.u, calls each procedure and prints the results. */
#include <stdio.h>
#include <string.h>

extern float fx, fy, fr[16];
extern double dx, dy, dr[16];
extern int ir[16];
void flt_single(void);
void flt_double(void);
void flt_compare(void);

int main(void) {
  /* Neither signed zeros nor NaNs: max and min of equal values may give
     either operand, and NaNs print by sign. */
  static const double v[][2] = {
      {1.5, 2.25}, {-3.0, 3.0}, {2.5, 2.5}, {1e10, -1e-3}, {-0.75, -0.5}, {7.0, 0.1}, {123.456, 7.0},
  };
  for (unsigned i = 0; i < sizeof v / sizeof v[0]; i++) {
    fx = (float)v[i][0];
    fy = (float)v[i][1];
    dx = v[i][0];
    dy = v[i][1];
    memset(fr, 0, sizeof(float) * 16);
    memset(dr, 0, sizeof(double) * 16);
    memset(ir, 0x5a, sizeof(int) * 16);
    flt_single();
    flt_double();
    flt_compare();
    printf("x=%.17g y=%.17g\nf", dx, dy);
    for (int k = 0; k < 13; k++) printf(" %.9g", fr[k]);
    printf("\nd");
    for (int k = 0; k < 13; k++) printf(" %.17g", dr[k]);
    printf("\nc");
    for (int k = 0; k < 12; k++) printf(" %d", ir[k]);
    printf("\n");
  }
  return 0;
}
