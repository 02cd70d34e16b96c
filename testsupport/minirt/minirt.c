/* A freestanding run-time for MIPS test programs linked without a C library:
   printf (the conversions the test drivers use, doubles printed exactly as the
   host's C library prints them), puts, putchar and the memory routines the
   compiler may call, over the write and exit system calls. */
#include <stdarg.h>

typedef unsigned int u32;

/* Follows the Linux o32 convention: the number goes in $2 and the arguments from $4 up. The kernel
   sets $7 when the call failed and leaves a positive error code in $2, so callers see a failure as
   a negative result. */
static long sys3(long number, long a0, long a1, long a2) {
  register long v0 __asm__("$2") = number;
  register long r4 __asm__("$4") = a0;
  register long r5 __asm__("$5") = a1;
  register long r6 __asm__("$6") = a2;
  register long r7 __asm__("$7");
  __asm__ volatile("syscall"
                   : "+r"(v0), "=r"(r7)
                   : "r"(r4), "r"(r5), "r"(r6)
                   : "$1", "$3", "$8", "$9", "$10", "$11", "$12", "$13", "$14", "$15", "$24",
                     "$25", "hi", "lo", "memory");
  return r7 ? -v0 : v0;
}

static char obuf[512];
static int olen;
static int ototal;  /* characters printed by the current call */

/* A write may take only part of the buffer, so the loop resumes at the first unsent character. On
   an error or a zero count the rest is dropped, and olen still returns to 0 because out needs the
   room. */
static void flush_out(void) {
  int done = 0;
  while (done < olen) {
    long w = sys3(4004, 1, (long)(obuf + done), olen - done);
    if (w <= 0) break;
    done += (int)w;
  }
  olen = 0;
}

static void out(char c) {
  if (olen == (int)sizeof obuf) flush_out();
  obuf[olen++] = c;
  ++ototal;
}

void exit(int status) {
  flush_out();
  for (;;) sys3(4001, status, 0, 0);
}

int putchar(int c) {
  out((char)c);
  flush_out();
  return (unsigned char)c;
}

int puts(const char *s) {
  while (*s) out(*s++);
  out('\n');
  flush_out();
  return 1;
}

void *memcpy(void *d, const void *s, unsigned long n) {
  char *dp = d;
  const char *sp = s;
  while (n--) *dp++ = *sp++;
  return d;
}
void *memmove(void *d, const void *s, unsigned long n) {
  char *dp = d;
  const char *sp = s;
  /* Copying upward when the destination is lower reads each overlapping source byte before it is
     overwritten; otherwise the copy must run from the end. With d = s + 1 and n = 3 the order is
     2, 1, 0. */
  if (dp < sp) {
    while (n--) *dp++ = *sp++;
  } else {
    while (n--) dp[n] = sp[n];
  }
  return d;
}
void *memset(void *d, int c, unsigned long n) {
  char *dp = d;
  while (n--) *dp++ = (char)c;
  return d;
}
int memcmp(const void *a, const void *b, unsigned long n) {
  const unsigned char *x = a, *y = b;
  for (; n; --n, ++x, ++y)
    if (*x != *y) return *x - *y;
  return 0;
}
unsigned long strlen(const char *s) {
  unsigned long n = 0;
  while (s[n]) ++n;
  return n;
}

/* Padding to a field width; `zero` pads numbers with zeros after the sign. */
static void field(const char *body, int len, int width, int left, int zero) {
  int pad = width > len ? width - len : 0;
  if (!left && !zero)
    while (pad-- > 0) out(' ');
  if (zero && !left) {
    /* The sign goes out ahead of the zeros, and pad was already computed with it included: "-42"
       in width 5 has pad 2 and gives "-0042". */
    if (len > 0 && (body[0] == '-' || body[0] == '+')) {
      out(*body++);
      --len;
    }
    while (pad-- > 0) out('0');
  }
  while (len-- > 0) out(*body++);
  if (left)
    while (pad-- > 0) out(' ');
}

/* Writes the digits backwards so that the last one lies just before end, without a terminator, and
   returns their count. The text starts at end minus that count; 0 still yields one digit. */
static int utoa(u32 v, u32 base, int upper, char *end) {
  const char *digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  int n = 0;
  do {
    *--end = digits[v % base];
    v /= base;
    ++n;
  } while (v);
  return n;
}

/* Exact decimal digits of a double: the value is a big integer (limbs of
   four decimal digits, least significant first) times 10 to a power. */
#define LIMBS 320
/* The longest case is a small double with about 767 digits, which takes 192 limbs, so nothing
   checks nlimb against LIMBS. */
static u32 limb[LIMBS];
static int nlimb;

/* Factors up to 65536 cannot overflow: 9999 * 65536 plus a carry of at most 65535 is 655359999.
   The last carry may add more than one limb. */
static void big_mul(u32 f) {
  u32 carry = 0;
  for (int i = 0; i < nlimb; ++i) {
    u32 v = limb[i] * f + carry;
    limb[i] = v % 10000;
    carry = v / 10000;
  }
  while (carry) {
    limb[nlimb++] = carry % 10000;
    carry /= 10000;
  }
}

/* The carry ripples upward and appends a limb when it passes the top: 9999 plus 1 becomes the
   limbs 0, 1. */
static void big_add(u32 a) {
  for (int i = 0; a; ++i) {
    if (i == nlimb) limb[nlimb++] = 0;
    u32 v = limb[i] + a;
    limb[i] = v % 10000;
    a = v / 10000;
  }
}

/* The digits of the big integer into d (most significant first); returns the count. */
static int big_digits(char *d) {
  int n = 0;
  for (int i = nlimb - 1; i >= 0; --i) {
    u32 v = limb[i];
    char t[4];
    for (int k = 3; k >= 0; --k) {
      t[k] = (char)('0' + v % 10);
      v /= 10;
    }
    for (int k = 0; k < 4; ++k)
      if (n > 0 || t[k] != '0') d[n++] = t[k];
  }
  return n;
}

static char dig[1400];

/* Formats v with %.<prec>g into b; returns the length. */
static int fmt_g(double v, int prec, char *b) {
  union {
    double d;
    u32 w[2];
  } u;
  u.d = v;
  int bl = 0;
  /* The word order follows the target's byte order. */
  const union {
    u32 x;
    unsigned char c[4];
  } probe = {1};
  const u32 hi = probe.c[0] ? u.w[1] : u.w[0], lo = probe.c[0] ? u.w[0] : u.w[1];
  if (hi >> 31) b[bl++] = '-';
  const int bexp = (int)((hi >> 20) & 0x7ff);
  u32 mhi = hi & 0xfffff;
  if (bexp == 0x7ff) {
    const char *s = (mhi | lo) ? "nan" : "inf";
    if (mhi | lo) bl = 0;
    while (*s) b[bl++] = *s++;
    return bl;
  }
  if (prec == 0) prec = 1;
  if (bexp == 0 && mhi == 0 && lo == 0) {
    b[bl++] = '0';
    return bl;
  }
  /* The value is the integer mantissa times 2^e2; 1075 is the exponent bias 1023 plus 52 fraction
     bits. A zero exponent field marks a subnormal, which has no implicit leading 1 to add. */
  int e2 = bexp ? bexp - 1075 : -1074;
  if (bexp) mhi |= 0x100000;
  /* mantissa = mhi * 2^32 + lo, sixteen bits at a time */
  nlimb = 1;
  limb[0] = 0;
  const u32 parts[4] = {mhi >> 16, mhi & 0xffff, lo >> 16, lo & 0xffff};
  for (int i = 0; i < 4; ++i) {
    big_mul(65536);
    big_add(parts[i]);
  }
  int e10 = 0;
  if (e2 >= 0) {
    while (e2 >= 13) {
      big_mul(8192);
      e2 -= 13;
    }
    big_mul(1u << e2);
  } else {
    /* 2^-k equals 5^k * 10^-k, so multiplying by 5^k keeps the integer exact and e10 records the
       power of ten. For 0.5, k is 53 and the digits are a 5 followed by 52 zeros, giving x = -1.
       15625 is 5^6. */
    int k = -e2;
    e10 = e2;
    while (k >= 6) {
      big_mul(15625);
      k -= 6;
    }
    while (k-- > 0) big_mul(5);
  }
  int n = big_digits(dig);
  /* value = 0.d1d2... * 10^(n + e10); X = n + e10 - 1 before rounding */
  int x = n + e10 - 1;
  if (n > prec) {
    /* round half to even on the exact digits */
    int up = 0;
    if (dig[prec] > '5') {
      up = 1;
    } else if (dig[prec] == '5') {
      int rest = 0;
      for (int i = prec + 1; i < n; ++i)
        if (dig[i] != '0') rest = 1;
      /* An exact tie rounds up only if the last kept digit is odd: 2.5 to one digit stays 2, while
         3.5 becomes 4. */
      up = rest || ((dig[prec - 1] - '0') & 1);
    }
    n = prec;
    if (up) {
      int i = prec - 1;
      while (i >= 0 && dig[i] == '9') dig[i--] = '0';
      /* All kept digits were nines and are now zeros, so a leading 1 is put in and the exponent
         grows: 9.99 to two digits becomes "10" with x going from 0 to 1. */
      if (i < 0) {
        for (int j = n; j > 0; --j) dig[j] = dig[j - 1];
        dig[0] = '1';
        ++x;
      } else {
        ++dig[i];
      }
    }
  }
  while (n > 1 && dig[n - 1] == '0') --n;
  /* This must use x after rounding, since a carry can change the style: 999999.5 with precision 6
     rounds to x = 6 and prints 1e+06. */
  if (x < -4 || x >= prec) {
    b[bl++] = dig[0];
    if (n > 1) {
      b[bl++] = '.';
      for (int i = 1; i < n; ++i) b[bl++] = dig[i];
    }
    b[bl++] = 'e';
    b[bl++] = x < 0 ? '-' : '+';
    int ax = x < 0 ? -x : x;
    char t[8];
    int tl = utoa((u32)ax, 10, 0, t + 8);
    if (tl < 2) b[bl++] = '0';
    for (int i = 8 - tl; i < 8; ++i) b[bl++] = t[i];
  } else if (x < 0) {
    b[bl++] = '0';
    b[bl++] = '.';
    for (int i = -1; i > x; --i) b[bl++] = '0';
    for (int i = 0; i < n; ++i) b[bl++] = dig[i];
  } else {
    /* Trailing zeros were stripped above, so integer places beyond n are filled in again: 100 has
       n = 1 and x = 2. */
    for (int i = 0; i <= x; ++i) b[bl++] = i < n ? dig[i] : '0';
    if (n > x + 1) {
      b[bl++] = '.';
      for (int i = x + 1; i < n; ++i) b[bl++] = dig[i];
    }
  }
  return bl;
}

int vprintf(const char *f, va_list ap) {
  ototal = 0;
  char t[1400];
  for (; *f; ++f) {
    if (*f != '%') {
      out(*f);
      continue;
    }
    ++f;
    int left = 0, zero = 0, plus = 0, width = 0, prec = -1, lng = 0;
    for (;; ++f) {
      if (*f == '-') left = 1;
      else if (*f == '0') zero = 1;
      else if (*f == '+') plus = 1;
      else break;
    }
    if (*f == '*') {
      width = va_arg(ap, int);
      ++f;
    }
    while (*f >= '0' && *f <= '9') width = width * 10 + (*f++ - '0');
    if (*f == '.') {
      ++f;
      prec = 0;
      if (*f == '*') {
        prec = va_arg(ap, int);
        ++f;
      }
      while (*f >= '0' && *f <= '9') prec = prec * 10 + (*f++ - '0');
    }
    /* Length letters are only skipped: int, long and size_t are all 32 bits in this ABI. */
    while (*f == 'l' || *f == 'h' || *f == 'z') {
      lng += *f == 'l';
      ++f;
    }
    (void)lng;
    char *end = t + sizeof t;
    switch (*f) {
      case 'd':
      case 'i': {
        int v = va_arg(ap, int);
        /* Negating as unsigned keeps the lowest int defined: -2147483648 gives 2147483648. */
        u32 a = v < 0 ? 0u - (u32)v : (u32)v;
        int n = utoa(a, 10, 0, end);
        char *s = end - n;
        if (v < 0) *--s = '-', ++n;
        else if (plus) *--s = '+', ++n;
        /* As in C, a precision turns off zero padding for integers. */
        field(s, n, width, left, zero && prec < 0);
        break;
      }
      case 'u':
      case 'x':
      case 'X':
      case 'o': {
        u32 v = va_arg(ap, u32);
        int n = utoa(v, *f == 'u' ? 10 : *f == 'o' ? 8 : 16, *f == 'X', end);
        field(end - n, n, width, left, zero && prec < 0);
        break;
      }
      case 'c': {
        char c = (char)va_arg(ap, int);
        field(&c, 1, width, left, 0);
        break;
      }
      case 's': {
        const char *s = va_arg(ap, const char *);
        if (!s) s = "(null)";
        int n = 0;
        while (s[n] && (prec < 0 || n < prec)) ++n;
        field(s, n, width, left, 0);
        break;
      }
      case 'g': {
        double v = va_arg(ap, double);
        int n = fmt_g(v, prec < 0 ? 6 : prec, t);
        if (plus && t[0] != '-') {
          for (int i = n; i > 0; --i) t[i] = t[i - 1];
          t[0] = '+';
          ++n;
        }
        field(t, n, width, left, zero);
        break;
      }
      case '%': out('%'); break;
      /* An unknown conversion is echoed without taking an argument. If the format ends after '%',
         stepping back lets the loop's increment land on the terminator instead of beyond it. */
      default: out('%'); if (*f) out(*f); else --f; break;
    }
  }
  flush_out();
  return ototal;
}

int printf(const char *f, ...) {
  va_list ap;
  va_start(ap, f);
  int n = vprintf(f, ap);
  va_end(ap);
  return n;
}
