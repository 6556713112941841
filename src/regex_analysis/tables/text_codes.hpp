// The distinct texts of a column numbered in order of first appearance, in
// an open-addressed table of hashes and codes beside the texts by code:
// one probe of a flat array for most look-ups, and a text's hash can be
// handed on with it so that a second table does not hash it again.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace regex_analysis::tables {

class TextCodes {
 public:
  static std::uint64_t hash(std::string_view text) { return std::hash<std::string_view>{}(text); }

  // The code of `text` (whose hash is `h`), numbered next when it is new;
  // none when it is new and `limit` texts are numbered already.
  std::optional<std::uint32_t> code(std::string_view text, std::uint64_t h, std::size_t limit) {
    if ((texts_.size() + 1) * 4 > slots_.size() * 3) grow();
    const std::uint64_t tag = h >> 32;
    for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
      const std::uint64_t slot = slots_[i];
      if (slot == 0) {
        if (texts_.size() >= limit) return std::nullopt;
        const auto c = static_cast<std::uint32_t>(texts_.size());
        texts_.emplace_back(text);
        hashes_.push_back(h);
        slots_[i] = (tag << 32) | (std::uint64_t{c} + 1);
        return c;
      }
      const auto c = static_cast<std::uint32_t>((slot & 0xffffffffu) - 1);
      if ((slot >> 32) == tag && texts_[c] == text) return c;
    }
  }

  std::size_t size() const { return texts_.size(); }
  const std::vector<std::string>& texts() const { return texts_; }
  std::uint64_t hash_of(std::uint32_t c) const { return hashes_[c]; }
  std::vector<std::string> take_texts() {
    std::vector<std::string> out = std::move(texts_);
    *this = TextCodes();
    return out;
  }

 private:
  void grow() {
    const std::size_t n = slots_.empty() ? 64 : slots_.size() * 2;
    slots_.assign(n, 0);
    mask_ = n - 1;
    for (std::uint32_t c = 0; c < texts_.size(); ++c) {
      std::size_t i = hashes_[c] & mask_;
      while (slots_[i] != 0) i = (i + 1) & mask_;
      slots_[i] = ((hashes_[c] >> 32) << 32) | (std::uint64_t{c} + 1);
    }
  }

  std::vector<std::string> texts_;  // by code
  std::vector<std::uint64_t> hashes_;  // by code
  std::vector<std::uint64_t> slots_;  // the hash's top half and code + 1; 0 is free
  std::size_t mask_ = 0;
};

}  // namespace regex_analysis::tables
