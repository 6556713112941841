// A map from text keys that remembers insertion order: lookups by hash,
// iteration in the order entries were first inserted, stable references.
// The analysis tree keeps its nodes in one, so a copy lists them in the
// same order as the tree it came from.
#pragma once

#include <list>
#include <string>
#include <unordered_map>
#include <utility>

namespace regex_analysis::model {

template <class V>
class OrderedMap {
 public:
  using Entry = std::pair<const std::string, V>;
  using iterator = typename std::list<Entry>::iterator;
  using const_iterator = typename std::list<Entry>::const_iterator;

  OrderedMap() = default;
  OrderedMap(const OrderedMap& o) : items_(o.items_) { reindex(); }
  OrderedMap(OrderedMap&& o) noexcept = default;
  OrderedMap& operator=(const OrderedMap& o) {
    if (this != &o) {
      OrderedMap copy(o);
      *this = std::move(copy);
    }
    return *this;
  }
  OrderedMap& operator=(OrderedMap&& o) noexcept = default;

  V* find(const std::string& key) {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &it->second->second;
  }
  const V* find(const std::string& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &it->second->second;
  }
  bool contains(const std::string& key) const { return index_.contains(key); }

  // Inserts at the end, or replaces the value in place when the key exists.
  V& put(const std::string& key, V value) {
    auto it = index_.find(key);
    if (it != index_.end()) {
      it->second->second = std::move(value);
      return it->second->second;
    }
    items_.emplace_back(key, std::move(value));
    auto last = std::prev(items_.end());
    index_.emplace(key, last);
    return last->second;
  }

  bool erase(const std::string& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return false;
    items_.erase(it->second);
    index_.erase(it);
    return true;
  }

  void clear() {
    items_.clear();
    index_.clear();
  }
  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  void reserve(std::size_t n) { index_.reserve(n); }

  iterator begin() { return items_.begin(); }
  iterator end() { return items_.end(); }
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }

 private:
  void reindex() {
    index_.clear();
    index_.reserve(items_.size());
    for (auto it = items_.begin(); it != items_.end(); ++it) index_.emplace(it->first, it);
  }
  std::list<Entry> items_;
  std::unordered_map<std::string, iterator> index_;
};

}  // namespace regex_analysis::model
