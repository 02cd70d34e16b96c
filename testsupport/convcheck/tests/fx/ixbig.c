/* Compiled without optimisation.  A local array indexed by sums whose
   constant parts alone lie far past either end of the frame (the index
   takes them back), in a procedure that calls and so has its frame
   converted: the address's constant says nothing of where in the frame it
   points. */
int ix_seen;
void ix_note(int v) { ix_seen = ix_seen * 10 + v; }

int ix_put(int k, int j) {
  int arr[8] = {0};
  arr[k + 1000000 - j] = 5;
  ix_note(arr[k + 1000000 - j]);
  arr[k - 1000000 + j] += 7;
  ix_note(arr[k - 1000000 + j]);
  return arr[k] * 100 + arr[(k + 1) & 7];
}
