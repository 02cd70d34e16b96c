/*
 * Holds the storage for the option state; sname is empty until reset sets ".text", so reset has to
 * run before the options are parsed.
 */
#include "globals.h"

namespace kestin {

const char *const kProgram = "kestin";

std::string sname;
bool pflag;
std::string pname;
bool sflag;
bool Aflag;
uint32_t A_start, A_end;
int hflag;
bool dflag;
bool sourceflag;
std::string prefix;
bool aflag;
bool swap;

void reset() {
  sname = ".text";
  pflag = false;
  pname.clear();
  sflag = false;
  Aflag = false;
  A_start = A_end = 0;
  hflag = 0;
  dflag = false;
  sourceflag = false;
  prefix.clear();
  aflag = false;
  swap = false;
}

}  // namespace kestin
