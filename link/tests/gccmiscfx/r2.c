/* Holds the table, string and scaling function that r1.c uses. */
int r2_table[4] = {30, 31, 32, 33};
const char *r2_name = "world";
int r2_scale(int x) { return x * 7; }
