/* Whole program: string handling.  The procedures of strings.u are
 * called through guard stubs; the host build uses strings_ref.c. */
#include <stdio.h>

#include "guard.h"

int my_strlen(char *);
void my_strcpy(char *, char *);
int count_char(char *, int);
void to_upper(char *);
int my_strcmp(char *, char *);
void reverse(char *);
int my_atoi(char *);
GUARDED(my_strlen)
GUARDED(my_strcpy)
GUARDED(count_char)
GUARDED(to_upper)
GUARDED(my_strcmp)
GUARDED(reverse)
GUARDED(my_atoi)

#ifndef __mips__
#include "strings_ref.c"
#endif

static int sign(int v) { return v < 0 ? -1 : v > 0; }

int main(void) {
  /* The literal is split after \xfc because a hex escape swallows the hex digits that follow it,
     and the b of "ber" is one. */
  char text[] = "The quick brown fox jumps over the lazy dog, \xe9t\xe9 \xfc" "ber alles!";
  char buf[80], buf2[80];
  printf("strlen %d %d\n", g_my_strlen(text), g_my_strlen(""));
  g_my_strcpy(buf, text);
  printf("strcpy [%s]\n", buf);
  g_my_strcpy(buf2, "");
  printf("strcpy empty %d\n", buf2[0]);
  /* The last argument is -23, not 233: count_char compares sign-extended characters, so the plain
     value 233 would match nothing. The text holds that byte twice. */
  printf("count %d %d %d %d\n", g_count_char(text, 'o'), g_count_char(text, ' '), g_count_char(text, 'Z'),
         g_count_char(text, (signed char)0xe9));
  g_to_upper(buf);
  printf("upper [%s]\n", buf);
  /* The first four differences are printed raw (0, -1, 1, -99); the last, 233 - 101 = 132, is
     reduced to 1 by sign(). */
  printf("strcmp %d %d %d %d %d\n", g_my_strcmp("abc", "abc"), g_my_strcmp("abc", "abd"),
         g_my_strcmp("abd", "abc"), g_my_strcmp("ab", "abc"), sign(g_my_strcmp("\xe9", "e")));
  g_my_strcpy(buf, "palindrome?");
  g_reverse(buf);
  printf("reverse [%s]\n", buf);
  g_my_strcpy(buf, "x");
  g_reverse(buf);
  printf("reverse1 [%s]\n", buf);
  printf("atoi %d %d %d %d\n", g_my_atoi("12345"), g_my_atoi("-987x"), g_my_atoi("abc"), g_my_atoi("-"));
  guard_report();
  return 0;
}
