/* Refers to the loader-defined names outside the reserved name space. */
extern char etext[], edata[], end[];
int main(void) { return (int)etext + (int)edata + (int)end; }
