/* Keeps one global count that tick raises by one. */
int ticks;
void tick(void) { ++ticks; }
