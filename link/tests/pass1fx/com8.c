/* A common of 8 bytes (with -fcommon). */
int shared_buf[2];
int use8(void) { return shared_buf[0]; }
