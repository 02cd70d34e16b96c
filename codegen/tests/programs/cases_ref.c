/* The procedures of cases.u in C: the expected output on the host. */
int classify(int c) {
  /* The gaps 4 and 8 give -1, just like values outside 0 to 9. */
  switch (c) {
    case 0: return 100;
    case 1: case 2: return 101;
    case 3: return c * 7;
    case 5: return -5;
    case 6: return 106;
    case 7: return 107;
    case 9: return 109;
    default: return -1;
  }
}
int score(char *s) {
  int total = 0, i = 0, c;
  while ((c = s[i]) != 0) {
    switch (c) {
      case 'a': case 'e': case 'i': case 'o': case 'u': total += 1; break;
      case 'q': total += 5; break;
      case 'x': case 'z': total += 10; break;
      case 'j': case 'k': total += 3; break;
      default:
        /* Whatever matches none of these tests scores 2, including spaces and the capital Z, which
           is distinct from the z worth 10. */
        if (c == '!') total += 20;
        else if (c == '?') total += 30;
        else if (c == '.') total -= 1;
        else if (c == 'Q') total += 50;
        else total += 2;
    }
    i++;
  }
  return total;
}
int month_days(int m, int leap) {
  switch (m) {
    case 2: return leap ? 29 : 28;
    case 4: case 6: case 9: case 11: return 30;
    case 1: case 3: case 5: case 7: case 8: case 10: case 12: return 31;
    default: return 0;
  }
}
int masked(int x) {
  /* The mask keeps the low three bits of the two's complement value, so negative x selects an arm
     too: -3 & 7 is 5, which returns 3, and -9 & 7 is 7, which returns 0. */
  switch (x & 7) {
    case 0: return 10;
    case 1: return 21;
    case 2: return 32;
    case 3: return 43;
    case 4: return x;
    case 5: return -x;
    case 6: return x * x;
    default: return 0;
  }
}
int tails(int c, int d) {
  int r;
  if (c == 1) {
    r = d * 3;
    r = r + 7;
    return r ^ 5;
  }
  if (c == 2) {
    r = d * 3;
    r = r + 7;
    return r ^ 5;
  }
  /* Only the first step differs from the arms above; the last two are the same. For d = 13 the
     result is (14 + 7) ^ 5 = 16. */
  if (c == 3) {
    r = d + 1;
    r = r + 7;
    return r ^ 5;
  }
  return -d;
}
