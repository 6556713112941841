/*
 * Keeps the longest value for each capture key in two tables, one indexed by capture number and
 * one keyed by scoped name. Rows enter through `fold`, partial results are joined by the two
 * `merge` forms, and `take` turns both tables into one map and empties them. Remembered pointers
 * into the scoped map speed up `fold`, so they have to be dropped whenever that map's entries are.
 */
#include "regex_analysis/spill/capture_maxima.hpp"

namespace regex_analysis::spill {

namespace {
// Counts the bytes that are not UTF-8 continuation bytes: "é" (C3 A9) gives 1.
std::size_t char_count(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}
}  // namespace

void CaptureMaxima::offer(Best& b, const std::string& value) {
  // A character takes at least one byte: a value of no more bytes than the
  // best has characters cannot beat it, and is not counted.
  if (value.empty() || (b.set && value.size() <= b.chars)) return;
  const std::size_t len = char_count(value);
  if (!b.set || len > b.chars) {
    b.set = true;
    b.chars = len;
    b.text = value;
  }
}

void CaptureMaxima::fold(const model::ResultLine& row) {
  if (!row.scopedCaptures.empty()) {
    // Rows of one node mostly have the keys of the row before: those are
    // matched by position before they are looked up.
    std::size_t at = 0;
    for (const auto& [k, v] : row.scopedCaptures) {
      const std::size_t pos = at++;
      // Map entries keep their address when others are inserted, so these pointers stay good until
      // `scoped_` is cleared. After keys a, b, a row with a, c matches a by position and looks up
      // only c.
      if (pos < last_keys_.size() && last_keys_[pos] && last_keys_[pos]->first == k) {
        offer(last_keys_[pos]->second, v);
        continue;
      }
      auto it = scoped_.find(k);
      if (it == scoped_.end()) {
        if (v.empty()) continue;
        it = scoped_.emplace(k, Best{}).first;
      }
      if (last_keys_.size() <= pos) last_keys_.resize(pos + 1, nullptr);
      last_keys_[pos] = &*it;
      offer(it->second, v);
    }
    return;
  }
  // Without captures not even the display text is offered, and index 0 below is sure to exist.
  if (row.captures.empty()) return;
  if (numbered_.size() < row.captures.size()) numbered_.resize(row.captures.size());
  offer(numbered_[0], row.captures[0].empty() ? row.displayText : row.captures[0]);
  for (std::size_t i = 1; i < row.captures.size(); ++i) offer(numbered_[i], row.captures[i]);
}

void CaptureMaxima::take_longer(Best& b, Best&& later) {
  if (later.set && (!b.set || later.chars > b.chars)) b = std::move(later);
}

void CaptureMaxima::merge(CaptureMaxima&& later) {
  if (numbered_.size() < later.numbered_.size()) numbered_.resize(later.numbered_.size());
  for (std::size_t i = 0; i < later.numbered_.size(); ++i) take_longer(numbered_[i], std::move(later.numbered_[i]));
  for (auto& [k, b] : later.scoped_) take_longer(scoped_[k], std::move(b));
  later.numbered_.clear();
  later.last_keys_.clear();
  later.scoped_.clear();
}

void CaptureMaxima::take_longer(Best& b, const Best& later) {
  if (later.set && (!b.set || later.chars > b.chars)) {
    b.set = true;
    b.chars = later.chars;
    b.text.assign(later.text);
  }
}

void CaptureMaxima::merge(const CaptureMaxima& later) {
  if (numbered_.size() < later.numbered_.size()) numbered_.resize(later.numbered_.size());
  for (std::size_t i = 0; i < later.numbered_.size(); ++i) take_longer(numbered_[i], later.numbered_[i]);
  // Skipping unset entries, such as those left by `reset`, avoids creating empty ones here.
  for (const auto& [k, b] : later.scoped_)
    if (b.set) take_longer(scoped_[k], b);
}

void CaptureMaxima::reset() {
  auto clear = [](Best& b) {
    b.set = false;
    b.chars = 0;
    b.text.clear();
  };
  for (auto& b : numbered_) clear(b);
  for (auto& [k, b] : scoped_) clear(b);
}

std::map<std::string, std::string> CaptureMaxima::take() {
  std::map<std::string, std::string> out;
  for (std::size_t i = 0; i < numbered_.size(); ++i)
    if (numbered_[i].set) out.emplace(std::to_string(i), std::move(numbered_[i].text));
  for (auto& [k, b] : scoped_) {
    if (!b.set) continue;
    // A scoped key may equal a number's text, such as "1". `try_emplace` then leaves `b.text`
    // unmoved, so it can still replace the numbered value if strictly longer.
    auto [it, fresh] = out.try_emplace(k, std::move(b.text));
    if (!fresh && b.chars > char_count(it->second)) it->second = std::move(b.text);
  }
  numbered_.clear();
  last_keys_.clear();
  scoped_.clear();
  return out;
}

}  // namespace regex_analysis::spill
