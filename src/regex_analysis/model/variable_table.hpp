// The variables of one analysis tree: user variables (saved with the tree,
// kept by `clear`) and the mapping variables that actions assign during a
// run, with `substitute`, which replaces their keys in a text by the values.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace regex_analysis::model {

enum class VarKind : std::uint8_t { user, mapping, system };

struct VarDescriptor {
  std::string name;  // equal to the key
  std::string value;
  VarKind kind = VarKind::mapping;
  bool readOnly = false;
  bool operator==(const VarDescriptor&) const = default;
};

class VariableTable {
 public:
  // Longest text `substitute` produces; a replacement beyond it stops it.
  static constexpr std::size_t kMaxSubstitutedBytes = 1'048'576;
  static constexpr int kMaxPasses = 16;

  // Sets the value; a new key becomes a mapping variable, an existing entry
  // keeps its kind.
  void set(const std::string& key, std::string value);
  // Adds or replaces the entry as a user variable.
  void set_user(const std::string& key, std::string value);
  // Removes a user variable; false (and no change) for any other entry.
  bool delete_user(const std::string& key);
  // Removes every variable that is not a user variable.
  void clear();
  std::vector<VarDescriptor> get_all() const;
  std::string substitute(std::string_view text) const;

  const VarDescriptor* find(const std::string& key) const;
  const std::map<std::string, VarDescriptor>& entries() const { return vars_; }
  bool empty() const { return vars_.empty(); }
  bool operator==(const VariableTable&) const = default;

 private:
  std::map<std::string, VarDescriptor> vars_;
};

}  // namespace regex_analysis::model
