// vornic, the profile reporter: the command line, the executable and its
// profile data, then the listings.
#include <ctime>

#include "accum.h"
#include "options.h"
#include "process.h"
#include "profmsg.h"

int main(int argc, char **argv) {
  profmsg::set_variant(profmsg::kVornic);
  vornic::Options o = vornic::get_options(argc, argv);
  vornic::timestamp(o, long(std::time(nullptr)));
  if (vornic::process(o)) vornic::finish_instr();
  // The listings come later: nothing follows the banner yet.
  return 0;
}
