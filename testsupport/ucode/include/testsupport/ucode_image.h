// Test-only builder of binary ucode byte images.  A test states each word of
// a record itself, worked out from the record layout, so the images it makes
// never come from the library under test.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace ucode_test {

class Image {
 public:
  // One big-endian word.
  Image &w(uint32_t v) {
    bytes_.push_back(uint8_t(v >> 24));
    bytes_.push_back(uint8_t(v >> 16));
    bytes_.push_back(uint8_t(v >> 8));
    bytes_.push_back(uint8_t(v));
    return *this;
  }
  // Word 0: opcode, data type, memory type, lexical level.
  Image &w0(unsigned opc, unsigned dtype, unsigned mtype, unsigned lexlev) {
    return w((uint32_t(opc) << 24) | (uint32_t(dtype & 0xff) << 16) | (uint32_t(mtype & 0xff) << 8) |
             (lexlev & 0xff));
  }
  // The count word (words needed for the text) and the text, four
  // characters to a word, the last word padded with zero bytes.
  Image &chars(std::string_view text) {
    uint32_t n = uint32_t((text.size() + 3) / 4);
    w(n);
    for (uint32_t k = 0; k < n * 4; k++) bytes_.push_back(k < text.size() ? uint8_t(text[k]) : 0);
    return *this;
  }
  // Raw bytes (to cut or corrupt an image).
  Image &raw(std::initializer_list<uint8_t> b) {
    bytes_.insert(bytes_.end(), b);
    return *this;
  }
  Image &append(const Image &o) {
    bytes_.insert(bytes_.end(), o.bytes_.begin(), o.bytes_.end());
    return *this;
  }
  Image truncated(size_t n) const {
    Image c;
    c.bytes_.assign(bytes_.begin(), bytes_.begin() + (n < bytes_.size() ? n : bytes_.size()));
    return c;
  }

  const std::vector<uint8_t> &bytes() const { return bytes_; }
  size_t size() const { return bytes_.size(); }

  bool write_file(const std::string &path) const {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes_.data(), 1, bytes_.size(), f) == bytes_.size();
    return std::fclose(f) == 0 && ok;
  }

 private:
  std::vector<uint8_t> bytes_;
};

inline std::vector<uint8_t> read_file(const std::string &path) {
  std::vector<uint8_t> v;
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) return v;
  unsigned char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) v.insert(v.end(), buf, buf + n);
  std::fclose(f);
  return v;
}

}  // namespace ucode_test
