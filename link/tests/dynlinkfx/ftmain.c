/* Calls through a shared object's function table, and holds in its own data
   the address of a procedure and of a word of that object. */
extern int (*ftab[3])(int);
extern int words[4];
int dbl(int);
int ft_apply(int, int);
int (*mine)(int) = dbl;
int *w1 = &words[1];
int main(void) { return ft_apply(0, 10) + ft_apply(1, 4) + ftab[2](-5) + mine(6) + *w1; }
