/* The hook that ws.c calls when the link has one. */
int opt_hook(int x) { return 10 * x; }
