/* Sets the inputs of br.u, calls each procedure and prints its answers. */
#include <math.h>
#include <stdio.h>
#include <string.h>

/* Calls the jump and case procedures over grids of operands and prints what they leave in r.
   Operands and answers both pass through globals: main sets the inputs, prints them as the start
   of the line, and run then calls the procedure and finishes the line, so the inputs must be
   stored before each run. */
extern int a, b, sel;
extern unsigned ua, ub;
extern double dx, dy;
extern float fx, fy;
extern int r[128];
void jumps_j(void);
void jumps_l(void);
void jumps_q(void);
void jumps_r(void);
void case_checked(void);
void case_masked(void);
void case_shared(void);
void shared_cmp(void);

static void run(void (*proc)(void), const char *name, int n) {
  /* A slot the procedure never stores prints as 1515870810 (0x5a5a5a5a) instead of an answer left
     by the previous call. */
  memset(r, 0x5a, sizeof r);
  proc();
  printf("%s", name);
  for (int i = 0; i < n; i++) printf(" %d", r[i]);
  printf("\n");
}

int main(void) {
  /* The smallest int is written as a difference because 2147483648 does not fit an int. */
  static const int sv[] = {0, 1, -1, 5, -3, 7, 2147483647, -2147483647 - 1, 6, -4};
  static const unsigned uv[] = {0u, 1u, 5u, 0x7fffffffu, 0x80000000u, 0x80000001u, 0xffffffffu, 6u};
  /* The last value is a NaN, for which every ordered comparison is false, even against itself. */
  static const double fv[] = {0.0, 1.5, -2.0, 2.5, -7.25, 1e30, 0.0 / 0.0};
  const int ns = sizeof sv / sizeof sv[0], nu = sizeof uv / sizeof uv[0], nf = sizeof fv / sizeof fv[0];
  for (int i = 0; i < ns; i++)
    for (int j = 0; j < ns; j++) {
      a = sv[i];
      b = sv[j];
      printf("a=%d b=%d ", a, b);
      run(jumps_j, "j", 79);
      printf("a=%d b=%d ", a, b);
      run(shared_cmp, "shared", 2);
    }
  for (int i = 0; i < nu; i++)
    for (int j = 0; j < nu; j++) {
      ua = uv[i];
      ub = uv[j];
      printf("ua=%u ub=%u ", ua, ub);
      run(jumps_l, "l", 67);
    }
  for (int i = 0; i < nf; i++)
    for (int j = 0; j < nf; j++) {
      dx = fv[i];
      dy = fv[j];
      fx = (float)fv[i];
      fy = (float)fv[j];
      printf("x=%g y=%g ", dx, dy);
      run(jumps_q, "q", 30);
      printf("x=%g y=%g ", dx, dy);
      run(jumps_r, "r", 30);
    }
  for (sel = -6; sel <= 12; sel++) {
    printf("sel=%d ", sel);
    run(case_checked, "checked", 1);
    printf("sel=%d ", sel);
    run(case_masked, "masked", 1);
    printf("sel=%d ", sel);
    run(case_shared, "negative bounds", 1);
  }
  /* The two ends of the int range, far outside the loop above; these lines carry no sel prefix. */
  sel = 2147483647;
  run(case_checked, "checked", 1);
  sel = -2147483647 - 1;
  run(case_checked, "checked", 1);
  return 0;
}
