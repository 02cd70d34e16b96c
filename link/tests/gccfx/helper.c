/* The second object: a function over doubles, a string switch and a
   global that main updates. */
int counter = 5;

double poly(double x, const double *c, int n) {
  double r = 0.0;
  for (int i = n - 1; i >= 0; --i) r = r * x + c[i];
  return r;
}

const char *weekday(int d) {
  switch (d) {
    case 0: return "Mon";
    case 1: return "Tue";
    case 2: return "Wed";
    case 3: return "Thu";
    case 4: return "Fri";
    case 5: return "Sat";
    case 6: return "Sun";
    default: return "???";
  }
}
