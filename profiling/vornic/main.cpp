// vornic, the profile reporter: the command line, the executable and its
// profile data, then the listings.
#include <ctime>

#include "accum.h"
#include "listing.h"
#include "options.h"
#include "process.h"
#include "profmsg.h"

int main(int argc, char **argv) {
  profmsg::set_variant(profmsg::kVornic);
  vornic::Options o = vornic::get_options(argc, argv);
  o.start_time = long(std::time(nullptr));
  vornic::timestamp(o, o.start_time);
  vornic::TextLayout layout;
  // A call-shared program profiled with -zalto has had its own listing.
  if (!vornic::process(o, &layout)) return 0;
  return vornic::listing(o, vornic::finish_instr(), layout);
}
