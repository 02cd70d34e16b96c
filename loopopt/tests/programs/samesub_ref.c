/* The procedures of samesub.u in C, for the host build of the driver. */
int sa[16], sq[16], v[32], w[32], x[32], y[17], blk[17], ta[16], tb[16], tc[16];
struct pair pr;

void square(void) {
  for (int i = 0; i <= 15; i++) sq[i] = sa[i] * sa[i] - sq[i];
}

void pairsq(void) {
  for (int i = 0; i <= 15; i++) pr.b[i] = pr.a[i] * pr.a[i] - pr.b[i];
}

/* Reads the lower half and updates the upper one, so no pass sees another's store. */
void dispsq(void) {
  for (int i = 0; i <= 15; i++) v[i + 16] = v[i] * v[i] - v[i + 16];
}

void addsq(void) {
  for (int i = 0; i <= 15; i++) w[i + 16] = w[i] * w[i] - w[i + 16];
}

void ldasq(void) {
  for (int i = 0; i <= 15; i++) x[i + 16] = x[i] * x[i] - x[i + 16];
}

/* y[i + 1] must be read before the next pass overwrites it. */
void nextsq(void) {
  for (int i = 0; i <= 15; i++) y[i] = y[i + 1] * y[i + 1] - y[i];
}

/* blk[16] is a running sum and must take in blk[i] before that element is replaced. */
void scalsq(void) {
  for (int i = 0; i <= 15; i++) {
    blk[16] = blk[16] + blk[i];
    blk[i] = blk[i] * blk[i] - blk[16];
  }
}

void ptrsq(int *p) {
  for (int i = 0; i <= 15; i++) p[i + 16] = p[i] * p[i] - p[i + 16];
}

void incsq(int *p) {
  for (int i = 0; i <= 15; i++) p[i + 32] = p[i + 16] * p[i + 16] - p[i + 32];
}

void carry(void) {
  for (int i = 1; i <= 15; i++) tc[i] = ta[i] * tb[i - 1] + tb[i] * ta[i - 1];
}

int z[17];

/* Each store is read two passes later, so odd and even elements form separate chains. */
void dist(void) {
  for (int i = 1; i <= 15; i++) z[i + 1] = z[i - 1] * 2 + 1;
}

int ts[16];

void alias(int *p) {
  for (int i = 1; i <= 15; i++) {
    /* p[i - 1] was overwritten by the previous pass: at i = 2 it is 101. */
    ts[i] = p[i] + p[i - 1];
    (p + 1)[i - 1] = i + 100;
  }
}
