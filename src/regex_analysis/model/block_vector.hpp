// A growing array held in fixed blocks: appending never moves what is held
// and leaves at most one block of unused room, where a doubling vector can
// leave as much as it holds. The first block grows by doubling up to the
// block size, so that a small array stays small.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace regex_analysis::model {

template <class T, std::size_t BlockBytes = std::size_t{1} << 20>
class BlockVector {
 public:
  static constexpr std::size_t kPerBlock = std::max<std::size_t>(1, BlockBytes / sizeof(T));

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const T& operator[](std::size_t i) const { return blocks_[i / kPerBlock][i % kPerBlock]; }
  T& operator[](std::size_t i) { return blocks_[i / kPerBlock][i % kPerBlock]; }

  void push_back(const T& v) {
    room(1);
    blocks_.back().push_back(v);
    ++size_;
  }
  template <class... Args>
  T& emplace_back(Args&&... args) {
    room(1);
    T& v = blocks_.back().emplace_back(std::forward<Args>(args)...);
    ++size_;
    return v;
  }
  // Appends `n` values from `p`.
  void append(const T* p, std::size_t n) {
    while (n > 0) {
      const std::size_t take = std::min(n, room(n));
      blocks_.back().insert(blocks_.back().end(), p, p + take);
      size_ += take;
      p += take;
      n -= take;
    }
  }
  // Keeps the first `n` values (n <= size()).
  void truncate(std::size_t n) {
    while (size_ > n) {
      auto& last = blocks_.back();
      const std::size_t drop = std::min(size_ - n, last.size());
      last.resize(last.size() - drop);
      size_ -= drop;
      if (last.empty() && blocks_.size() > 1) blocks_.pop_back();
    }
  }
  // Room for the first `n` values taken at once.
  void reserve(std::size_t n) {
    if (blocks_.empty()) blocks_.emplace_back();
    if (blocks_.size() == 1) blocks_[0].reserve(std::min(n, kPerBlock));
  }
  // Bytes the blocks hold, used or not.
  std::size_t capacity_bytes() const {
    std::size_t n = blocks_.capacity() * sizeof(blocks_[0]);
    for (const auto& b : blocks_) n += b.capacity() * sizeof(T);
    return n;
  }

 private:
  // Makes the last block able to take at least one more value and answers
  // how many of `want` it takes without growing again.
  std::size_t room(std::size_t want) {
    if (blocks_.empty() || blocks_.back().size() == kPerBlock) {
      blocks_.emplace_back();
      // Later blocks are taken whole at once; the first grows as needed.
      if (blocks_.size() > 1) blocks_.back().reserve(kPerBlock);
    }
    auto& last = blocks_.back();
    const std::size_t free = kPerBlock - last.size();
    if (last.capacity() - last.size() < std::min(want, free))
      last.reserve(std::min(kPerBlock, std::max(last.capacity() * 2, last.size() + std::min(want, free))));
    return free;
  }

  std::vector<std::vector<T>> blocks_;
  std::size_t size_ = 0;
};

}  // namespace regex_analysis::model
