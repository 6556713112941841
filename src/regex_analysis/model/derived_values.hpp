// Values derived from a set of rows (typed table columns), cached beside
// the rows under keys of their own: by a node's row store and by the handle
// of its spilled rows.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace regex_analysis::model {

// What the layers above derive from a store's rows (typed table columns),
// each under a key of its own: made on first use and dropped with the
// store. A copy of the store starts without them; two of them compare
// equal, so that what is derived never tells holders apart.
class DerivedValues {
 public:
  DerivedValues() = default;
  // Nothing here throws: a store that moves (into a list that grows) is
  // moved, not copied.
  DerivedValues(const DerivedValues&) noexcept {}
  // A store given other rows keeps nothing derived from its old ones.
  DerivedValues& operator=(const DerivedValues&) {
    clear();
    return *this;
  }
  std::shared_ptr<const void> find(std::string_view key) const;
  // Stores `value` under `key`, replacing what was there.
  void put(std::string_view key, std::shared_ptr<const void> value) const;
  void clear() const;
  // Holds what `other` holds, for a holder of the same rows (a handle that
  // names the same files: what it holds is checked against the files).
  void share_from(const DerivedValues& other) const;
  bool operator==(const DerivedValues&) const { return true; }

 private:
  mutable std::mutex lock_;
  mutable std::vector<std::pair<std::string, std::shared_ptr<const void>>> values_;
};

}  // namespace regex_analysis::model
