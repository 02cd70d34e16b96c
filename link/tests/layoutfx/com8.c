/* A common of 8 bytes. */
double c8;
