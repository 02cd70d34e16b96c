/* Data a dynamic executable reads and writes in place: an initialised word
   and an allocated common of 16 bytes. */
int value = 7;
int c16[4];
int get_c16(int i) { return c16[i]; }
