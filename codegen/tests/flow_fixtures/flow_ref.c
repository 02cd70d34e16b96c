/* The procedures of flow_run.u in C. */
int x, y, z;

void inversion(void) {
  if (x) y = 10 * y + 5;
}

/* Each statement appends a digit to y, so the result records the path: from 4, 4123 if x is
   nonzero, else 43. */
void threading(void) {
  if (x) {
    y = 10 * y + 1;
    y = 10 * y + 2;
  }
  y = 10 * y + 3;
}

void deadblock(void) { y = 10 * y + 8; }

void crossjump(void) {
  if (!x) x = 9;
  z = y + 3;
}

/* From y 8, z 4: one pass, leaving y 10, z 13. */
void rotated(void) {
  y = y + 1;
  while (y < 10) {
    z = z + y;
    y = y + 1;
  }
}

void cases(void) {
  switch (x) {
    case 0: y = 1; break;
    case 1: y = 2; break;
    default: y = 9; break;
  }
}

void rotated2(void) {
  z = z + 1;
  while (y < 10) {
    y = y + 2;
    z = z + 1;
  }
}
