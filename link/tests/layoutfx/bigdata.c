/* 1024 bytes of data: more than the headers at the start of the text. */
int big[256] = {1};
int main(void) { return big[0]; }
