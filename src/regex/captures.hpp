// Where one match of a pattern lies in the text it was run on: a byte span
// per capture group, group 0 being the whole match. Both engines fill it,
// so every caller reads matches the same way whatever the engine.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace regex {

class Captures {
 public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  // Number of groups, group 0 included.
  std::size_t size() const { return starts_.size(); }
  bool matched(std::size_t group) const { return group < size() && starts_[group] != npos; }
  std::size_t start(std::size_t group) const { return starts_[group]; }
  std::size_t end(std::size_t group) const { return ends_[group]; }
  // The group's text in `text` (the text that was searched); empty when the
  // group took no part.
  std::string_view text(std::string_view text, std::size_t group) const {
    return matched(group) ? text.substr(starts_[group], ends_[group] - starts_[group]) : std::string_view{};
  }

  // Used by the engines.
  void reset(std::size_t groups) {
    starts_.assign(groups, npos);
    ends_.assign(groups, npos);
  }
  void set(std::size_t group, std::size_t start, std::size_t end) {
    starts_[group] = start;
    ends_[group] = end;
  }

 private:
  std::vector<std::size_t> starts_;
  std::vector<std::size_t> ends_;
};

}  // namespace regex
