// A bounds-checked window on a file image.  Readers ask for sub-ranges,
// arrays and strings through it; each request fails unless it lies wholly
// inside the window, so a hostile offset or count can never reach memory
// outside the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/endian.h"

namespace plat {

class View {
 public:
  View() = default;
  View(const void *data, size_t size) : data_(static_cast<const unsigned char *>(data)), size_(size) {}

  const unsigned char *data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // True when [off, off+len) lies inside the view, without overflow.
  bool contains(uint64_t off, uint64_t len) const { return off <= size_ && len <= size_ - off; }

  // True when n elements of elem bytes each fit at off.
  bool contains_array(uint64_t off, uint64_t n, uint64_t elem) const {
    if (off > size_) return false;
    return elem == 0 || n <= (size_ - off) / elem;
  }

  std::optional<View> sub(uint64_t off, uint64_t len) const {
    if (!contains(off, len)) return std::nullopt;
    return View(data_ + off, size_t(len));
  }

  // A NUL-terminated string starting at off that ends inside the view.
  std::optional<std::string_view> cstr(uint64_t off) const {
    if (off >= size_) return std::nullopt;
    const void *end = std::memchr(data_ + off, 0, size_ - size_t(off));
    if (!end) return std::nullopt;
    return std::string_view(reinterpret_cast<const char *>(data_ + off),
                            size_t(static_cast<const unsigned char *>(end) - (data_ + off)));
  }

  std::optional<uint8_t> u8(uint64_t off) const {
    if (!contains(off, 1)) return std::nullopt;
    return data_[off];
  }
  std::optional<uint16_t> u16(uint64_t off, int order) const {
    if (!contains(off, 2)) return std::nullopt;
    return rd16(order, data_ + off);
  }
  std::optional<uint32_t> u32(uint64_t off, int order) const {
    if (!contains(off, 4)) return std::nullopt;
    return rd32(order, data_ + off);
  }

 private:
  const unsigned char *data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace plat
