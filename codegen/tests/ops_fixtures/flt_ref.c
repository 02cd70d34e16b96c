/* The procedures of flt.u in C, for the host: the expected results.  max
   and min keep the first operand when the two compare equal. */
#include <math.h>

/* Computes on the host the floating-point results expected of flt.u, from operands the driver
   leaves in these globals. The single and double procedures match slot by slot, and flt_compare
   puts the six float comparisons before the same six for doubles. */
float fx, fy, fr[16];
double dx, dy, dr[16];
int ir[16];

static float maxf_(float x, float y) { return x < y ? y : x; }
static float minf_(float x, float y) { return x <= y ? x : y; }
static double maxd_(double x, double y) { return x < y ? y : x; }
static double mind_(double x, double y) { return x <= y ? x : y; }

void flt_single(void) {
  fr[0] = fx + fy;
  fr[1] = fx - fy;
  fr[2] = fx * fy;
  fr[3] = fx / fy;
  fr[4] = -fx;
  fr[5] = fabsf(fx);
  /* fabsf keeps a negative input such as -3 from giving a NaN. */
  fr[6] = sqrtf(fabsf(fx));
  fr[7] = maxf_(fx, fy);
  fr[8] = minf_(fx, fy);
  fr[9] = fx * 1.5f;
  fr[10] = -2.75f + fy;
  fr[11] = maxf_(fx, 0.5f);
  /* Equal inputs divide by zero: 2.5 and 2.5 give 6.25 / 0, an infinity and not a NaN. */
  fr[12] = (fx * fy) / (fx - fy);
}

void flt_double(void) {
  dr[0] = dx + dy;
  dr[1] = dx - dy;
  dr[2] = dx * dy;
  dr[3] = dx / dy;
  dr[4] = -dx;
  dr[5] = fabs(dx);
  dr[6] = sqrt(fabs(dx));
  dr[7] = maxd_(dx, dy);
  dr[8] = mind_(dx, dy);
  dr[9] = dx * 0.1;
  dr[10] = -2.75 + dy;
  dr[11] = maxd_(dx, 0.5);
  dr[12] = (dx * dy) / (dx - dy);
}

void flt_compare(void) {
  ir[0] = fx < fy;
  ir[1] = fx <= fy;
  ir[2] = fx > fy;
  ir[3] = fx >= fy;
  ir[4] = fx == fy;
  ir[5] = fx != fy;
  ir[6] = dx < dy;
  ir[7] = dx <= dy;
  ir[8] = dx > dy;
  ir[9] = dx >= dy;
  ir[10] = dx == dy;
  ir[11] = dx != dy;
}
