/* Procedures built with a frame pointer (s8, a copy of sp) whose blocks gcc
   lays out in another order than they run:
     fp_early  the early return's epilogue (sp taken back from s8, s8
               reloaded) lies before the block that a branch reaches with s8
               still the frame's: the argument's home word that block
               reaches through s8 must move as it does before the epilogue;
     fp_maybe  from -O2 s8 is copied from sp in a branch's delay slot, and
               where the branch goes a tail call takes sp back from s8. */
extern int fp_flag, fp_seen;
void fp_bump(int *p);
void fp_ext(void);

__attribute__((noinline)) int fp_early(int a)
{
    if (fp_flag) {
        fp_bump(&a);
        return a;
    }
    fp_seen = a;
    return 0;
}

__attribute__((noinline)) void fp_maybe(void)
{
    if (fp_flag)
        fp_ext();
}
