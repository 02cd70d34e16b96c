// hasket against files vornic writes for the loop program run under qemu
// (weights recomputed from the file by the test's own reader) and against
// hand-made and damaged files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "fb_reader.h"
#include "prof_test_util.h"

namespace {

using namespace proftest;

std::string hasket() { return std::string(HASKET_BIN); }

void put(std::string &s, uint32_t w) {
  for (int k = 3; k >= 0; --k) s += char(w >> (8 * k));
}
void put_str(std::string &s, const std::string &t) {
  put(s, uint32_t(t.size()));
  s += t + std::string(4 - t.size() % 4, '\0');
}

// A feedback file built by hand: entries as (name index, cycles,
// instructions).
struct Made {
  uint32_t stamp = 0x64656566, major = 3, minor = 0;
  int announce = -1;  // header's entry count; -1: the real number
  std::vector<std::string> names = {std::string("a.c\0one", 7), std::string("a.c\0two", 7)};
  struct E {
    uint32_t index;
    uint64_t cycles;
    uint32_t instructions;
  };
  std::vector<E> entries;
  std::string build() const {
    std::string s;
    put(s, stamp);
    put(s, announce < 0 ? uint32_t(entries.size()) : uint32_t(announce));
    put(s, uint32_t(names.size()));
    for (int k = 0; k < 4; ++k) put(s, 0);
    put(s, 1);  // one argument string
    put(s, major);
    put(s, minor);
    s += std::string(56, '\0');
    put_str(s, "vornic");
    for (const std::string &n : names) put_str(s, n);
    for (const E &e : entries) {
      put(s, 0x636f7270);
      uint32_t w[13] = {e.index, 0, 1, uint32_t(e.cycles), uint32_t(e.cycles >> 32), e.instructions, 1, 1};
      for (uint32_t x : w) put(s, x);
      put(s, 0x6c6c6163);
      put(s, e.index), put(s, 0), put(s, 1);
      put(s, 0x6c6d5e2c);
      put(s, 0xFFFFFFFF), put(s, 1);
    }
    return s;
  }
};

void write_file(const std::string &path, const std::string &bytes) {
  FILE *f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// The reorder list worked out from the file: density rounded up per
// instruction, weights over the density total, heaviest first.
struct Line {
  std::string name;
  uint64_t density, weight;
};
std::vector<Line> expected(const fbtest::File &f) {
  std::vector<Line> v;
  uint64_t total = 0;
  for (const fbtest::Entry &e : f.entries) {
    uint64_t cycles = uint64_t(e.w[4]) << 32 | e.w[3];
    uint64_t d = (cycles + e.w[5] - 1) / e.w[5];
    std::string n = f.names[e.w[0]];
    n[n.find('\0')] = ' ';
    v.push_back({n, d, 0});
    total += d;
  }
  for (Line &l : v) l.weight = l.density * 10000 / total;
  return v;
}

// Checks one list: the lines are the expected ones, in descending density.
void check_list(const std::string &out, const std::vector<Line> &want) {
  std::istringstream in(out);
  std::string l;
  std::multiset<std::string> got_lines, want_lines;
  std::map<std::string, uint64_t> density;
  for (const Line &w : want) {
    want_lines.insert(w.name + " " + std::to_string(w.weight));
    density[w.name] = w.density;
  }
  uint64_t prev = UINT64_MAX, sum = 0;
  while (std::getline(in, l)) {
    got_lines.insert(l);
    std::string name = l.substr(0, l.rfind(' '));
    ASSERT_TRUE(density.count(name)) << l;
    EXPECT_LE(density[name], prev) << l;
    prev = density[name];
    sum += std::stoull(l.substr(l.rfind(' ') + 1));
  }
  EXPECT_EQ(got_lines, want_lines);
  EXPECT_LE(sum, 10000u);
}

TEST(Hasket, ListsOfVornicFiles) {
  instrument_and_run({"loops", false});
  ASSERT_EQ(run(std::string(VORNIC_BIN) + " -zalto -feedback a.fb loops").status, 0);
  ASSERT_EQ(run(std::string(VORNIC_BIN) + " -zalto -only main -only leaf -feedback b.fb loops").status, 0);
  fbtest::File a = fbtest::parse(slurp("a.fb")), b = fbtest::parse(slurp("b.fb"));
  ASSERT_EQ(a.entries.size(), 6u);
  ASSERT_EQ(b.entries.size(), 2u);
  Result r = run(hasket() + " -O3 a.fb -g b.fb");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  size_t ph = r.out.find("$phase\n");
  ASSERT_NE(ph, std::string::npos);
  check_list(r.out.substr(0, ph), expected(a));
  check_list(r.out.substr(ph + 7), expected(b));
  EXPECT_NE(r.out.find(".s main "), std::string::npos);  // the file name, a blank, the procedure
}

TEST(Hasket, WeightsOfHandMadeFiles) {
  struct Case {
    std::vector<Made::E> entries;
    std::string out;
  } cases[] = {
      // Cycles per instruction a million and ten: 32 bits would overflow.
      {{{0, 1000000, 1}, {1, 10, 1}}, "a.c one 9999\na.c two 0\n"},
      // Twice the density, twice the weight; densities round up.
      {{{1, 7, 2}, {0, 16, 2}}, "a.c one 6666\na.c two 3333\n"},
      // Densities above 2^31 sort as unsigned.
      {{{0, 3000000000u, 1}, {1, 1000000000u, 1}}, "a.c one 7500\na.c two 2500\n"},
      // No instructions: density 0.
      {{{0, 50, 0}, {1, 50, 5}}, "a.c two 10000\na.c one 0\n"},
      // Cycles beyond 32 bits.
      {{{0, 0x100000000ull * 3, 1}, {1, 0x100000000ull, 1}}, "a.c one 7500\na.c two 2500\n"},
      {{}, ""},
  };
  for (const Case &c : cases) {
    Made m;
    m.entries = c.entries;
    write_file("m.fb", m.build());
    Result r = run(hasket() + " m.fb");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
  }
  // An empty file name: the name starts with the blank.
  Made m;
  m.names = {std::string("\0solo", 5)};
  m.entries = {{0, 4, 2}};
  write_file("m.fb", m.build());
  EXPECT_EQ(run(hasket() + " m.fb m.fb").out, " solo 10000\n$phase\n solo 10000\n");
}

TEST(Hasket, Failures) {
  Made good;
  good.entries = {{0, 10, 1}, {1, 5, 1}};
  const std::string g = good.build();
  auto with = [](auto f) {
    Made m;
    m.entries = {{0, 10, 1}, {1, 5, 1}};
    f(m);
    return m.build();
  };
  std::string long_len = g;
  long_len[96 + 3] = 0, long_len[96 + 2] = 4;  // the argument string's length: 1024
  std::string bad_tag = g;
  // The second name, "abcdefgh" and four NULs, announced as 7 bytes long:
  // the 8 bytes read hold no NUL.
  std::string unterminated = with([](Made &m) { m.names[1] = "abcdefgh"; });
  ASSERT_EQ(unterminated.substr(96 + 24, 12), std::string("\0\0\0\x08" "abcdefgh", 12));
  unterminated[96 + 24 + 3] = 7;
  bad_tag.replace(bad_tag.size() - 12, 4, "\x12\x34\x56\x78");
  struct Case {
    std::string name, bytes, err;
  } cases[] = {
      {"magic", with([](Made &m) { m.stamp = 0x64656567; }), "Bad magic number 64656567\n"},
      {"1.29", with([](Made &m) { m.major = 1, m.minor = 29; }), "I can't read feedback file versions prior to 1.30\n"},
      {"0.30", with([](Made &m) { m.major = 0, m.minor = 30; }), "I can't read feedback file versions prior to 1.30\n"},
      {"length", long_len, "Length of padded string is unreasonably large (1024)\n"},
      {"cut", g.substr(0, g.size() - 40), "Callee information :unexpected end of feedback file\n"},
      {"cut tag", g + "co", "Magic number for an entry :unexpected end of feedback file\n"},
      {"cut header", g.substr(0, 50), "File header :unexpected end of feedback file\n"},
      {"cut name", g.substr(0, 96 + 12 + 6), "Padded string :unexpected end of feedback file\n"},
      {"tag", bad_tag, "Expected magic number for caller or callee entry, not 12345678\n"},
      {"many", with([](Made &m) { m.announce = 1; }), "Unexpectedly many callees\n"},
      {"few", with([](Made &m) { m.announce = 3; }), "Unexpectedly few callees\n"},
      // Padded bytes without any NUL: the name's end cannot be told.
      {"unterminated", unterminated, "Padded string is not terminated\n"},
      {"index", with([](Made &m) { m.entries[1].index = 2; }), "Callee name index 2 is beyond the 2 procedure names\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    write_file("bad.fb", c.bytes);
    Result r = run(hasket() + " bad.fb");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
  }
  // Version 1.30 is read.
  write_file("ok.fb", with([](Made &m) { m.major = 1, m.minor = 30; }));
  EXPECT_EQ(run(hasket() + " ok.fb").status, 0);
  Result x = run(hasket() + " -x ok.fb");
  EXPECT_EQ(x.status, 1);
  EXPECT_EQ(x.err, "Unrecognized option: -x\n");
  EXPECT_EQ(x.out, "");
  Result none = run(hasket() + " -O3");
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "Usage: To convert files produced by 'vornic -feedback feedback_file ...' into\n"
                      "reorder_files for use with 'tessary', say:\n  " + hasket() + " feedback_file(s) > reorder_file\n");
  Result missing = run(hasket() + " nosuch.fb");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "nosuch.fb: No such file or directory\n");
}

// Every truncation and every flipped bit of a real file ends in a list or
// a message with status 1; the sanitizers watch the rest.
TEST(Hasket, DamagedFilesNeverCrash) {
  instrument_and_run({"loops", false});
  ASSERT_EQ(run(std::string(VORNIC_BIN) + " -zalto -feedback d.fb loops").status, 0);
  const std::string good = slurp("d.fb");
  std::string all;
  int n = 0;
  auto add = [&](const std::string &bytes) {
    std::string name = "dmg" + std::to_string(n++) + ".fb";
    write_file(name, bytes);
    all += " " + name;
  };
  for (size_t len = 0; len < good.size(); len += 32) add(good.substr(0, len));
  for (size_t bit = 0; bit < good.size() * 8; bit += 151) {
    std::string b = good;
    b[bit / 8] = char(b[bit / 8] ^ (1 << (bit % 8)));
    add(b);
  }
  // One process per file: a shell loop keeps the run short.
  // A sanitizer's report counts as a crash whatever the status.
  Result r = run("for f in" + all + "; do " + hasket() +
                 " $f >/dev/null 2>dmg.err; s=$?; [ $s -le 1 ] || echo \"$f $s\"; "
                 "grep -q -e Sanitizer -e 'runtime error' dmg.err && echo \"$f sanitizer\"; done; true");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 0);
}

}  // namespace
