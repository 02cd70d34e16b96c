// A function-local static whose constructor throws on the first tries:
// its guard is released, a later call constructs it.
int get();
extern int attempts;
