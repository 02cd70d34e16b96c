// glimmet through its wrappers, one scanner folder per test: header fields
// read back with `xwud -dumpheader`, rasters with xwdtopnm, the window bytes
// the simulated scanner received, and the statuses and messages.  Expected
// values are worked out by hand from the capture's rules.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>

#include "utest.h"
#include "xvfb/pnm.h"

namespace {

// The build supplies both program paths as macros. Each program takes the device path as its first
// argument, so a test can point it at a folder of its own.
const std::string kDev = GLIMMET_DEV_BIN;
const std::string kSim = GLIMMET_SIM_BIN;
// Compared as a whole string, so a change to the program's usage text must be made here too.
// BadOptionValues expects it after the message for an unknown option, but before the one for a
// missing file name.
const std::string kUsage = "Usage: glimmet [-f] [-c] [-b#] [-h##] [-aWxH+w+h] [-d#] [-m#] [-G#] file\n";

// One scratch folder per scanner: dir is the program's working folder, where images land, and dev
// below it is the simulated scanner. Tests steer the scanner by writing files into dev (page,
// maxread, sheets, fail, wait_read) and learn what it was told from log and sent_window.
struct Scanner {
  std::string dir, dev;
  explicit Scanner(const std::string &name) {
    dir = ut::scratch(name);
    dev = dir + "/dev";
    ut::run("mkdir -p " + dev);
    // A window block whose bytes the program must leave alone where it
    // does not write: 0xA5 everywhere, byte 42 with its top bit set.
    ut::spit(dev + "/window", std::string(255, '\xa5'));
  }
  void file(const std::string &name, const std::string &content) const { ut::spit(dev + "/" + name, content); }
  // The program starts inside dir, so relative output names in args land there and not in dev. The
  // args text goes through the shell unquoted, and in becomes standard input, which the feeder's
  // prompt reads.
  ut::Result run(const std::string &args, const std::string &in = "") const {
    return ut::run("cd " + dir + " && " + kSim + " " + dev + " " + args, in);
  }
  std::string log() const { return ut::slurp(dev + "/log"); }
  std::string sent() const { return ut::slurp(dev + "/sent_window"); }
};

// A page of `lines` lines of `bpl` bytes, each byte a function of its place.
std::string page_bytes(size_t bpl, size_t lines) {
  std::string s(bpl * lines, 0);
  for (size_t i = 0; i < s.size(); ++i) s[i] = char((i * 7 + i / bpl) & 0xff);
  return s;
}

// Both output streams are scanned, so it does not matter which one xwud uses. A key that was not
// printed reads as an empty string through the map's operator[], which turns a failed xwud into a
// plain mismatch.
std::map<std::string, std::string> dumpheader(const std::string &file) {
  ut::Result r = ut::run("timeout 20 xwud -dumpheader -in " + file);
  std::map<std::string, std::string> h;
  for (const std::string &line : ut::lines(r.out + r.err)) {
    // The split is at the first colon, so a value with colons of its own, such as the window name
    // with BPP:1 and DPI:600, stays whole.
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string key = line.substr(0, colon), value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    h[key] = value;
  }
  return h;
}

// The bytes go through unsigned char because a signed char of 0xa5 would extend its sign over the
// higher bytes. Nothing checks the length, so callers first assert a size where the string could
// be short.
uint32_t be32(const std::string &s, size_t at) {
  return uint32_t((unsigned char)s[at]) << 24 | uint32_t((unsigned char)s[at + 1]) << 16 |
         uint32_t((unsigned char)s[at + 2]) << 8 | (unsigned char)s[at + 3];
}
unsigned be16(const std::string &s, size_t at) { return unsigned((unsigned char)s[at]) << 8 | (unsigned char)s[at + 1]; }
unsigned byte(const std::string &s, size_t at) { return (unsigned char)s[at]; }

TEST(GlimmetDevice, MissingDeviceLeavesTheOutputAlone) {
  std::string dir = ut::scratch("realform");
  ut::spit(dir + "/out.xwd", "earlier image");
  ut::Result r = ut::run("cd " + dir + " && " + kDev + " " + dir + "/no-such-device out.xwd");
  // A status of 255 is what the shell sees of an exit value of -1. Failures of the device calls
  // end this way, while several refusals of option values end with 1.
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "open: No such file or directory\n");
  EXPECT_EQ(ut::slurp(dir + "/out.xwd"), "earlier image");
}

TEST(Glimmet, NoOptions) {
  Scanner s("plain");
  // At 600 dpi the full page is 4980 pixels wide; 4980 / 8 = 622.5, so a line takes 623 bytes with
  // four padding bits at its end.
  std::string page = page_bytes(623, 6900);
  s.file("page", page);
  // The page has 623 * 6900 = 4298700 bytes, so reads of at most 100000 bytes take at least 43
  // calls to deliver it.
  s.file("maxread", "100000");
  ut::Result r = s.run("out.xwd");
  ASSERT_EQ(r.status, 0) << r.err;
  auto h = dumpheader(s.dir + "/out.xwd");
  EXPECT_EQ(h["window name"], "xwud: IS60 STATICGRAY BPP:1 DPI:600 X:4980 by Y:6900");
  // 100 bytes of fixed words, the 46 characters of the name without xwud's own prefix, and a zero
  // byte make 147.
  EXPECT_EQ(h["header size"], "147");
  EXPECT_EQ(h["pixmap format"], "1");
  EXPECT_EQ(h["pixmap depth"], "1");
  EXPECT_EQ(h["pixmap width"], "4980");
  EXPECT_EQ(h["pixmap height"], "6900");
  EXPECT_EQ(h["bytes per line"], "623");
  EXPECT_EQ(h["visual class"], "0");
  EXPECT_EQ(h["colormap entries"], "2");
  std::string file = ut::slurp(s.dir + "/out.xwd");
  ASSERT_EQ(file.size(), 147 + 24 + page.size());
  // A map entry is 12 bytes: a 4-byte pixel number, then red at offset 4. Entry 0 is white and
  // entry 1, 12 bytes on, is black.
  EXPECT_EQ(be16(file, 147 + 4), 65535u);
  EXPECT_EQ(be16(file, 147 + 12 + 4), 0u);
  EXPECT_EQ(file.substr(147 + 24), page);
  // No window was sent.
  EXPECT_EQ(s.log(), "SELECT_ADF 0\n");

  // xwdtopnm reads the raster back: pixel 1 is black.
  std::string pbm = s.dir + "/out.pbm";
  ut::run("timeout 60 xwdtopnm " + s.dir + "/out.xwd 2>/dev/null >" + pbm);
  xvfb::Pnm p;
  ASSERT_TRUE(xvfb::parse_pnm(ut::slurp(pbm), p));
  ASSERT_EQ(p.width, 4980);
  ASSERT_EQ(p.height, 6900);
  // Mismatches are counted and checked once, since an expectation for each of the 34362000 pixels
  // could flood the report.
  int wrong = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      // The leftmost pixel is the top bit of its byte: x = 10 lies in byte 1 and is shifted down
      // by 7 - 2 = 5. The padding bits past x = 4979 are not looked at.
      unsigned bit = (unsigned char)page[size_t(y) * 623 + size_t(x) / 8] >> (7 - x % 8) & 1;
      wrong += p.samples[size_t(y) * 4980 + size_t(x)] != bit;
    }
  EXPECT_EQ(wrong, 0);
}

// Half the default resolution halves the default page: 4980 x 6900 becomes 2490 x 3450, and 2490 /
// 8 = 311.25 rounds up to 312 bytes a line. In the window, the resolution is at bytes 2 and 4, the
// origin at 6 and 10, the size at 14 and 18, each most significant byte first.
TEST(Glimmet, Resolution) {
  Scanner s("dpi");
  ut::Result r = s.run("-d 300 out.xwd");
  ASSERT_EQ(r.status, 0) << r.err;
  std::string w = s.sent();
  ASSERT_EQ(w.size(), 255u);
  EXPECT_EQ(be16(w, 2), 300u);
  EXPECT_EQ(be16(w, 4), 300u);
  EXPECT_EQ(be32(w, 6), 0u);
  EXPECT_EQ(be32(w, 10), 0u);
  EXPECT_EQ(be32(w, 14), 2490u);
  EXPECT_EQ(be32(w, 18), 3450u);
  auto h = dumpheader(s.dir + "/out.xwd");
  EXPECT_EQ(h["pixmap width"], "2490");
  EXPECT_EQ(h["pixmap height"], "3450");
  EXPECT_EQ(h["bytes per line"], "312");
  EXPECT_EQ(h["window name"], "xwud: IS60 STATICGRAY BPP:1 DPI:300 X:2490 by Y:3450");
  // At one bit the image composition keeps the device's byte; bits 4-6 of
  // byte 42 are 3, its top bit stays.
  EXPECT_EQ(byte(w, 25), 0xa5u);
  EXPECT_EQ(byte(w, 26), 1u);
  EXPECT_EQ(byte(w, 42), 0x80u | 0x30u);
  // Bytes the options do not concern must still hold the 0xa5 the scanner gave: the halftone byte
  // without -h, and the first and last bytes of the block.
  EXPECT_EQ(byte(w, 27), 0xa5u);
  EXPECT_EQ(byte(w, 0), 0xa5u);
  EXPECT_EQ(byte(w, 254), 0xa5u);

  // 1200: the width 9960 is cut to 4992; the height 13800 fits in 16818.
  r = s.run("-d 1200 out.xwd");
  ASSERT_EQ(r.status, 0) << r.err;
  w = s.sent();
  EXPECT_EQ(be32(w, 14), 4992u);
  EXPECT_EQ(be32(w, 18), 13800u);
}

TEST(Glimmet, Area) {
  // The area is in pixels of the chosen resolution, so 300 dpi does not scale it, and the order of
  // -d and -a must not matter. The width 1001 goes up to 1008, which is 126 whole bytes at one
  // bit, while the height 500 stays as given.
  for (const char *args : {"-a 1001x500+0+0", "-d 300 -a 1001x500+0+0", "-a 1001x500+0+0 -d 300"}) {
    SCOPED_TRACE(args);
    Scanner s("area");
    ut::Result r = s.run(std::string(args) + " out.xwd");
    ASSERT_EQ(r.status, 0) << r.err;
    std::string w = s.sent();
    ASSERT_EQ(w.size(), 255u);
    EXPECT_EQ(be32(w, 6), 0u);
    EXPECT_EQ(be32(w, 10), 0u);
    EXPECT_EQ(be32(w, 14), 1008u);
    EXPECT_EQ(be32(w, 18), 500u);
  }
  Scanner s("area2");
  struct Case {
    const char *args, *err;
    int status;
  } cases[] = {
      {"-a 8x8+5000+0 out.xwd", "Bad parameters on width/height/x/y\n", 1},
      {"-a 99999999999x8+0+0 out.xwd", "Bad parameters on width/height/x/y\n", 1},
      {"-a 2147483647x8+0+0 out.xwd", "Bad parameters on width/height/x/y\n", 1},
      {"-a 8x8+0+99999 out.xwd", "Bad parameters on width/height/x/y\n", 1},
      {"-a 8 out.xwd", "missing read area Y length\n", 255},
      {"-a 8x8+1 out.xwd", "missing read area Y offset\n", 255},
  };
  // Two kinds of refusal: values out of range end with 1, a description with a part missing ends
  // with 255. Among the widths, 99999999999 does not fit a 32-bit int, and 2147483647 fits but
  // leaves no room for rounding up. No case may create the output file.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args);
    ut::Result r = s.run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_FALSE(ut::exists(s.dir + "/out.xwd"));
  }
  // Without the offsets the option sets nothing.
  ut::Result r = s.run("-a 8x8 out.xwd");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(s.log(), "SELECT_ADF 0\n");
}

// A 6-bit scan is stored with 8 bits a pixel: the depth, the map and the 64 bytes a line follow
// the 8, and just the window name and the window's byte 26 keep the 6.
TEST(Glimmet, BitsPerPixel) {
  Scanner s("bits");
  s.file("page", page_bytes(64, 4));
  ut::Result r = s.run("-b 6 -a 64x4+0+0 out.xwd");
  ASSERT_EQ(r.status, 0) << r.err;
  std::string w = s.sent();
  EXPECT_EQ(byte(w, 26), 6u);
  EXPECT_EQ(byte(w, 25), 2u);
  EXPECT_EQ(byte(w, 42) >> 4 & 7, 1u);
  EXPECT_EQ(byte(w, 42) & 0x80, 0x80u);
  auto h = dumpheader(s.dir + "/out.xwd");
  EXPECT_EQ(h["pixmap depth"], "8");
  EXPECT_EQ(h["pixmap format"], "2");
  EXPECT_EQ(h["bits per pixel"], "8");
  EXPECT_EQ(h["colormap entries"], "256");
  EXPECT_EQ(h["visual class"], "1");
  EXPECT_EQ(h["bytes per line"], "64");
  EXPECT_EQ(h["window name"], "xwud: IS60 GRAYSCALE BPP:6 DPI:600 X:64 by Y:4");
  std::string pgm = s.dir + "/out.pgm";
  ut::run("timeout 20 xwdtopnm " + s.dir + "/out.xwd 2>/dev/null >" + pgm);
  xvfb::Pnm p;
  ASSERT_TRUE(xvfb::parse_pnm(ut::slurp(pgm), p));
  ASSERT_EQ(p.width, 64);
  ASSERT_EQ(p.height, 4);
  std::string page = page_bytes(64, 4);
  for (int i = 0; i < 256; ++i) {
    unsigned v = (unsigned char)page[size_t(i)];
    // The map is inverted, so a scanned 0 is white. For v = 100 the grey is 65535 - 25700 = 39835.
    unsigned want = 65535 - v * 257;
    // xwdtopnm may answer with one channel or three. One of the three is enough, since the map
    // gives red, green and blue the same value.
    unsigned got = p.channels == 1 ? p.at(i % 64, i / 64) : p.at(i % 64, i / 64, 1);
    // Scaling to 65535 makes the check independent of the depth written: with a maximum of 255, a
    // sample of 155 gives 155 * 257 = 39835. The product still fits 32 bits when the maximum is
    // 65535.
    ASSERT_EQ(got * 65535 / p.maxval, want) << i;
  }

  r = s.run("-b 4 -a 64x4+0+0 out4.xwd");
  ASSERT_EQ(r.status, 0);
  std::string file = ut::slurp(s.dir + "/out4.xwd");
  uint32_t header = be32(file, 0);
  // The last of the 16 entries is not quite black: 15 shifted up to eight bits is 240, and 65535 -
  // 240 * 257 = 3855.
  EXPECT_EQ(be16(file, header + 15 * 12 + 4), 3855u);
  EXPECT_EQ(be32(file, 12 * 4), 32u);  // 64 pixels at 4 bits
}

TEST(Glimmet, GammaAndHalftone) {
  Scanner s("gamma");
  ut::Result r = s.run("-G 256 out.xwd");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(s.log(), "SELECT_ADF 0\n");
  r = s.run("-G 2 -d 600 out.xwd");
  EXPECT_EQ(r.status, 0);
  // Byte 42 carries three things: the scanner's top bit, 3 in bits 4-6 for a one-bit scan, and the
  // gamma number in the low bits, together 0xb2.
  EXPECT_EQ(byte(s.sent(), 42), 0x80u | 0x30u | 2u);
  r = s.run("-h 3a -d 600 out.xwd");
  EXPECT_EQ(r.status, 0);
  // The two characters of 3a go to separate bytes, the code 3 to byte 27 and the id to byte 28,
  // where the letter a counts as 10.
  EXPECT_EQ(byte(s.sent(), 27), 3u);
  EXPECT_EQ(byte(s.sent(), 28), 10u);
  // -h alone sends the window with its halftone.
  ut::spit(s.dev + "/sent_window", "");
  // The emptied file ensures that the bytes read below come from this run. Without a second
  // character the halftone id is 1.
  r = s.run("-h 2 out.xwd");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(byte(s.sent(), 27), 2u);
  EXPECT_EQ(byte(s.sent(), 28), 1u);
  struct Case {
    const char *args, *err;
    int status;
  } cases[] = {
      {"-h 2b out.xwd", "Halftone id 1, 2, .. 9, a\n", 1},
      {"-h 4 out.xwd", "Halftone code 2 or 3\n", 1},
      {"-G 4 out.xwd", "Gamma ID 0, 1, 2, or 3\n", 1},
      {"-G -1 out.xwd", "Gamma ID 0, 1, 2, or 3\n", 1},
  };
  // In "-G -1" the -1 is taken as the value of -G, not as an option of its own, so it reaches the
  // range check.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args);
    ut::Result e = s.run(c.args);
    EXPECT_EQ(e.status, c.status);
    EXPECT_EQ(e.err, c.err);
  }
}

TEST(Glimmet, BadOptionValues) {
  Scanner s("badopts");
  struct Case {
    const char *args;
    std::string err;
    int status;
  } cases[] = {
      {"-b 5 out.xwd", "bits/pixel must be 1, 4, 6, or 8.\n", 255},
      {"-d 59 out.xwd", "invalid DPI value 59\n", 255},
      {"-d 2541 out.xwd", "invalid DPI value 2541\n", 255},
      {"-z out.xwd", "glimmet: invalid option -- 'z'\n" + kUsage, 255},
      {"", kUsage + "Need a file name\n", 1},
      {"-m 0 out.xwd", kUsage, 255},
      {"-m -5 out.xwd", kUsage, 255},
      {"-m 2147483647 out.xwd", kUsage, 255},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args);
    ut::Result r = s.run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_FALSE(ut::exists(s.dir + "/out.xwd"));
  }
  // An empty log shows that each of these refusals came before the scanner was told anything, so
  // no paper moves for a mistyped command.
  EXPECT_EQ(s.log(), "");
}

TEST(Glimmet, Feeder) {
  Scanner s("feeder");
  std::string page = page_bytes(623, 4);
  s.file("page", page);
  s.file("sheets", "3");
  // With -f the file argument is a prefix to which a two-digit page number is added. This "page"
  // is a name in the working folder and does not touch the scanner's own page file in dev.
  ut::Result r = s.run("-f -c -a 4980x4+0+0 page");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "Done and check ADF unit\n");
  EXPECT_EQ(r.out, "");
  for (const char *n : {"page01", "page02", "page03"}) {
    std::string f = ut::slurp(s.dir + "/" + n);
    // This has to stop the test on failure: with a file shorter than the page, the subtraction in
    // the next line would wrap around and substr would throw.
    ASSERT_GT(f.size(), page.size()) << n;
    EXPECT_EQ(f.substr(f.size() - page.size()), page) << n;
  }
  EXPECT_FALSE(ut::exists(s.dir + "/page04"));
  std::string log = s.log();
  EXPECT_NE(log.find("SELECT_ADF 1\n"), std::string::npos);
  // Each of the two lines is 18 characters long, hence 36. The run has to end with a request for
  // another sheet, which finds the feeder empty, and then position 0.
  EXPECT_EQ(log.substr(log.size() - 36), "MEDIUM_POSITION 1\nMEDIUM_POSITION 0\n");

  // Without -c: one prompt and one character read per page.
  Scanner p("prompt");
  p.file("page", page);
  p.file("sheets", "2");
  // Two characters of input answer two prompts, so the prompt also follows the last sheet, before
  // the feeder is found empty.
  r = p.run("-f -a 4980x4+0+0 pg", "xy");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Press any key to scan next page:Press any key to scan next page:");
  EXPECT_TRUE(ut::exists(p.dir + "/pg02"));

  // A hundredth sheet is refused.
  Scanner big("hundred");
  big.file("page", page_bytes(1, 1));
  big.file("sheets", "100");
  r = big.run("-f -c -a 8x1+0+0 pg");
  // The 99 pages written before the refusal stay on disk; the limit ends the run but does not undo
  // it.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Too many pages\n");
  EXPECT_TRUE(ut::exists(big.dir + "/pg99"));
  EXPECT_FALSE(ut::exists(big.dir + "/pg100"));
}

TEST(Glimmet, ReadsAndFailures) {
  // Short reads and a page larger than the buffer still give the page.
  Scanner s("reads");
  std::string page = page_bytes(623, 40);
  s.file("page", page);
  // The page has 623 * 40 = 24920 bytes, so at most 1000 per read means at least 25 reads to join
  // up.
  s.file("maxread", "1000");
  ut::Result r = s.run("-m 4096 -a 4980x40+0+0 out.xwd");
  ASSERT_EQ(r.status, 0) << r.err;
  std::string f = ut::slurp(s.dir + "/out.xwd");
  EXPECT_EQ(f.substr(f.size() - page.size()), page);
  EXPECT_EQ(f.size(), be32(f, 0) + 24 + page.size());

  ut::spit(s.dir + "/out.xwd", "earlier");
  // A line in fail names the call to fail and the errno to give: 5 is EIO and 22 is EINVAL, whose
  // texts appear in the messages. Writing the file again replaces the line, so one call fails per
  // run.
  s.file("fail", "read 5\n");
  r = s.run("out.xwd");
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "is60 read error: Input/output error\n");
  EXPECT_EQ(ut::slurp(s.dir + "/out.xwd"), "earlier");

  s.file("fail", "set 22\n");
  // The window cases need an option such as -d, because a plain run sends no window and would not
  // reach the failing call.
  r = s.run("-d 300 out.xwd");
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "ioctl SCN_SET_WINDOW: Invalid argument\n");
  EXPECT_EQ(ut::slurp(s.dir + "/out.xwd"), "earlier");

  s.file("fail", "get 5\n");
  r = s.run("-d 300 out.xwd");
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "ioctl SCN_GET_WINDOW: Input/output error\n");

  s.file("fail", "adf 5\n");
  r = s.run("out.xwd");
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "ioctl SCN_SELECT_ADF: Input/output error\n");
  // Nothing but the earlier file in the folder: no temporaries left.
  EXPECT_EQ(ut::run("cd " + s.dir + " && ls").out, "dev\nout.xwd\n");
}

TEST(Glimmet, StopSignalsCleanUpAsTheInterruptDoes) {
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(sig));
    Scanner s("stopsig");
    // This file makes the simulated read wait, which holds the program in mid-scan until the
    // signal comes.
    s.file("wait_read", "");
    ut::spit(s.dir + "/out.xwd", "earlier");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // An ignored signal stays ignored across exec, so a test started under nohup would pass that
      // on for SIGHUP. The default action is restored first.
      signal(sig, SIG_DFL);
      if (chdir(s.dir.c_str()) != 0) _exit(99);
      // Started directly and not through a shell, so that pid is the program itself and kill
      // reaches it. The statuses 98 and 99 mark a failed start, and _exit keeps the child from
      // running the test program's exit handlers.
      execl(kSim.c_str(), "glimmet_sim", s.dev.c_str(), "out.xwd", (char *)nullptr);
      _exit(98);
    }
    // Wait until the device is selected, then stop the waiting read.
    for (int i = 0; i < 200 && s.log().find("SELECT_ADF") == std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The loop above waits up to 200 * 20 ms = 4 s for the selection to show in the log. This
    // pause then gives the program time to get from there into the read.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(pid, sig);
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    // The program must catch the signal and exit by itself: death by the signal would skip the
    // final MEDIUM_POSITION 0 and the removal of its temporary file.
    ASSERT_TRUE(WIFEXITED(st)) << "ended by signal " << WTERMSIG(st);
    EXPECT_EQ(WEXITSTATUS(st), 1);
    EXPECT_EQ(s.log(), "SELECT_ADF 0\nMEDIUM_POSITION 0\n");
    EXPECT_EQ(ut::slurp(s.dir + "/out.xwd"), "earlier");
    // ls -A also lists names that begin with a dot, so a hidden temporary would show.
    EXPECT_EQ(ut::run("cd " + s.dir + " && ls -A").out, "dev\nout.xwd\n");
  }
}

// A scanner folder with a small page, and the image it gives as a new
// file: the header and map that the header's first word sizes, then the
// page unchanged.
struct SmallPage {
  // Members are initialised in the order written, so the folder and the page exist before the
  // constructor's body uses them. The body uses EXPECT because the ASSERT macros return from the
  // function and do not compile in a constructor.
  Scanner s{"targets"};
  std::string page = page_bytes(8, 4), image;
  const std::string args = "-a 64x4+0+0 ";
  SmallPage() {
    s.file("page", page);
    ut::Result r = s.run(args + "new.xwd");
    EXPECT_EQ(r.status, 0) << r.err;
    image = ut::slurp(s.dir + "/new.xwd");
    // For this page the sum is 142 + 24 + 32 = 198 bytes. The image does not depend on the output
    // name, so later tests compare their targets with it byte for byte.
    EXPECT_EQ(image.size(), be32(image, 0) + 2 * 12 + page.size());
    EXPECT_EQ(image.substr(image.size() - page.size()), page);
  }
  ut::Result to(const std::string &name) const { return s.run(args + name); }
  std::string files(const std::string &sub = "") const { return ut::run("cd " + s.dir + "/" + sub + " && ls -A").out; }
};

TEST(Glimmet, PipesAndStandardOutputAreWrittenInPlace) {
  SmallPage p;
  // A named pipe stays a pipe and its reader gets the image.
  ASSERT_EQ(mkfifo((p.s.dir + "/fifo").c_str(), 0644), 0);
  // Opening a pipe for writing waits for a reader, so cat starts first in the background, with a
  // time limit in case nobody writes. The program's status is saved before wait, which would
  // overwrite it, and wait makes sure that got is complete.
  ut::Result r = ut::run("cd " + p.s.dir + " && { timeout 20 cat fifo > got & } && " + kSim + " " + p.s.dev + " " +
                         p.args + "fifo; st=$?; wait; exit $st");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ut::slurp(p.s.dir + "/got"), p.image);
  struct stat st;
  // lstat looks at the name itself, so a regular file put in the pipe's place would be noticed.
  ASSERT_EQ(lstat((p.s.dir + "/fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));

  // Standard output, named as /dev/stdout and /dev/fd/1 name it but by
  // links of the test's own, so that a program that replaced the name
  // could only replace the link: a pipe, and a file the caller appends to
  // (a rename would lose the caller's line).
  ASSERT_EQ(symlink("/proc/self/fd/1", (p.s.dir + "/stdout").c_str()), 0);
  ASSERT_EQ(symlink("/proc/self/fd", (p.s.dir + "/fd").c_str()), 0);
  for (const char *name : {"stdout", "fd/1"}) {
    SCOPED_TRACE(name);
    r = ut::run("cd " + p.s.dir + " && " + kSim + " " + p.s.dev + " " + p.args + name + " | cat");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, p.image);
    // The caller's line is written afresh for each name, and the image must follow it. Truncating
    // the file would lose that line just as a rename would.
    r = ut::run("cd " + p.s.dir + " && echo caller >appended && " + kSim + " " + p.s.dev + " " + p.args + name +
                " >>appended");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ut::slurp(p.s.dir + "/appended"), "caller\n" + p.image);
  }
  char text[64];
  ssize_t n = readlink((p.s.dir + "/stdout").c_str(), text, sizeof text);
  // readlink adds no zero byte, so the length it returned bounds the string; a failure, -1,
  // becomes an empty string and does not match.
  EXPECT_EQ(std::string(text, size_t(n > 0 ? n : 0)), "/proc/self/fd/1");
  EXPECT_EQ(p.files(), "appended\ndev\nfd\nfifo\ngot\nnew.xwd\nstdout\n");
}

TEST(Glimmet, SymbolicLinksLeadToTheirTargets) {
  SmallPage p;
  std::string d = p.s.dir;
  ut::run("mkdir " + d + "/sub");
  ut::spit(d + "/sub/target", "earlier");
  // The target is relative and counts from the folder that holds the link. The link named chain
  // adds a second hop, and dangling uses an absolute path.
  ASSERT_EQ(symlink("sub/target", (d + "/link").c_str()), 0);
  ASSERT_EQ(symlink("link", (d + "/chain").c_str()), 0);
  ASSERT_EQ(symlink((d + "/sub/missing").c_str(), (d + "/dangling").c_str()), 0);
  for (const char *name : {"link", "chain"}) {
    SCOPED_TRACE(name);
    // Reset for each name, or the image left by the first link would let the second one pass
    // without writing.
    ut::spit(d + "/sub/target", "earlier");
    ut::Result r = p.to(name);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ut::slurp(d + "/sub/target"), p.image);
  }
  // A link to a missing file creates the file where the link points.
  ut::Result r = p.to("dangling");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ut::slurp(d + "/sub/missing"), p.image);
  char text[256];
  ssize_t n = readlink((d + "/link").c_str(), text, sizeof text);
  EXPECT_EQ(std::string(text, size_t(n > 0 ? n : 0)), "sub/target");
  n = readlink((d + "/chain").c_str(), text, sizeof text);
  EXPECT_EQ(std::string(text, size_t(n > 0 ? n : 0)), "link");
  n = readlink((d + "/dangling").c_str(), text, sizeof text);
  EXPECT_EQ(std::string(text, size_t(n > 0 ? n : 0)), d + "/sub/missing");
  EXPECT_EQ(p.files(), "chain\ndangling\ndev\nlink\nnew.xwd\nsub\n");
  // A temporary file left beside the target would show in this listing.
  EXPECT_EQ(p.files("sub"), "missing\ntarget\n");
}

TEST(Glimmet, RegularFilesKeepModeOwnerAndLinks) {
  SmallPage p;
  std::string d = p.s.dir;
  // A 0600 file keeps its mode, and its owner (another user's when the
  // test may give the file one).
  std::string priv = d + "/private.xwd";
  ut::spit(priv, "earlier");
  ASSERT_EQ(chmod(priv.c_str(), 0600), 0);
  // Only root may give a file away, so as root the file gets a foreign id, which a newly created
  // replacement would not have by itself. For other users the chown changes nothing.
  uid_t uid = geteuid() == 0 ? 1234 : geteuid();
  gid_t gid = geteuid() == 0 ? 1234 : getegid();
  ASSERT_EQ(chown(priv.c_str(), uid, gid), 0);
  ut::Result r = p.to("private.xwd");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ut::slurp(priv), p.image);
  struct stat st;
  ASSERT_EQ(stat(priv.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(st.st_uid, uid);
  EXPECT_EQ(st.st_gid, gid);

  // Both names of a hard-linked file see the new image.
  ut::spit(d + "/one", "earlier");
  ASSERT_EQ(link((d + "/one").c_str(), (d + "/two").c_str()), 0);
  r = p.to("one");
  EXPECT_EQ(r.status, 0) << r.err;
  // Had a new file been renamed over the first name, the second would still hold the earlier text
  // and the link count below would be 1.
  EXPECT_EQ(ut::slurp(d + "/two"), p.image);
  ASSERT_EQ(stat((d + "/one").c_str(), &st), 0);
  EXPECT_EQ(st.st_nlink, 2u);

  // A writable file in a folder that takes no new names.
  ut::run("mkdir " + d + "/ro");
  ut::spit(d + "/ro/f.xwd", "earlier");
  // Without write permission on the folder, a temporary file can be neither created nor renamed
  // there, so the image has to go into the existing file.
  ASSERT_EQ(chmod((d + "/ro").c_str(), 0555), 0);
  r = p.to("ro/f.xwd");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ut::slurp(d + "/ro/f.xwd"), p.image);
  // Write permission comes back so that the folder's entries can be removed later.
  chmod((d + "/ro").c_str(), 0755);

  // A file the user may not write is refused and left as it was.
  if (geteuid() != 0) {
    ut::spit(d + "/locked.xwd", "earlier");
    ASSERT_EQ(chmod((d + "/locked.xwd").c_str(), 0444), 0);
    r = p.to("locked.xwd");
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "locked.xwd: open: Permission denied\n");
    EXPECT_EQ(ut::slurp(d + "/locked.xwd"), "earlier");
  }
  EXPECT_EQ(p.files(),
            std::string("dev\n") + (geteuid() != 0 ? "locked.xwd\n" : "") + "new.xwd\none\nprivate.xwd\nro\ntwo\n");
}

}  // namespace
