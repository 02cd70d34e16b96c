/* Refers to the end of the program's bss. */
extern char _end[];
int main(void) { return (int)_end; }
