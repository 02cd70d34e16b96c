/* A strong reference that nothing defines, beside w1.c's weak one. */
extern int nothere(void);
int use_nothere(void) { return nothere(); }
