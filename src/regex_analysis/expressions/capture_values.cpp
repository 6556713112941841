/*
 * Keeps the entries sorted at each insertion, so that a lookup is a binary search and a slot is an
 * index into the vector.
 */
#include "regex_analysis/expressions/capture_values.hpp"

#include <algorithm>

namespace regex_analysis::expressions {

namespace {
struct KeyLess {
  bool operator()(const CaptureValues::value_type& e, std::string_view key) const { return e.first < key; }
};
}  // namespace

CaptureValues::CaptureValues(std::initializer_list<value_type> pairs) {
  entries_.reserve(pairs.size());
  for (const auto& [k, v] : pairs) try_emplace(k, v);
}

CaptureValues::iterator CaptureValues::find(std::string_view key) {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key, KeyLess{});
  // lower_bound stops at the first key not below the one sought, which may be another key: "b"
  // among "a" and "c" stops at "c".
  return it != entries_.end() && it->first == key ? it : entries_.end();
}

CaptureValues::const_iterator CaptureValues::find(std::string_view key) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key, KeyLess{});
  return it != entries_.end() && it->first == key ? it : entries_.end();
}

const std::string* CaptureValues::value_of(std::string_view key) const {
  auto it = find(key);
  return it == end() ? nullptr : &it->second;
}

std::pair<CaptureValues::iterator, bool> CaptureValues::try_emplace(std::string_view key, std::string_view value) {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key, KeyLess{});
  if (it != entries_.end() && it->first == key) return {it, false};
  // Inserting at the lower bound keeps the order. The vector may shift or reallocate, so iterators
  // and value_of pointers taken earlier must be fetched again.
  return {entries_.emplace(it, std::string(key), std::string(value)), true};
}

std::optional<std::size_t> CaptureValues::slot_of(std::string_view key) const {
  auto it = find(key);
  if (it == end()) return std::nullopt;
  return static_cast<std::size_t>(it - begin());
}

}  // namespace regex_analysis::expressions
