// The named capture groups of one pattern (`CaptureSchema`) and the map of
// their non-empty values that a search gives each matching row.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace regex_analysis::model::capture_helpers {

struct CaptureSchema {
  struct Entry {
    std::uint64_t group = 0;
    std::string name;
    bool operator==(const Entry&) const = default;
  };
  std::vector<Entry> entries;  // by increasing group number

  // The named groups as the built-in engine numbers them; a pattern it
  // refuses gives an empty schema.
  static CaptureSchema for_pattern(std::string_view pattern);
  // Name to captured text, for every named group that captured a non-empty text.
  std::map<std::string, std::string> extract(const std::vector<std::string>& captures) const;
};

}  // namespace regex_analysis::model::capture_helpers
