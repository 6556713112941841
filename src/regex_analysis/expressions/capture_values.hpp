// A row's capture values by key, held in one vector sorted by key text (the
// order readers see): a key's place, its slot, is fixed while no key is
// added, so a pass that plans its keys once per node resolves each name to
// a slot before the first row and refills the values by slot row after row.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace regex_analysis::expressions {

class CaptureValues {
 public:
  using value_type = std::pair<std::string, std::string>;  // (key, value)
  using iterator = std::vector<value_type>::iterator;
  using const_iterator = std::vector<value_type>::const_iterator;

  CaptureValues() = default;
  // The pairs in any order; of two equal keys the first stays.
  CaptureValues(std::initializer_list<value_type> pairs);

  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  void clear() { entries_.clear(); }

  iterator find(std::string_view key);
  const_iterator find(std::string_view key) const;
  bool contains(std::string_view key) const { return find(key) != end(); }
  // The value of `key`, or null.
  const std::string* value_of(std::string_view key) const;

  // Adds `key` with `value` unless the key is held; answers its place and
  // whether it was added. Adding moves the slots of the keys after it.
  std::pair<iterator, bool> try_emplace(std::string_view key, std::string_view value = {});
  std::pair<iterator, bool> emplace(std::string_view key, std::string_view value) { return try_emplace(key, value); }
  // The value of `key`, added empty when missing.
  std::string& operator[](std::string_view key) { return try_emplace(key).first->second; }

  // The slot of `key`, or nothing; valid until a key is added.
  std::optional<std::size_t> slot_of(std::string_view key) const;
  std::string& at_slot(std::size_t slot) { return entries_[slot].second; }
  const std::string& at_slot(std::size_t slot) const { return entries_[slot].second; }
  const std::string& key_at(std::size_t slot) const { return entries_[slot].first; }

 private:
  std::vector<value_type> entries_;
};

}  // namespace regex_analysis::expressions
