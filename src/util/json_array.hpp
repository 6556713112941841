// A JSON array of records in the order given, each written by the to_json
// of its own type (found by argument-dependent lookup), so that a record
// that holds a list of records writes it in one line.
#pragma once

#include <iterator>
#include <type_traits>

namespace util {

template <class Range>
auto json_array(const Range& items) {
  using Json = std::remove_cvref_t<decltype(to_json(*std::begin(items)))>;
  Json out = Json::array();
  for (const auto& item : items) out.push_back(to_json(item));
  return out;
}

}  // namespace util
