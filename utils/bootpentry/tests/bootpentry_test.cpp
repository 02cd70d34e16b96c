// bootpentry through bootpentry_files: the lines it appends, worked out by
// hand from the entry formats, and the failures that must leave both
// tables byte for byte as they were.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "utest.h"

namespace {

const std::string kFiles = BOOTPENTRY_FILES_BIN;

struct Tables {
  std::string dir, ethers, boot;
};

Tables tables(const std::string &name, const std::string &start = "old line\n") {
  Tables t;
  t.dir = ut::scratch(name);
  t.ethers = t.dir + "/ethers";
  t.boot = t.dir + "/bootptab";
  ut::spit(t.ethers, start);
  ut::spit(t.boot, start);
  return t;
}

ut::Result entry(const Tables &t, const std::string &args) {
  return ut::run(kFiles + " " + t.ethers + " " + t.boot + " " + args);
}

std::string localhost_address() {
  std::string out = ut::run("getent ahostsv4 localhost").out;
  return out.substr(0, out.find_first_of(" \t"));
}

TEST(Bootpentry, AppendsBothPairsEachRun) {
  Tables t = tables("append");
  std::string ip = localhost_address();
  ASSERT_FALSE(ip.empty());
  const std::string e = "# diskless machine localhost\n8:0:2b:1:2:a3\tlocalhost\n";
  const std::string b = "# diskless machine localhost\nlocalhost:tc=kwilx:ht=ethernet:ha=08002B0102A3:ip=" + ip + ":\n";
  ut::Result r = entry(t, "8:0:2b:1:2:a3 localhost x");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ut::slurp(t.ethers), "old line\n" + e);
  EXPECT_EQ(ut::slurp(t.boot), "old line\n" + b);
  r = entry(t, "8:0:2b:1:2:a3 localhost x");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ut::slurp(t.ethers), "old line\n" + e + e);
  EXPECT_EQ(ut::slurp(t.boot), "old line\n" + b + b);
}

TEST(Bootpentry, MissingTablesAreCreatedAndTwoOperandsNameTheFamilyAlone) {
  Tables t = tables("create");
  unlink(t.ethers.c_str());
  unlink(t.boot.c_str());
  ut::Result r = entry(t, "0:1:2:3:4:ff localhost");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ut::slurp(t.ethers), "# diskless machine localhost\n0:1:2:3:4:ff\tlocalhost\n");
  EXPECT_EQ(ut::slurp(t.boot), "# diskless machine localhost\nlocalhost:tc=kwil:ht=ethernet:ha=0001020304FF:ip=" +
                                   localhost_address() + ":\n");
}

TEST(Bootpentry, FailuresChangeNeitherTable) {
  struct Case {
    const char *args;
    const char *err;
  } cases[] = {
      {"8:0:2g:1:2:a3 localhost x", "8:0:2g:1:2:a3 is not a valid ethernet address, try again\n"},
      {"8:0:2b:1:2:a3 no-such-host.invalid x", "can't find no-such-host.invalid in hosts database\n"},
      {"8:0:2b:1:2:a3 localhost 'x:hd=/'", "x:hd=/ is not a valid template suffix, try again\n"},
      {"8:0:2b:1:2:a3 'local\nhost' x", "local\nhost is not a valid host name, try again\n"},
      {"8:0:2b:1:2:a3 'localhost:hd=/' x", "localhost:hd=/ is not a valid host name, try again\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args);
    Tables t = tables("fail");
    ut::Result r = entry(t, c.args);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(ut::slurp(t.ethers), "old line\n");
    EXPECT_EQ(ut::slurp(t.boot), "old line\n");
  }
}

TEST(Bootpentry, UnopenableBootTableLeavesTheEthernetTable) {
  Tables t = tables("dirboot");
  unlink(t.boot.c_str());
  mkdir(t.boot.c_str(), 0755);
  ut::Result r = entry(t, "8:0:2b:1:2:a3 localhost x");
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "can't open " + t.boot + " file\n");
  EXPECT_EQ(ut::slurp(t.ethers), "old line\n");

  // An Ethernet table this run would have created is not left behind.
  unlink(t.ethers.c_str());
  r = entry(t, "8:0:2b:1:2:a3 localhost x");
  EXPECT_EQ(r.status, 255);
  EXPECT_FALSE(ut::exists(t.ethers));
}

TEST(Bootpentry, UnopenableEthernetTable) {
  Tables t = tables("direthers");
  unlink(t.ethers.c_str());
  mkdir(t.ethers.c_str(), 0755);
  ut::Result r = entry(t, "8:0:2b:1:2:a3 localhost x");
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "can't open " + t.ethers + " file\n");
  EXPECT_EQ(ut::slurp(t.boot), "old line\n");
}

TEST(Bootpentry, TooFewOperandsEndSilently) {
  Tables t = tables("few");
  for (const char *args : {"", "8:0:2b:1:2:a3"}) {
    ut::Result r = entry(t, args);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out + r.err, "");
  }
  EXPECT_EQ(ut::slurp(t.ethers), "old line\n");
}

// The installed program's tables are the workstation's; this machine has no
// such folder, so the run ends at the first open and writes nothing.
TEST(Bootpentry, InstalledProgramNamesItsDefaultTable) {
  ASSERT_FALSE(ut::exists("/etc/inet")) << "the test would write into the host's tables";
  ut::Result r = ut::run(std::string(BOOTPENTRY_BIN) + " 8:0:2b:1:2:a3 localhost x");
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "can't open /etc/inet/ethers file\n");
}

}  // namespace
