/* A loop down one column of a read-only table, the last of the read-only
   data: gcc bounds it by the column's word in the row past the table, an
   address past the section's end (in the text after it). */
static const int rd_tab[5][16] = {
    {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
    {17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32},
    {33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48},
    {49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64},
    {65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80}};

int rd_last(int k) {
  int s = k;
  for (const int *p = &rd_tab[0][15]; p != &rd_tab[5][15]; p += 16) s = s * 3 + *p;
  return s;
}
