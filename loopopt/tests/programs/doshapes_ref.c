/* The procedures of doshapes.u in C (generated with it). */
int steps(int n) {
  /* Each loop has its own index, and the v variables hold upper bounds that are computed once
     before their loop. */
  int s = 0, i0 = 0, i1 = 0, i2 = 0, i3 = 0, i4 = 0, i5 = 0, v6 = 0, i6 = 0, v7 = 0, i7 = 0, i8 = 0, i9 = 0, v10 = 0;
  s = (0);
  for (i0 = 1; i0 <= 10; i0 += 1) {
    /* Multiplying before adding makes s depend on the order of the index values as well as on
       their sum. The arithmetic goes through unsigned so that a large s wraps instead of
       overflowing as a signed int. */
    s = (int)((unsigned)(int)((unsigned)s * (unsigned)(3)) + (unsigned)i0);
  }
  /* The index is used after its loop, so the exit value counts too: here it is 11, one step past
     the bound. */
  s = (int)((unsigned)s + (unsigned)(int)((unsigned)i0 * (unsigned)(7)));
  for (i1 = 1; i1 <= 10; i1 += 2) {
    s = (int)((unsigned)(int)((unsigned)s * (unsigned)(3)) + (unsigned)i1);
  }
  s = (int)((unsigned)s + (unsigned)(int)((unsigned)i1 * (unsigned)(7)));
  /* The bound is hit exactly: the passes use 2, 5, 8 and 11, and the index leaves as 14. */
  for (i2 = 2; i2 <= 11; i2 += 3) {
    s = (int)((unsigned)(int)((unsigned)s * (unsigned)(3)) + (unsigned)i2);
  }
  s = (int)((unsigned)s + (unsigned)(int)((unsigned)i2 * (unsigned)(7)));
  for (i3 = 10; i3 >= 1; i3 += -1) {
    s = (int)((unsigned)(int)((unsigned)s * (unsigned)(3)) + (unsigned)i3);
  }
  s = (int)((unsigned)s + (unsigned)(int)((unsigned)i3 * (unsigned)(7)));
  /* The step jumps over the bound: 9, 7, 5, 3, 1, and then -1 ends the loop without 0 being used. */
  for (i4 = 9; i4 >= 0; i4 += -2) {
    s = (int)((unsigned)(int)((unsigned)s * (unsigned)(3)) + (unsigned)i4);
  }
  s = (int)((unsigned)s + (unsigned)(int)((unsigned)i4 * (unsigned)(7)));
  v6 = n;
  /* For n = 0 or n = -3 the body is skipped, but i5 is still set to 1 and adds 7 below. */
  for (i5 = 1; i5 <= v6; i5 += 1) {
    s = (int)((unsigned)(int)((unsigned)s * (unsigned)(3)) + (unsigned)i5);
  }
  s = (int)((unsigned)s + (unsigned)(int)((unsigned)i5 * (unsigned)(7)));
  v7 = n;
  for (i6 = 1; i6 <= v7; i6 += 3) {
    s = (int)((unsigned)(int)((unsigned)s * (unsigned)(3)) + (unsigned)i6);
  }
  s = (int)((unsigned)s + (unsigned)(int)((unsigned)i6 * (unsigned)(7)));
  /* Here n is the start value, so with no pass the index leaves as n itself: -3 stays -3. */
  for (i7 = n; i7 >= 1; i7 += -1) {
    s = (int)((unsigned)(int)((unsigned)s * (unsigned)(3)) + (unsigned)i7);
  }
  s = (int)((unsigned)s + (unsigned)(int)((unsigned)i7 * (unsigned)(7)));
  /* The bound lies below zero, so n = 0 still makes passes at 0, -2 and -4, and n = -3 makes one
     before leaving at -5. */
  for (i8 = n; i8 >= -4; i8 += -2) {
    s = (int)((unsigned)(int)((unsigned)s * (unsigned)(3)) + (unsigned)i8);
  }
  s = (int)((unsigned)s + (unsigned)(int)((unsigned)i8 * (unsigned)(7)));
  v10 = (int)((unsigned)n + (unsigned)(5));
  /* Both ends move with n, giving four passes at n - 2, n, n + 2 and n + 4, and an exit value of n
     + 6. */
  for (i9 = (int)((unsigned)n - (unsigned)(2)); i9 <= v10; i9 += 2) {
    s = (int)((unsigned)(int)((unsigned)s * (unsigned)(3)) + (unsigned)i9);
  }
  s = (int)((unsigned)s + (unsigned)(int)((unsigned)i9 * (unsigned)(7)));
  return s;
}

int zero(int n) {
  int s = 0, i = 0, j = 0, k = 0, v3 = 0;
  s = (5);
  /* The start is already past the bound, so the body never runs and i keeps 5. The next loop does
     the same downwards and leaves j at 1. */
  for (i = 5; i <= 1; i += 1) {
    s = (int)((unsigned)s + (unsigned)i);
  }
  for (j = 1; j >= 4; j += -1) {
    s = (int)((unsigned)s + (unsigned)j);
  }
  v3 = n;
  for (k = 3; k <= v3; k += 2) {
    s = (int)((unsigned)s + (unsigned)k);
  }
  /* Each exit value gets its own decimal weight. For n = 0 the result is 5000 + 500 + 10 + 3 =
     5513, and for n = 3 one pass makes s 8 and k 5, giving 8515. */
  return (int)((unsigned)(int)((unsigned)(int)((unsigned)s * (unsigned)(1000)) + (unsigned)(int)((unsigned)i * (unsigned)(100))) + (unsigned)(int)((unsigned)(int)((unsigned)j * (unsigned)(10)) + (unsigned)k));
}

int nest1(int n) {
  int s = 0, j = 0, k = 0, i = 0, v1 = 0, v2 = 0, v3 = 0;
  s = (0);
  /* These values survive only if the outer loop makes no pass. For n = 0 they give 1000 - 100 - 2
     = 898, which shows that neither inner loop set its index. */
  j = (-1);
  k = (-2);
  v1 = n;
  for (i = 1; i <= v1; i += 1) {
    /* The inner bound is taken afresh on each outer pass, so the inner loop makes i passes. */
    v2 = i;
    for (j = 1; j <= v2; j += 1) {
      s = (int)((unsigned)(int)((unsigned)s * (unsigned)(2)) + (unsigned)j);
    }
    v3 = (int)((unsigned)i + (unsigned)(3));
    /* Starting at i with a bound of i + 3 and a step of 2 always gives two passes, at i and i + 2,
       and leaves k at i + 4. */
    for (k = i; k <= v3; k += 2) {
      s = (int)((unsigned)s - (unsigned)(int)((unsigned)k * (unsigned)i));
    }
  }
  return (int)((unsigned)(int)((unsigned)s + (unsigned)(int)((unsigned)i * (unsigned)(1000))) + (unsigned)(int)((unsigned)(int)((unsigned)j * (unsigned)(100)) + (unsigned)k));
}

int nest2(int n) {
  int s = 0, j = 0, k = 0, i = 0, v1 = 0, v2 = 0, v3 = 0;
  s = (0);
  j = (-1);
  k = (-2);
  v1 = n;
  /* The nest is that of nest1 with an outer step of 2. For n = 2 only i = 1 runs and i leaves as
     3, where nest1 would also run i = 2. */
  for (i = 1; i <= v1; i += 2) {
    v2 = i;
    for (j = 1; j <= v2; j += 1) {
      s = (int)((unsigned)(int)((unsigned)s * (unsigned)(2)) + (unsigned)j);
    }
    v3 = (int)((unsigned)i + (unsigned)(3));
    for (k = i; k <= v3; k += 2) {
      s = (int)((unsigned)s - (unsigned)(int)((unsigned)k * (unsigned)i));
    }
  }
  return (int)((unsigned)(int)((unsigned)s + (unsigned)(int)((unsigned)i * (unsigned)(1000))) + (unsigned)(int)((unsigned)(int)((unsigned)j * (unsigned)(100)) + (unsigned)k));
}

int params(int n, int i, int s) {
  /* The index is itself a parameter, and its incoming value is overwritten before use. The
     incoming s does count, as it is the starting value of the sum. */
  for (i = n; i <= 40; i += 3) {
    s = (int)((unsigned)(int)((unsigned)s * (unsigned)(5)) + (unsigned)i);
  }
  return (int)((unsigned)(int)((unsigned)s * (unsigned)(10)) + (unsigned)i);
}

int movinglo(int m) {
  int s = 0, i = 0;
  s = (0);
  /* The start value is read from m once, so the changes to m in the body do not move the index.
     For m = 17 the passes are 17 and 19, and the result is 36 + 2100 + 230000 = 232136. */
  for (i = m; i <= 20; i += 2) {
    s = (int)((unsigned)s + (unsigned)i);
    m = (int)((unsigned)m + (unsigned)(3));
  }
  return (int)((unsigned)(int)((unsigned)s + (unsigned)(int)((unsigned)i * (unsigned)(100))) + (unsigned)(int)((unsigned)m * (unsigned)(10000)));
}

int forty(int n) {
  int s = 0, i0 = 0, v1 = 0, i1 = 0, i2 = 0, i3 = 0, v4 = 0, i4 = 0, i5 = 0, i6 = 0, v7 = 0, i7 = 0, i8 = 0, i9 = 0, v10 = 0, i10 = 0, i11 = 0, i12 = 0, v13 = 0, i13 = 0, i14 = 0, i15 = 0, v16 = 0, i16 = 0, i17 = 0, i18 = 0, v19 = 0, i19 = 0, i20 = 0, i21 = 0, v22 = 0, i22 = 0, i23 = 0, i24 = 0, v25 = 0, i25 = 0, i26 = 0, i27 = 0, v28 = 0, i28 = 0, i29 = 0, i30 = 0, v31 = 0, i31 = 0, i32 = 0, i33 = 0, v34 = 0, i34 = 0, i35 = 0, i36 = 0, v37 = 0, i37 = 0, i38 = 0, i39 = 0, v40 = 0;
  /* Start values cycle through 0 to 3 and steps through 1 to 3, and every third loop, from the
     first on, is bounded by n. The multiplier rises by one per loop, from 2 to 41, so loops run
     out of order or left out change s. */
  s = (1);
  v1 = n;
  /* For n = 3 this loop takes s through 2, 5, 12 and 27. For n = 0 it still makes one pass,
     because it starts at 0. */
  for (i0 = 0; i0 <= v1; i0 += 1) {
    s = (int)((unsigned)(int)((unsigned)s * (unsigned)(2)) + (unsigned)i0);
  }
  for (i1 = 1; i1 <= 3; i1 += 2) {
    s = (int)((unsigned)(int)((unsigned)s * (unsigned)(3)) + (unsigned)i1);
  }
  for (i2 = 2; i2 <= 4; i2 += 3) {
    s = (int)((unsigned)(int)((unsigned)s * (unsigned)(4)) + (unsigned)i2);
  }
  v4 = n;
  /* Starting at 3, this loop makes no pass for n = 0 and exactly one for n = 3. */
  for (i3 = 3; i3 <= v4; i3 += 1) {
    s = (int)((unsigned)(int)((unsigned)s * (unsigned)(5)) + (unsigned)i3);
  }
  for (i4 = 0; i4 <= 6; i4 += 2) {
    s = (int)((unsigned)(int)((unsigned)s * (unsigned)(6)) + (unsigned)i4);
  }
  for (i5 = 1; i5 <= 2; i5 += 3) {
    s = (int)((unsigned)(int)((unsigned)s * (unsigned)(7)) + (unsigned)i5);
  }
  v7 = n;
  for (i6 = 2; i6 <= v7; i6 += 1) {
    s = (int)((unsigned)(int)((unsigned)s * (unsigned)(8)) + (unsigned)i6);
  }
  for (i7 = 3; i7 <= 4; i7 += 2) {
    s = (int)((unsigned)(int)((unsigned)s * (unsigned)(9)) + (unsigned)i7);
  }
  for (i8 = 0; i8 <= 5; i8 += 3) {
    s = (int)((unsigned)(int)((unsigned)s * (unsigned)(10)) + (unsigned)i8);
  }
  v10 = n;
  for (i9 = 1; i9 <= v10; i9 += 1) {
    s = (int)((unsigned)(int)((unsigned)s * (unsigned)(11)) + (unsigned)i9);
  }
  for (i10 = 2; i10 <= 2; i10 += 2) {
    s = (int)((unsigned)(int)((unsigned)s * (unsigned)(12)) + (unsigned)i10);
  }
  for (i11 = 3; i11 <= 3; i11 += 3) {
    s = (int)((unsigned)(int)((unsigned)s * (unsigned)(13)) + (unsigned)i11);
  }
  v13 = n;
  for (i12 = 0; i12 <= v13; i12 += 1) {
    s = (int)((unsigned)(int)((unsigned)s * (unsigned)(14)) + (unsigned)i12);
  }
  for (i13 = 1; i13 <= 5; i13 += 2) {
    s = (int)((unsigned)(int)((unsigned)s * (unsigned)(15)) + (unsigned)i13);
  }
  for (i14 = 2; i14 <= 6; i14 += 3) {
    s = (int)((unsigned)(int)((unsigned)s * (unsigned)(16)) + (unsigned)i14);
  }
  v16 = n;
  for (i15 = 3; i15 <= v16; i15 += 1) {
    s = (int)((unsigned)(int)((unsigned)s * (unsigned)(17)) + (unsigned)i15);
  }
  for (i16 = 0; i16 <= 3; i16 += 2) {
    s = (int)((unsigned)(int)((unsigned)s * (unsigned)(18)) + (unsigned)i16);
  }
  for (i17 = 1; i17 <= 4; i17 += 3) {
    s = (int)((unsigned)(int)((unsigned)s * (unsigned)(19)) + (unsigned)i17);
  }
  v19 = n;
  for (i18 = 2; i18 <= v19; i18 += 1) {
    s = (int)((unsigned)(int)((unsigned)s * (unsigned)(20)) + (unsigned)i18);
  }
  for (i19 = 3; i19 <= 6; i19 += 2) {
    s = (int)((unsigned)(int)((unsigned)s * (unsigned)(21)) + (unsigned)i19);
  }
  for (i20 = 0; i20 <= 2; i20 += 3) {
    s = (int)((unsigned)(int)((unsigned)s * (unsigned)(22)) + (unsigned)i20);
  }
  v22 = n;
  for (i21 = 1; i21 <= v22; i21 += 1) {
    s = (int)((unsigned)(int)((unsigned)s * (unsigned)(23)) + (unsigned)i21);
  }
  for (i22 = 2; i22 <= 4; i22 += 2) {
    s = (int)((unsigned)(int)((unsigned)s * (unsigned)(24)) + (unsigned)i22);
  }
  for (i23 = 3; i23 <= 5; i23 += 3) {
    s = (int)((unsigned)(int)((unsigned)s * (unsigned)(25)) + (unsigned)i23);
  }
  v25 = n;
  for (i24 = 0; i24 <= v25; i24 += 1) {
    s = (int)((unsigned)(int)((unsigned)s * (unsigned)(26)) + (unsigned)i24);
  }
  for (i25 = 1; i25 <= 2; i25 += 2) {
    s = (int)((unsigned)(int)((unsigned)s * (unsigned)(27)) + (unsigned)i25);
  }
  for (i26 = 2; i26 <= 3; i26 += 3) {
    s = (int)((unsigned)(int)((unsigned)s * (unsigned)(28)) + (unsigned)i26);
  }
  v28 = n;
  for (i27 = 3; i27 <= v28; i27 += 1) {
    s = (int)((unsigned)(int)((unsigned)s * (unsigned)(29)) + (unsigned)i27);
  }
  for (i28 = 0; i28 <= 5; i28 += 2) {
    s = (int)((unsigned)(int)((unsigned)s * (unsigned)(30)) + (unsigned)i28);
  }
  for (i29 = 1; i29 <= 6; i29 += 3) {
    s = (int)((unsigned)(int)((unsigned)s * (unsigned)(31)) + (unsigned)i29);
  }
  v31 = n;
  for (i30 = 2; i30 <= v31; i30 += 1) {
    s = (int)((unsigned)(int)((unsigned)s * (unsigned)(32)) + (unsigned)i30);
  }
  for (i31 = 3; i31 <= 3; i31 += 2) {
    s = (int)((unsigned)(int)((unsigned)s * (unsigned)(33)) + (unsigned)i31);
  }
  for (i32 = 0; i32 <= 4; i32 += 3) {
    s = (int)((unsigned)(int)((unsigned)s * (unsigned)(34)) + (unsigned)i32);
  }
  v34 = n;
  for (i33 = 1; i33 <= v34; i33 += 1) {
    s = (int)((unsigned)(int)((unsigned)s * (unsigned)(35)) + (unsigned)i33);
  }
  for (i34 = 2; i34 <= 6; i34 += 2) {
    s = (int)((unsigned)(int)((unsigned)s * (unsigned)(36)) + (unsigned)i34);
  }
  /* This is the one loop with constant bounds that makes no pass, since 3 is already above 2; s
     goes through unchanged. */
  for (i35 = 3; i35 <= 2; i35 += 3) {
    s = (int)((unsigned)(int)((unsigned)s * (unsigned)(37)) + (unsigned)i35);
  }
  v37 = n;
  for (i36 = 0; i36 <= v37; i36 += 1) {
    s = (int)((unsigned)(int)((unsigned)s * (unsigned)(38)) + (unsigned)i36);
  }
  for (i37 = 1; i37 <= 4; i37 += 2) {
    s = (int)((unsigned)(int)((unsigned)s * (unsigned)(39)) + (unsigned)i37);
  }
  for (i38 = 2; i38 <= 5; i38 += 3) {
    s = (int)((unsigned)(int)((unsigned)s * (unsigned)(40)) + (unsigned)i38);
  }
  v40 = n;
  for (i39 = 3; i39 <= v40; i39 += 1) {
    s = (int)((unsigned)(int)((unsigned)s * (unsigned)(41)) + (unsigned)i39);
  }
  /* The last index is added so that its exit value is used: 3 for n = 0, 4 for n = 3 and 7 for n =
     6. */
  return (int)((unsigned)s + (unsigned)i39);
}

int search(int *a, int n, int x) {
  int i = 0, r = 0, v1 = 0;
  /* For n = 0 the bound is -1, so no element is read and i stays 0. */
  v1 = n - 1;
  for (i = 0; i <= v1; i++)
    if (a[i] == x) goto found;
  /* Reached only when the loop runs out, with i then equal to n for n of 0 or more. A match jumps
     past this with i still at the matching element. */
  r = -1;
  goto done;
found:
  r = i;
done:;
  return (int)((unsigned)(int)((unsigned)r * (unsigned)(100)) + (unsigned)i);
}
