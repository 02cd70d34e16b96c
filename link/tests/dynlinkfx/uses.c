/* Calls two procedures of a shared object from non-PIC code. */
int sq(int);
int cube(int);
int main(void) { return sq(3) + cube(2); }
