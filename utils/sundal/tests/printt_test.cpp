// The time field of sundal's report, typed by hand from the field's rules.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "sundal.h"

namespace {

// Checks the printed time line for chosen counts of hundredths, printing into memory so that
// label, padding and line end are compared too.
std::string field(int64_t ticks) {
  char *buf = nullptr;
  size_t len = 0;
  FILE *f = open_memstream(&buf, &len);
  printt(f, "real", ticks);
  // Closing brings buf and len up to date; the buffer is then freed here.
  std::fclose(f);
  std::string s(buf, len);
  std::free(buf);
  return s;
}

TEST(Printt, FieldTable) {
  struct Case {
    int64_t ticks;
    const char *text;
  } cases[] = {
      {0, "        0.00"},        {1, "        0.01"},        {150, "        1.50"},
      {6000, "     1:00.00"},     {12345, "     2:03.45"},     {372300, "  1:02:03.00"},
      {36000001, "100:00:00.01"}, {360000, "  1:00:00.00"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.ticks);
    EXPECT_EQ(field(c.ticks), std::string("real") + c.text + "\n");
  }
}

}  // namespace
