/* The procedures of strings.u in C: the expected output on the host. */
int my_strlen(char *s) {
  int n = 0;
  while (s[n] != 0) n++;
  return n;
}
void my_strcpy(char *d, char *s) {
  int i = 0;
  char c;
  for (;;) {
    c = s[i];
    d[i] = c;
    if (c == 0) return;
    i++;
  }
}
int count_char(char *s, int c) {
  int n = 0, i = 0;
  /* Signedness is spelled out so that byte 0xe9 compares as -23 whether or not plain char is
     signed. */
  signed char ch;
  while ((ch = s[i]) != 0) {
    if (ch == c) n++;
    i++;
  }
  return n;
}
void to_upper(char *s) {
  char *p = s;
  signed char ch;
  while ((ch = *p) != 0) {
    /* Bytes from 0x80 up are negative here and fail the range test, so accented letters stay as
       they are. */
    if (ch >= 'a' && ch <= 'z') *p = ch - 32;
    p++;
  }
}
int my_strcmp(char *a, char *b) {
  for (;;) {
    /* Unsigned bytes make 0xe9 (233) sort above 'e' (101). */
    unsigned char ca = *a, cb = *b;
    if (ca != cb) return ca - cb;
    if (ca == 0) return 0;
    a++;
    b++;
  }
}
void reverse(char *s) {
  /* An empty string gives j = -1, so nothing is swapped. */
  int i = 0, j = my_strlen(s) - 1;
  char t;
  while (i < j) {
    t = s[i];
    s[i] = s[j];
    s[j] = t;
    i++;
    j--;
  }
}
int my_atoi(char *s) {
  int n = 0, neg = 0;
  if (*s == '-') {
    neg = 1;
    s++;
  }
  while (*s >= '0' && *s <= '9') {
    n = n * 10 + (*s - '0');
    s++;
  }
  return neg ? -n : n;
}
