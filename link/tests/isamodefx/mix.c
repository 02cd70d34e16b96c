/* One procedure and one datum under names of the build's choosing, so that
   objects of several -march values link together.  Nothing is relocated:
   MIPS16 and microMIPS builds of it stay within what the link editor
   takes. */
int FN(int a) { return a * 3 + 7; }
int VAR = 5;
