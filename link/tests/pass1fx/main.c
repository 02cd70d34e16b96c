/* Needs f1 from the library; f1 needs f2 from the same library. */
extern int f1(void);
int main(void) { return f1(); }
