/* The same common at 16 bytes. */
int shared_buf[4];
int use16(void) { return shared_buf[0]; }
