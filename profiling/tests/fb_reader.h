// A test-only reader of feedback files, written from the format's rules
// alone, and the checks every well-formed file passes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace fbtest {

inline uint32_t be(const std::string &b, size_t at) {
  // The uint8_t casts stop a byte of 0x80 or more from being sign-extended over the other bytes.
  // The caller must make sure that four bytes exist at this offset.
  return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
         uint32_t(uint8_t(b[at + 3]));
}

struct Call {
  uint32_t caller, line, count;
};
struct Entry {
  // The words after the tag in file order, so w[0] is the index into File::names that proc_name
  // takes.
  uint32_t w[13];
  std::vector<Call> calls;
  std::vector<std::pair<uint32_t, uint32_t>> blocks;  // line offset, count
};
struct File {
  uint32_t h[24];
  std::string time;  // the 28 bytes at offset 68
  std::vector<std::string> args, names;  // names as "file\0name"
  std::vector<Entry> entries;
};

// Parses and checks the framing; a fault is a test failure.
inline File parse(const std::string &b) {
  // Zeroed, so that a file too short for its header comes back with zero counts and empty lists.
  File f{};
  EXPECT_GE(b.size(), 96u);
  if (b.size() < 96) return f;
  for (int k = 0; k < 24; ++k) f.h[k] = be(b, size_t(k) * 4);
  f.time = b.substr(68, 28);
  size_t at = 96;
  // Reads one padded string at the cursor and moves past it; on a length that overruns the file it
  // leaves the cursor alone and returns false, which ends the parse.
  auto str = [&](std::vector<std::string> &to) {
    EXPECT_LE(at + 4, b.size());
    if (at + 4 > b.size()) return false;
    uint32_t l = be(b, at);
    // Never 0: a length of 5 takes 3 NULs, and a length of 8 takes 4.
    size_t pad = 4 - l % 4;
    EXPECT_LE(at + 4 + l + pad, b.size());
    if (at + 4 + l + pad > b.size()) return false;
    to.push_back(b.substr(at + 4, l));
    EXPECT_EQ(b.substr(at + 4 + l, pad), std::string(pad, '\0')) << "padding of " << to.back();
    at += 4 + l + pad;
    return true;
  };
  // Word 7 is the argument count at offset 28 and word 2 the name count at offset 8.
  for (uint32_t k = 0; k < f.h[7]; ++k)
    if (!str(f.args)) return f;
  for (uint32_t k = 0; k < f.h[2]; ++k)
    if (!str(f.names)) return f;
  while (at + 4 <= b.size()) {
    uint32_t tag = be(b, at);
    at += 4;
    size_t n = tag == 0x636f7270 ? 13 : tag == 0x6c6c6163 ? 3 : tag == 0x6c6d5e2c ? 2 : 0;
    EXPECT_NE(n, 0u) << std::hex << tag;
    EXPECT_LE(at + 4 * n, b.size());
    // An unknown tag gives no length to skip by, so parsing can't go on past it.
    if (!n || at + 4 * n > b.size()) return f;
    uint32_t w[13];
    for (size_t k = 0; k < n; ++k) w[k] = be(b, at + 4 * k);
    at += 4 * n;
    if (n == 13) {
      f.entries.push_back({});
      std::copy(w, w + 13, f.entries.back().w);
    } else if (f.entries.empty()) {
      ADD_FAILURE() << "call or block entry before any procedure entry";
    } else if (n == 3) {
      // Calls and blocks carry no procedure index of their own; they belong to the latest
      // procedure entry before them.
      f.entries.back().calls.push_back({w[0], w[1], w[2]});
    } else {
      f.entries.back().blocks.push_back({w[0], w[1]});
    }
  }
  // Fails when one to three stray bytes follow the last entry, too few for another tag.
  EXPECT_EQ(at, b.size());
  return f;
}

inline std::string proc_name(const File &f, uint32_t index) {
  if (index >= f.names.size()) return "<bad index>";
  const std::string &s = f.names[index];
  // Drops the file part and its NUL. Without a NUL, npos + 1 wraps to 0 and the whole string is
  // returned.
  return s.substr(s.find('\0') + 1);
}

}  // namespace fbtest
