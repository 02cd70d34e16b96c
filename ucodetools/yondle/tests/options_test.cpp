// yondle's command line sets the option globals, and a reset restores every
// default, so the driver can run twice in one process.
#include <gtest/gtest.h>

#include <vector>

#include "yondle.h"

namespace {

using namespace yondle;

void parse(std::vector<const char *> args) {
  args.insert(args.begin(), "yondle");
  get_command_line(int(args.size()), const_cast<char **>(args.data()));
}

TEST(Options, SetTheGlobals) {
  reset_globals();
  EXPECT_EQ(g.olimit, 500);
  EXPECT_EQ(g.gvalue, 8);
  EXPECT_EQ(g.space_time_tradeoff, 3.0f);
  EXPECT_EQ(g.doinline, 1);
  parse({"in.F", "-o", "out.F", "-G", "4", "-bmax", "123", "-space_time", "0.1", "-Olimit", "77", "-noinline",
         "-inline_all", "-no_promotion", "-no_init_to_ass", "-debug", "-v", "-t", "x.T", "-f", "fb"});
  EXPECT_STREQ(g.infile, "in.F");
  EXPECT_STREQ(g.outfile, "out.F");
  EXPECT_STREQ(g.symfile, "x.T");
  EXPECT_STREQ(g.feedbackfile, "fb");
  EXPECT_EQ(g.gvalue, 4);
  EXPECT_EQ(g.olimit, 123);  // -Olimit does not touch it
  EXPECT_EQ(g.space_time_tradeoff, 0.1f);
  EXPECT_EQ(g.doinline, 0);
  EXPECT_EQ(g.inline_all, 1);
  EXPECT_EQ(g.do_promotion, 0);
  EXPECT_EQ(g.do_init_to_ass, 0);
  EXPECT_EQ(g.debug, 1);
  EXPECT_EQ(g.verbose, 1);
  reset_globals();
  EXPECT_EQ(g.infile, nullptr);
  EXPECT_EQ(g.olimit, 500);
  EXPECT_EQ(g.doinline, 1);
  EXPECT_EQ(g.debug, 0);
  // A value is the next argument whatever it looks like.
  parse({"-o", "-v", "in.F"});
  EXPECT_STREQ(g.outfile, "-v");
  EXPECT_EQ(g.verbose, 0);
  reset_globals();
}

}  // namespace
