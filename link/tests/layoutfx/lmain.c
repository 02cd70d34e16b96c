/* A program with 16 bytes each of data, bss and read-only data. */
int counter = 5;
int table[4] = {0};
static const char msg[16] = "hello";
int main(void) { counter += table[1]; return msg[0] + counter; }
