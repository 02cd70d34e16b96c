// A growing array of records kept in large fixed chunks: growing never
// moves or copies what is there (references stay good), and records made one
// after the other lie side by side, so the walks over all of them (symbol
// chains, block lists) run through memory in order.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

template <typename T, std::size_t kPerChunk = 1024>
class ChunkedArray {
  static_assert(std::is_trivially_destructible_v<T>, "records are dropped without being destroyed");
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

 public:
  ChunkedArray() = default;
  explicit ChunkedArray(std::size_t n) {
    while (size_ < n) emplace_back();
  }
  ChunkedArray(const ChunkedArray &) = delete;
  ChunkedArray &operator=(const ChunkedArray &) = delete;

  T &operator[](std::size_t i) { return *slot(i); }
  const T &operator[](std::size_t i) const { return *slot(i); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // A new record, value-initialised, at the end.
  T &emplace_back() {
    // Chunks are raw room, filled only as records are made.
    if (size_ == chunks_.size() * kPerChunk) chunks_.emplace_back(new std::byte[kPerChunk * sizeof(T)]);
    T *p = ::new (static_cast<void *>(raw(size_))) T();
    ++size_;
    return *p;
  }
  void clear() {
    chunks_.clear();
    size_ = 0;
  }

 private:
  std::byte *raw(std::size_t i) const { return chunks_[i / kPerChunk].get() + i % kPerChunk * sizeof(T); }
  T *slot(std::size_t i) const { return std::launder(reinterpret_cast<T *>(raw(i))); }

  std::vector<std::unique_ptr<std::byte[]>> chunks_;
  std::size_t size_ = 0;
};
