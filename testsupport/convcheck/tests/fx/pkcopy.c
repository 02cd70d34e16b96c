/* A packed record stored through a pointer and copied on from there in one
   expression, without optimisation: its word is written with swl/swr and
   its last byte with sb, then read back with lwl/lwr, which the reorganizer
   may move above the sb (the byte lies past the word they merge). */
struct __attribute__((packed)) pk_rec {
  int a;
  char b;
};
struct pk_rec pk_src = {0x11223344, 5}, pk_dst;
struct pk_rec *volatile pk_p = &pk_src, *volatile pk_q = &pk_dst;

int pk_copy(int v, char c) {
  struct pk_rec t;
  t.a = v;
  t.b = c;
  *pk_q = (*pk_p = t);
  return pk_dst.a + pk_dst.b;
}
