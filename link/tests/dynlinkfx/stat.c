/* The same procedures linked statically: what the shared object returns. */
int sq(int x);
int cube(int x);
int main(void) { return (sq(7) + cube(3)) % 256; }
