/* Reads and writes a shared object's data through the GOT: an external
   word and a common of 8 bytes that the shared object allocates (16). */
extern int value;
int c16[2];
int main(void) { value += 5; c16[1] = 30; return value + c16[1]; }
