/* outer of ../outputs/staticlink.u in C (its nested inner(j) returns the
 * parent's k + j, called with 5), for the host build of nest_driver.c. */
int outer(int k) { return k + 5; }
