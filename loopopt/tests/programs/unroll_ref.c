/* The procedures of unroll.u in C (generated with it). */
int u10(int *a, int *b, int *c, int n) {
  int i = 0;
  /* The bounds are constant, so n is not read. i is 11 when the test fails, and that value is the
     result. */
  for (i = 1; i <= 10; i += 1) {
    /* Subscripts count from 1, so i maps to element i - 1. Sums and products go through unsigned,
       where overflow wraps instead of being undefined as it is for int. For i = 2 after the
       driver's fill, b[1] = 2 plus 2 * 3 puts 8 in a[1]. */
    a[(i - 1)] = (int)((unsigned)b[(i - 1)] + (unsigned)(int)((unsigned)i * (unsigned)(3)));
  }
  return i;
}

/* Same body as u10 with eight trips: a[0] to a[7] are written, n is not read and the result is 9. */
int u8(int *a, int *b, int *c, int n) {
  int i = 0;
  for (i = 1; i <= 8; i += 1) {
    a[(i - 1)] = (int)((unsigned)b[(i - 1)] + (unsigned)(int)((unsigned)i * (unsigned)(3)));
  }
  return i;
}

/* Nine trips, an odd count that no even unrolling factor divides; the result is 10. */
int u9(int *a, int *b, int *c, int n) {
  int i = 0;
  for (i = 1; i <= 9; i += 1) {
    a[(i - 1)] = (int)((unsigned)b[(i - 1)] + (unsigned)(int)((unsigned)i * (unsigned)(3)));
  }
  return i;
}

/* Same body again, with the trip count taken from n. Zero or a negative n gives no trip and the
   result 1; otherwise the result is n + 1, and a and b need at least n elements. */
int un(int *a, int *b, int *c, int n) {
  int i = 0, v1 = 0;
  v1 = n;
  for (i = 1; i <= v1; i += 1) {
    a[(i - 1)] = (int)((unsigned)b[(i - 1)] + (unsigned)(int)((unsigned)i * (unsigned)(3)));
  }
  return i;
}

int u40(int *a, int *b, int *c, int n) {
  /* The zeros matter when the loop makes no trip: x39 is then still 0 and the result is 1 + 0. */
  int x1 = 0, x2 = 0, x3 = 0, x4 = 0, x5 = 0, x6 = 0, x7 = 0, x8 = 0, x9 = 0, x10 = 0, x11 = 0, x12 = 0, x13 = 0, x14 = 0, x15 = 0, x16 = 0, x17 = 0, x18 = 0, x19 = 0, x20 = 0, x21 = 0, x22 = 0, x23 = 0, x24 = 0, x25 = 0, x26 = 0, x27 = 0, x28 = 0, x29 = 0, x30 = 0, x31 = 0, x32 = 0, x33 = 0, x34 = 0, x35 = 0, x36 = 0, x37 = 0, x38 = 0, x39 = 0, i = 0, v1 = 0;
  v1 = n;
  /* Each trip overwrites all 39 scalars from i alone, so only the last trip counts, and only x39
     is read afterwards. */
  for (i = 1; i <= v1; i += 1) {
    x1 = (int)((unsigned)i + (unsigned)(1));
    x2 = (int)((unsigned)i + (unsigned)(2));
    x3 = (int)((unsigned)i + (unsigned)(3));
    x4 = (int)((unsigned)i + (unsigned)(4));
    x5 = (int)((unsigned)i + (unsigned)(5));
    x6 = (int)((unsigned)i + (unsigned)(6));
    x7 = (int)((unsigned)i + (unsigned)(7));
    x8 = (int)((unsigned)i + (unsigned)(8));
    x9 = (int)((unsigned)i + (unsigned)(9));
    x10 = (int)((unsigned)i + (unsigned)(10));
    x11 = (int)((unsigned)i + (unsigned)(11));
    x12 = (int)((unsigned)i + (unsigned)(12));
    x13 = (int)((unsigned)i + (unsigned)(13));
    x14 = (int)((unsigned)i + (unsigned)(14));
    x15 = (int)((unsigned)i + (unsigned)(15));
    x16 = (int)((unsigned)i + (unsigned)(16));
    x17 = (int)((unsigned)i + (unsigned)(17));
    x18 = (int)((unsigned)i + (unsigned)(18));
    x19 = (int)((unsigned)i + (unsigned)(19));
    x20 = (int)((unsigned)i + (unsigned)(20));
    x21 = (int)((unsigned)i + (unsigned)(21));
    x22 = (int)((unsigned)i + (unsigned)(22));
    x23 = (int)((unsigned)i + (unsigned)(23));
    x24 = (int)((unsigned)i + (unsigned)(24));
    x25 = (int)((unsigned)i + (unsigned)(25));
    x26 = (int)((unsigned)i + (unsigned)(26));
    x27 = (int)((unsigned)i + (unsigned)(27));
    x28 = (int)((unsigned)i + (unsigned)(28));
    x29 = (int)((unsigned)i + (unsigned)(29));
    x30 = (int)((unsigned)i + (unsigned)(30));
    x31 = (int)((unsigned)i + (unsigned)(31));
    x32 = (int)((unsigned)i + (unsigned)(32));
    x33 = (int)((unsigned)i + (unsigned)(33));
    x34 = (int)((unsigned)i + (unsigned)(34));
    x35 = (int)((unsigned)i + (unsigned)(35));
    x36 = (int)((unsigned)i + (unsigned)(36));
    x37 = (int)((unsigned)i + (unsigned)(37));
    x38 = (int)((unsigned)i + (unsigned)(38));
    x39 = (int)((unsigned)i + (unsigned)(39));
  }
  /* For n of at least 1 this is (n + 1) + (n + 39): i has gone one past the bound, while x39 dates
     from the last trip. n = 3 gives 4 + 42 = 46. */
  return (int)((unsigned)i + (unsigned)x39);
}

/* Like u40 with ten more assignments in the body: n = 3 gives 4 + 52 = 56, and no trip gives 1. */
int u50(int *a, int *b, int *c, int n) {
  int x1 = 0, x2 = 0, x3 = 0, x4 = 0, x5 = 0, x6 = 0, x7 = 0, x8 = 0, x9 = 0, x10 = 0, x11 = 0, x12 = 0, x13 = 0, x14 = 0, x15 = 0, x16 = 0, x17 = 0, x18 = 0, x19 = 0, x20 = 0, x21 = 0, x22 = 0, x23 = 0, x24 = 0, x25 = 0, x26 = 0, x27 = 0, x28 = 0, x29 = 0, x30 = 0, x31 = 0, x32 = 0, x33 = 0, x34 = 0, x35 = 0, x36 = 0, x37 = 0, x38 = 0, x39 = 0, x40 = 0, x41 = 0, x42 = 0, x43 = 0, x44 = 0, x45 = 0, x46 = 0, x47 = 0, x48 = 0, x49 = 0, i = 0, v1 = 0;
  v1 = n;
  for (i = 1; i <= v1; i += 1) {
    x1 = (int)((unsigned)i + (unsigned)(1));
    x2 = (int)((unsigned)i + (unsigned)(2));
    x3 = (int)((unsigned)i + (unsigned)(3));
    x4 = (int)((unsigned)i + (unsigned)(4));
    x5 = (int)((unsigned)i + (unsigned)(5));
    x6 = (int)((unsigned)i + (unsigned)(6));
    x7 = (int)((unsigned)i + (unsigned)(7));
    x8 = (int)((unsigned)i + (unsigned)(8));
    x9 = (int)((unsigned)i + (unsigned)(9));
    x10 = (int)((unsigned)i + (unsigned)(10));
    x11 = (int)((unsigned)i + (unsigned)(11));
    x12 = (int)((unsigned)i + (unsigned)(12));
    x13 = (int)((unsigned)i + (unsigned)(13));
    x14 = (int)((unsigned)i + (unsigned)(14));
    x15 = (int)((unsigned)i + (unsigned)(15));
    x16 = (int)((unsigned)i + (unsigned)(16));
    x17 = (int)((unsigned)i + (unsigned)(17));
    x18 = (int)((unsigned)i + (unsigned)(18));
    x19 = (int)((unsigned)i + (unsigned)(19));
    x20 = (int)((unsigned)i + (unsigned)(20));
    x21 = (int)((unsigned)i + (unsigned)(21));
    x22 = (int)((unsigned)i + (unsigned)(22));
    x23 = (int)((unsigned)i + (unsigned)(23));
    x24 = (int)((unsigned)i + (unsigned)(24));
    x25 = (int)((unsigned)i + (unsigned)(25));
    x26 = (int)((unsigned)i + (unsigned)(26));
    x27 = (int)((unsigned)i + (unsigned)(27));
    x28 = (int)((unsigned)i + (unsigned)(28));
    x29 = (int)((unsigned)i + (unsigned)(29));
    x30 = (int)((unsigned)i + (unsigned)(30));
    x31 = (int)((unsigned)i + (unsigned)(31));
    x32 = (int)((unsigned)i + (unsigned)(32));
    x33 = (int)((unsigned)i + (unsigned)(33));
    x34 = (int)((unsigned)i + (unsigned)(34));
    x35 = (int)((unsigned)i + (unsigned)(35));
    x36 = (int)((unsigned)i + (unsigned)(36));
    x37 = (int)((unsigned)i + (unsigned)(37));
    x38 = (int)((unsigned)i + (unsigned)(38));
    x39 = (int)((unsigned)i + (unsigned)(39));
    x40 = (int)((unsigned)i + (unsigned)(40));
    x41 = (int)((unsigned)i + (unsigned)(41));
    x42 = (int)((unsigned)i + (unsigned)(42));
    x43 = (int)((unsigned)i + (unsigned)(43));
    x44 = (int)((unsigned)i + (unsigned)(44));
    x45 = (int)((unsigned)i + (unsigned)(45));
    x46 = (int)((unsigned)i + (unsigned)(46));
    x47 = (int)((unsigned)i + (unsigned)(47));
    x48 = (int)((unsigned)i + (unsigned)(48));
    x49 = (int)((unsigned)i + (unsigned)(49));
  }
  return (int)((unsigned)i + (unsigned)x49);
}

int udist(int *a, int *b, int *c, int n) {
  int i = 0, v1 = 0;
  v1 = n;
  for (i = 1; i <= v1; i += 1) {
    /* Trip i stores a[i + 1], which trip i + 2 reads, so the store must be done by then. From a[0]
       = 0 and a[1] = 1, four trips store 1, 2, 2, 3 in a[2] to a[5]; reading fill's a[2] = 2 in
       trip 3 would put 3 in a[4]. The highest element written is a[n + 1]. */
    a[((int)((unsigned)i + (unsigned)(2)) - 1)] = (int)((unsigned)a[(i - 1)] + (unsigned)(1));
  }
  return i;
}

int ustep(int *a, int *b, int *c, int n) {
  int i = 0;
  /* i takes 1, 3, 5, 7 and 9 and leaves the loop at 11, so the result equals u10's though only
     five trips run. */
  for (i = 1; i <= 10; i += 2) {
    /* Adds i itself, not i * 3, and skips the odd elements of a: for i = 3, b[2] = 7 gives a[2] =
       10. */
    a[(i - 1)] = (int)((unsigned)b[(i - 1)] + (unsigned)i);
  }
  return i;
}
