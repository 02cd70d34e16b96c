/* A common of 6 bytes. */
char c6[6];
