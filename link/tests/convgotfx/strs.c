/* Read-only data holding addresses: an array of string pointers. */
static const char *const names[] = {"zero", "one", "two"};
const char *name_of(int i) { return names[i]; }
