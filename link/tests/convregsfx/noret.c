/* A bounds test whose delay slot loads the high half of a global into the
   register the test reads, and whose only frame is on the way to a
   procedure that does not return, the last words of the file's code
   (gcc -O2 and -O3). */
struct dial { unsigned level; };
void nr_fail(unsigned mode) __attribute__((__noreturn__));
int nr_word;
void nr_set(unsigned mode, struct dial *d)
{
    if (mode > 5)
        nr_fail(mode);
    d->level = nr_word + mode;
}
