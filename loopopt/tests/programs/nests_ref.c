/* The procedures of nests.u in C (generated with it). */
int cache43(int *a, int *b, int *c, int n) {
  /* Returning i * 100 + j exposes the values the loop variables have after the nest, one step past
     their limits: 5 and 4 give 504. A transformed nest must leave them the same. */
  int i = 0, j = 0;
  for (i = 1; i <= 4; i += 1) {
    for (j = 1; j <= 3; j += 1) {
      /* Subscripts count from 1 and the first one varies fastest, with 12 elements to a column: i
         = 2, j = 3 is element 1 + 24 = 25. The arithmetic is done in unsigned because signed
         overflow is undefined in C, while unsigned wraps. */
      a[(i - 1) + (j - 1) * 12] = (int)((unsigned)b[(i - 1) + (j - 1) * 12] + (unsigned)(1));
    }
  }
  return (int)((unsigned)(int)((unsigned)i * (unsigned)(100)) + (unsigned)j);
}

/* As cache43, but with an inner limit known only at run time. For n = 0, 3 and 8 the results are
   501, 504 and 509; j stays at 1 when the inner loop has no passes. */
int cache4n(int *a, int *b, int *c, int n) {
  int i = 0, j = 0, v2 = 0;
  for (i = 1; i <= 4; i += 1) {
    /* The limit is taken once on entry to the inner loop, before j is tested. */
    v2 = n;
    for (j = 1; j <= v2; j += 1) {
      a[(i - 1) + (j - 1) * 12] = (int)((unsigned)b[(i - 1) + (j - 1) * 12] + (unsigned)(1));
    }
  }
  return (int)((unsigned)(int)((unsigned)i * (unsigned)(100)) + (unsigned)j);
}

/* Adds four elements of column j of a into c[j - 1], one for each i, so each sum is spread over
   the outer loop. With the driver's data c[0] becomes 0 + 0 + 1 + 2 + 3 = 6. */
int regred(int *a, int *b, int *c, int n) {
  int i = 0, j = 0;
  for (i = 1; i <= 4; i += 1) {
    for (j = 1; j <= 3; j += 1) {
      c[(j - 1)] = (int)((unsigned)c[(j - 1)] + (unsigned)a[(i - 1) + (j - 1) * 12]);
    }
  }
  return (int)((unsigned)(int)((unsigned)i * (unsigned)(100)) + (unsigned)j);
}

/* Row i + 2 is made from row i, so from i = 3 on the loop reads what it stored two passes earlier.
   The driver's a[0] = 0 gives a[2] = 1 and then a[4] = 2, where the old a[2] would have given 3. */
int dist2(int *a, int *b, int *c, int n) {
  int i = 0, j = 0;
  for (i = 1; i <= 4; i += 1) {
    for (j = 1; j <= 3; j += 1) {
      a[((int)((unsigned)i + (unsigned)(2)) - 1) + (j - 1) * 12] = (int)((unsigned)a[(i - 1) + (j - 1) * 12] + (unsigned)(1));
    }
  }
  return (int)((unsigned)(int)((unsigned)i * (unsigned)(100)) + (unsigned)j);
}

/* b is read with its subscripts exchanged, so one array is walked along a column while the other
   is walked across columns. Element a[1] comes from b[12]: 2 + 1 = 3. */
int equal(int *a, int *b, int *c, int n) {
  int i = 0, j = 0;
  for (i = 1; i <= 4; i += 1) {
    for (j = 1; j <= 3; j += 1) {
      a[(i - 1) + (j - 1) * 12] = (int)((unsigned)b[(j - 1) + (i - 1) * 12] + (unsigned)(1));
    }
  }
  return (int)((unsigned)(int)((unsigned)i * (unsigned)(100)) + (unsigned)j);
}

/* A triangular nest: the inner limit is i, so there are 1 + 2 + 3 + 4 = 10 stores. The last pass
   leaves j = 5 and the result is 505. Exchanging the loops would need new limits for both. */
int tri2(int *a, int *b, int *c, int n) {
  int i = 0, j = 0, v2 = 0;
  for (i = 1; i <= 4; i += 1) {
    v2 = i;
    for (j = 1; j <= v2; j += 1) {
      a[(i - 1) + (j - 1) * 12] = (int)((unsigned)b[(i - 1) + (j - 1) * 12] + (unsigned)(1));
    }
  }
  return (int)((unsigned)(int)((unsigned)i * (unsigned)(100)) + (unsigned)j);
}

/* The triangle of tri2 around a third loop of fixed length, 20 stores in all. The result packs
   three final values: i = 5, j = 5 and k = 3 give 50503. */
int tri3(int *a, int *b, int *c, int n) {
  int i = 0, j = 0, v2 = 0, k = 0;
  for (i = 1; i <= 4; i += 1) {
    v2 = i;
    for (j = 1; j <= v2; j += 1) {
      for (k = 1; k <= 2; k += 1) {
        a[(i - 1) + (j - 1) * 12 + (k - 1) * 144] = (int)((unsigned)b[(i - 1) + (j - 1) * 12 + (k - 1) * 144] + (unsigned)j);
      }
    }
  }
  return (int)((unsigned)(int)((unsigned)i * (unsigned)(10000)) + (unsigned)(int)((unsigned)(int)((unsigned)j * (unsigned)(100)) + (unsigned)k));
}

/* Starts at i = 2, and the last two subscripts of b are exchanged against those of a. With n = 0
   no element is stored, yet i and j still run to their ends: the result is 50401, against 50404
   for n = 3. */
int deep3(int *a, int *b, int *c, int n) {
  int i = 0, j = 0, k = 0, v3 = 0;
  for (i = 2; i <= 4; i += 1) {
    for (j = 1; j <= 3; j += 1) {
      v3 = n;
      for (k = 1; k <= v3; k += 1) {
        a[(i - 1) + (j - 1) * 12 + (k - 1) * 144] = (int)((unsigned)b[(i - 1) + (k - 1) * 12 + (j - 1) * 144] + (unsigned)k);
      }
    }
  }
  return (int)((unsigned)(int)((unsigned)i * (unsigned)(10000)) + (unsigned)(int)((unsigned)(int)((unsigned)j * (unsigned)(100)) + (unsigned)k));
}

/* A statement stands between the two loop heads, so the nest is not perfect. t must be raised once
   for each i before the inner loop uses it, taking the values 1, 3, 6 and 10. The result is 10 *
   10000 + 500 + 4 = 100504. */
int interv(int *a, int *b, int *c, int n) {
  int t = 0, i = 0, j = 0;
  t = (0);
  for (i = 1; i <= 4; i += 1) {
    t = (int)((unsigned)t + (unsigned)i);
    for (j = 1; j <= 3; j += 1) {
      a[(i - 1) + (j - 1) * 12] = (int)((unsigned)b[(i - 1) + (j - 1) * 12] + (unsigned)t);
    }
  }
  return (int)((unsigned)(int)((unsigned)i * (unsigned)(100)) + (unsigned)(int)((unsigned)j + (unsigned)(int)((unsigned)t * (unsigned)(10000))));
}

/* The access pattern of cache43 with a multiplication: b[1] = 2 gives a[1] = 6. */
int lines(int *a, int *b, int *c, int n) {
  int i = 0, j = 0;
  for (i = 1; i <= 4; i += 1) {
    for (j = 1; j <= 3; j += 1) {
      a[(i - 1) + (j - 1) * 12] = (int)((unsigned)b[(i - 1) + (j - 1) * 12] * (unsigned)(3));
    }
  }
  return (int)((unsigned)(int)((unsigned)i * (unsigned)(100)) + (unsigned)j);
}

/* Elements whose b is 5 or less keep their old value, so the store may not be made unconditional.
   With the driver's data just a[2], a[13], a[15], a[24] and a[26] become 7. */
int guarded(int *a, int *b, int *c, int n) {
  int i = 0, j = 0;
  for (i = 1; i <= 4; i += 1) {
    for (j = 1; j <= 3; j += 1) {
      if (b[(i - 1) + (j - 1) * 12] > 5)
        a[(i - 1) + (j - 1) * 12] = (7);
    }
  }
  return (int)((unsigned)(int)((unsigned)i * (unsigned)(100)) + (unsigned)j);
}

/* All nine passes add into c[0], while a depends only on i and b only on j. With the driver's data
   a supplies 3 * (5 + 6 + 0) = 33 and b supplies 3 * (2 + 7 + 1) = 30, so c[0] goes from 0 to 63. */
int pingpong(int *a, int *b, int *c, int n) {
  int i = 0, j = 0;
  for (i = 1; i <= 3; i += 1) {
    for (j = 1; j <= 3; j += 1) {
      c[((1) - 1)] = (int)((unsigned)c[((1) - 1)] + (unsigned)(int)((unsigned)a[(i - 1) + ((2) - 1) * 12] + (unsigned)b[(j - 1) + ((2) - 1) * 12]));
    }
  }
  return (int)((unsigned)(int)((unsigned)i * (unsigned)(100)) + (unsigned)j);
}

/* Both loops start above 1, and any n below 3 gives no inner pass but still leaves j = 3, hence
   603 for n = 0. Each pass stores into a and updates c at the same subscripts. */
int two(int *a, int *b, int *c, int n) {
  int i = 0, j = 0, v2 = 0;
  for (i = 2; i <= 5; i += 1) {
    v2 = n;
    for (j = 3; j <= v2; j += 1) {
      a[(i - 1) + (j - 1) * 12] = (int)((unsigned)b[(i - 1) + (j - 1) * 12] + (unsigned)j);
      c[(i - 1) + (j - 1) * 12] = (int)((unsigned)c[(i - 1) + (j - 1) * 12] - (unsigned)(4));
    }
  }
  return (int)((unsigned)(int)((unsigned)i * (unsigned)(100)) + (unsigned)j);
}

/* Two inner nests share one outer loop that can be left early. For n above 100 the jump comes
   before any store, with i = 1 and the others 0, giving 1000. Otherwise the result is 4433. */
int ignored(int *a, int *b, int *c, int n) {
  int i = 0, j = 0, k = 0, l = 0;
  for (i = 1; i <= 3; i += 1) {
    if (n > 100) goto out;
    for (j = 1; j <= 3; j += 1) {
      a[((int)((unsigned)i + (unsigned)(1)) - 1) + (j - 1) * 12] = (int)((unsigned)j + (unsigned)(1));
      /* Row i of a was written by the previous outer pass, except at i = 1, where it still holds
         the caller's data. The last pass therefore leaves 2, 3 and 4 in b[0] to b[2]. */
      b[(j - 1)] = a[(i - 1) + (j - 1) * 12];
    }
    for (k = 1; k <= 2; k += 1) {
      for (l = 1; l <= 2; l += 1) {
        /* Each outer pass fills its own plane of c, 144 elements further on, with the sums 2, 3, 3
           and 4. */
        c[(k - 1) + (l - 1) * 12 + (i - 1) * 144] = (int)((unsigned)k + (unsigned)l);
      }
    }
  }
out:
  return (int)((unsigned)(int)((unsigned)i * (unsigned)(1000)) + (unsigned)(int)((unsigned)(int)((unsigned)j * (unsigned)(100)) + (unsigned)(int)((unsigned)(int)((unsigned)k * (unsigned)(10)) + (unsigned)l)));
}

/* Each element is built from the one just stored, so the passes must stay in order. For n = 3 and
   a[0] = 0 it stores 3 and 6 and returns 4. With n below 2 nothing is stored and 2 is returned. */
int recur(int *a, int *b, int *c, int n) {
  int i = 0, v1 = 0;
  v1 = n;
  for (i = 2; i <= v1; i += 1) {
    a[(i - 1)] = (int)((unsigned)a[((int)((unsigned)i - (unsigned)(1)) - 1)] + (unsigned)n);
  }
  return i;
}

/* c takes the element of b stored by the previous pass; only at i = 2 does it read the caller's
   b[0]. If the loop were split, all stores to b would have to come first. With the driver's data
   c[1] = -3 and c[2] = b[1] = 1 + 2 = 3. */
int backw(int *a, int *b, int *c, int n) {
  int i = 0;
  for (i = 2; i <= 6; i += 1) {
    b[(i - 1)] = (int)((unsigned)a[(i - 1)] + (unsigned)(2));
    c[(i - 1)] = b[((int)((unsigned)i - (unsigned)(1)) - 1)];
  }
  return i;
}

/* Here the sum runs over the inner loop, so c[j - 1] is the same element for all five passes. The
   driver's b[0] to b[4] add up to 13, which is added to c[0] = 0. */
int redc(int *a, int *b, int *c, int n) {
  int j = 0, i = 0;
  for (j = 1; j <= 3; j += 1) {
    for (i = 1; i <= 5; i += 1) {
      c[(j - 1)] = (int)((unsigned)c[(j - 1)] + (unsigned)b[(i - 1) + (j - 1) * 12]);
    }
  }
  return (int)((unsigned)(int)((unsigned)j * (unsigned)(100)) + (unsigned)i);
}

/* redc with a limit of n. If there are no inner passes c must be left alone, and the result is
   401. */
int redn(int *a, int *b, int *c, int n) {
  int j = 0, i = 0, v2 = 0;
  for (j = 1; j <= 3; j += 1) {
    v2 = n;
    for (i = 1; i <= v2; i += 1) {
      c[(j - 1)] = (int)((unsigned)c[(j - 1)] + (unsigned)b[(i - 1) + (j - 1) * 12]);
    }
  }
  return (int)((unsigned)(int)((unsigned)j * (unsigned)(100)) + (unsigned)i);
}

/* The running sum is copied out on every pass, so each partial sum is needed, not just the total.
   For n = 3 the driver's data gives c[0] = -3, c[1] = -1 and c[2] = 6, and a[0] ends at 6. */
int redread(int *a, int *b, int *c, int n) {
  int j = 0, i = 0, v2 = 0;
  for (j = 1; j <= 2; j += 1) {
    v2 = n;
    for (i = 1; i <= v2; i += 1) {
      a[(j - 1)] = (int)((unsigned)a[(j - 1)] + (unsigned)b[(i - 1) + (j - 1) * 12]);
      c[(i - 1) + (j - 1) * 12] = a[(j - 1)];
    }
  }
  return (int)((unsigned)(int)((unsigned)j * (unsigned)(100)) + (unsigned)i);
}

/* Each element is the sum of the two before it, and the limit n + 2 makes exactly n passes from 3.
   The driver's 0 and 1 continue as 1, 2, 3 for n = 3. */
int recur2(int *a, int *b, int *c, int n) {
  int i = 0, v1 = 0;
  v1 = (int)((unsigned)n + (unsigned)(2));
  for (i = 3; i <= v1; i += 1) {
    a[(i - 1)] = (int)((unsigned)a[((int)((unsigned)i - (unsigned)(1)) - 1)] + (unsigned)a[((int)((unsigned)i - (unsigned)(2)) - 1)]);
    /* Needs the a element stored just above and the b element of the previous pass, so it must
       stay second. */
    b[(i - 1)] = (int)((unsigned)a[(i - 1)] + (unsigned)b[((int)((unsigned)i - (unsigned)(1)) - 1)]);
  }
  return i;
}

/* Shaped like ignored, with a run-time limit on the innermost loop. For n above 100 it returns
   1000 before any store; for n = 0 the first inner loop still updates b and the result is 4431. */
int again(int *a, int *b, int *c, int n) {
  int i = 0, j = 0, k = 0, l = 0, v4 = 0;
  for (i = 1; i <= 3; i += 1) {
    if (n > 100) goto out;
    for (j = 1; j <= 3; j += 1) {
      b[(j - 1) + (i - 1) * 12] = (int)((unsigned)b[(j - 1) + (i - 1) * 12] + (unsigned)j);
    }
    for (k = 1; k <= 2; k += 1) {
      v4 = n;
      for (l = 1; l <= v4; l += 1) {
        /* The order matters for b: at i = 1 the sum sees b[0] to b[2] as already raised, but at k
           = 2 it reads b[12] to b[14] before the next outer pass raises them. */
        c[(k - 1) + (i - 1) * 12] = (int)((unsigned)c[(k - 1) + (i - 1) * 12] + (unsigned)b[(l - 1) + (k - 1) * 12 + (i - 1) * 144]);
        /* The sequence starts from the first two elements of column k, which it never writes for
           the driver's n, so each of the three outer passes stores the same values again. */
        a[((int)((unsigned)l + (unsigned)(2)) - 1) + (k - 1) * 12] = (int)((unsigned)a[((int)((unsigned)l + (unsigned)(1)) - 1) + (k - 1) * 12] + (unsigned)a[(l - 1) + (k - 1) * 12]);
      }
    }
  }
out:
  return (int)((unsigned)(int)((unsigned)i * (unsigned)(1000)) + (unsigned)(int)((unsigned)(int)((unsigned)j * (unsigned)(100)) + (unsigned)(int)((unsigned)(int)((unsigned)k * (unsigned)(10)) + (unsigned)l)));
}

/* b is only read here: what c's statement reads in one pass, a's statement reads in the next. The
   first pass has no predecessor and needs b[0] itself, giving a[1] = -3 * 2 = -6. */
int inb1(int *a, int *b, int *c, int n) {
  int i = 0;
  for (i = 2; i <= 6; i += 1) {
    c[(i - 1)] = (int)((unsigned)b[(i - 1)] + (unsigned)(1));
    a[(i - 1)] = (int)((unsigned)b[((int)((unsigned)i - (unsigned)(1)) - 1)] * (unsigned)(2));
  }
  return i;
}

/* The statements of inb1 in the other order, with the older element of b read first. The arrays
   end up the same when a, b and c do not overlap. */
int inb2(int *a, int *b, int *c, int n) {
  int i = 0;
  for (i = 2; i <= 6; i += 1) {
    a[(i - 1)] = (int)((unsigned)b[((int)((unsigned)i - (unsigned)(1)) - 1)] * (unsigned)(2));
    c[(i - 1)] = (int)((unsigned)b[(i - 1)] + (unsigned)(1));
  }
  return i;
}

/* Both reads of neighbouring elements are in one expression: the first store is a[1] = 2 + -3 =
   -1. */
int inb3(int *a, int *b, int *c, int n) {
  int i = 0;
  for (i = 2; i <= 6; i += 1) {
    a[(i - 1)] = (int)((unsigned)b[(i - 1)] + (unsigned)b[((int)((unsigned)i - (unsigned)(1)) - 1)]);
  }
  return i;
}

/* A window of three elements slides over b, reading two past the limit, up to b[n + 1]. The
   driver's data starts with -3 + 2 + 7 = 6. With n = 0 nothing is read and 1 is returned. */
int inb4(int *a, int *b, int *c, int n) {
  int i = 0, v1 = 0;
  v1 = n;
  for (i = 1; i <= v1; i += 1) {
    a[(i - 1)] = (int)((unsigned)(int)((unsigned)b[(i - 1)] + (unsigned)b[((int)((unsigned)i + (unsigned)(1)) - 1)]) + (unsigned)b[((int)((unsigned)i + (unsigned)(2)) - 1)]);
  }
  return i;
}

/* The second store to a[i - 1] replaces the first with no read in between, so their order decides
   the result: a[3] is 1 + 1 = 2 and then 3 * 2 = 6. */
int indout(int *a, int *b, int *c, int n) {
  int i = 0;
  for (i = 1; i <= 5; i += 1) {
    a[(i - 1)] = (int)((unsigned)b[(i - 1)] + (unsigned)(1));
    a[(i - 1)] = (int)((unsigned)c[(i - 1)] * (unsigned)(2));
  }
  return i;
}

/* c depends on the a element stored in the same pass: b[1] = 2 gives a[1] = 6 and c[1] = 7. */
int indtrue(int *a, int *b, int *c, int n) {
  int i = 0;
  for (i = 1; i <= 5; i += 1) {
    a[(i - 1)] = (int)((unsigned)b[(i - 1)] * (unsigned)(3));
    c[(i - 1)] = (int)((unsigned)a[(i - 1)] + (unsigned)(1));
  }
  return i;
}

/* One element of c is read twice with no store between the reads: c[3] = 3 gives a[3] = 10. */
int indin(int *a, int *b, int *c, int n) {
  int i = 0;
  for (i = 1; i <= 5; i += 1) {
    a[(i - 1)] = (int)((unsigned)(int)((unsigned)c[(i - 1)] * (unsigned)c[(i - 1)]) + (unsigned)(1));
  }
  return i;
}

/* Unlike in indout, the first value of a is read by c before it is replaced. For b[0] = -3, c[0]
   must be -2 while a[0] ends at -9. */
int deadrd(int *a, int *b, int *c, int n) {
  int i = 0;
  for (i = 1; i <= 5; i += 1) {
    a[(i - 1)] = (int)((unsigned)b[(i - 1)] + (unsigned)(1));
    c[(i - 1)] = a[(i - 1)];
    a[(i - 1)] = (int)((unsigned)b[(i - 1)] * (unsigned)(3));
  }
  return i;
}

/* The store to a[n] stands between the store to a[i - 1] and its read, and the two are the same
   element when i = n + 1. For n = 3 the fourth pass must therefore put 5 in c[3], not b[3] + 1 =
   2; for n = 8 they never meet. */
int between(int *a, int *b, int *c, int n) {
  int i = 0;
  for (i = 1; i <= 6; i += 1) {
    a[(i - 1)] = (int)((unsigned)b[(i - 1)] + (unsigned)(1));
    a[((int)((unsigned)n + (unsigned)(1)) - 1)] = (5);
    c[(i - 1)] = a[(i - 1)];
  }
  return i;
}

/* 33 scalars are set on each pass. x1 feeds the array, where each element needs the one before: 0
   is followed by 3, 7, 12, 18 and 25. x33 is used after the loop, with its value from the last
   pass: 7 + 39 = 46. */
int budget33(int *a, int *b, int *c, int n) {
  int x1 = 0, x2 = 0, x3 = 0, x4 = 0, x5 = 0, x6 = 0, x7 = 0, x8 = 0, x9 = 0, x10 = 0, x11 = 0, x12 = 0, x13 = 0, x14 = 0, x15 = 0, x16 = 0, x17 = 0, x18 = 0, x19 = 0, x20 = 0, x21 = 0, x22 = 0, x23 = 0, x24 = 0, x25 = 0, x26 = 0, x27 = 0, x28 = 0, x29 = 0, x30 = 0, x31 = 0, x32 = 0, x33 = 0, i = 0;
  for (i = 2; i <= 6; i += 1) {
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
    a[(i - 1)] = (int)((unsigned)a[((int)((unsigned)i - (unsigned)(1)) - 1)] + (unsigned)x1);
  }
  return (int)((unsigned)i + (unsigned)x33);
}

/* The loop of budget33 with one scalar fewer. The array ends up the same, but the result uses x32:
   7 + 38 = 45. */
int budget32(int *a, int *b, int *c, int n) {
  int x1 = 0, x2 = 0, x3 = 0, x4 = 0, x5 = 0, x6 = 0, x7 = 0, x8 = 0, x9 = 0, x10 = 0, x11 = 0, x12 = 0, x13 = 0, x14 = 0, x15 = 0, x16 = 0, x17 = 0, x18 = 0, x19 = 0, x20 = 0, x21 = 0, x22 = 0, x23 = 0, x24 = 0, x25 = 0, x26 = 0, x27 = 0, x28 = 0, x29 = 0, x30 = 0, x31 = 0, x32 = 0, i = 0;
  for (i = 2; i <= 6; i += 1) {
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
    a[(i - 1)] = (int)((unsigned)a[((int)((unsigned)i - (unsigned)(1)) - 1)] + (unsigned)x1);
  }
  return (int)((unsigned)i + (unsigned)x32);
}

/* Reads three neighbouring elements of b in three statements. The two stores to a reach a[0] to
   a[4] and a[6] to a[10], so they never meet and a[5] is left alone. */
int inb5(int *a, int *b, int *c, int n) {
  int i = 0;
  for (i = 1; i <= 5; i += 1) {
    a[(i - 1)] = (int)((unsigned)b[(i - 1)] + (unsigned)(0));
    c[(i - 1)] = b[((int)((unsigned)i + (unsigned)(1)) - 1)];
    a[((int)((unsigned)i + (unsigned)(6)) - 1)] = b[((int)((unsigned)i + (unsigned)(2)) - 1)];
  }
  return i;
}

/* budget33 with a second recurrence, in float. f[0] is only read, and each later element is one
   more than its predecessor, so 0 is followed by 1 to 5. The int result is again 46. */
int budgetf(int *a, int *b, int *c, int n, float *f) {
  int x1 = 0, x2 = 0, x3 = 0, x4 = 0, x5 = 0, x6 = 0, x7 = 0, x8 = 0, x9 = 0, x10 = 0, x11 = 0, x12 = 0, x13 = 0, x14 = 0, x15 = 0, x16 = 0, x17 = 0, x18 = 0, x19 = 0, x20 = 0, x21 = 0, x22 = 0, x23 = 0, x24 = 0, x25 = 0, x26 = 0, x27 = 0, x28 = 0, x29 = 0, x30 = 0, x31 = 0, x32 = 0, x33 = 0, i = 0;
  for (i = 2; i <= 6; i += 1) {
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
    a[(i - 1)] = (int)((unsigned)a[((int)((unsigned)i - (unsigned)(1)) - 1)] + (unsigned)x1);
    f[(i - 1)] = (f[((int)((unsigned)i - (unsigned)(1)) - 1)] + ((float)1));
  }
  return (int)((unsigned)i + (unsigned)x33);
}
