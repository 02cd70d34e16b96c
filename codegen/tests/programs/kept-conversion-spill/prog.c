/* What prog.u means.  put stores a double converted to a word, which the
 * store takes straight from the floating-point register of the conversion,
 * into an element whose index is a product of two singles computed after
 * it.  With two floating-point registers in all (palvin -freg 3) the
 * product wants both: the converted word must go to a spill temporary, not
 * share a register with an operand of the product. */
#include <stdint.h>
typedef uint32_t U;
typedef int32_t S;
extern U res[64];
double gd;
float gf[2];
S g[4];
void put(void) { g[(U)(S)(gf[0] * gf[1]) & 3] = (S)gd; }
void umain(void)
{
  gd = 7.0; gf[0] = 1.5f; gf[1] = 2.0f; put();        /* g[3] = 7 */
  gd = -2.75; gf[0] = 0.5f; gf[1] = 2.5f; put();      /* g[1] = -2 */
  gd = 123456.9; gf[0] = -1.0f; gf[1] = 2.0f; put();  /* g[2] = 123456: -2 & 3 is 2 */
  res[0] = (U)g[0]; res[1] = (U)g[1]; res[2] = (U)g[2]; res[3] = (U)g[3];
}
