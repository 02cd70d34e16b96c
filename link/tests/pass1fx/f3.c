/* Needed by nobody: an archive search must leave it out. */
int f3(void) { return 3; }
