/* A common of 1 byte. */
char c1;
