/* Calls and register arithmetic only: no data address to relocate. */
int twice(int x);
int add3(int a, int b, int c) { return a + b + c; }
void on_init(void) { }
int main(void) { return twice(add3(4, 5, 6)) - 10; }
