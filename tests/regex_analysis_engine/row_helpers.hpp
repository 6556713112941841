// Small builders for result rows used across the engine tests.
#pragma once

#include <string>
#include <vector>

#include "regex_analysis/model/result_line.hpp"

namespace engine_test {

using regex_analysis::model::ResultLine;

inline ResultLine row(std::uint64_t line, std::string text, std::vector<std::string> captures = {},
                      std::map<std::string, std::string> scoped = {}) {
  ResultLine r;
  r.lineNumber = line;
  r.displayText = std::move(text);
  r.captures = std::move(captures);
  r.scopedCaptures = std::move(scoped);
  return r;
}

// Of a list of rows or a node's store.
template <class RowList>
std::vector<std::uint64_t> lines_of(const RowList& rows) {
  std::vector<std::uint64_t> v;
  for (const auto& r : rows) v.push_back(r.lineNumber);
  return v;
}

template <class RowList>
std::vector<std::string> texts_of(const RowList& rows) {
  std::vector<std::string> v;
  for (const auto& r : rows) v.push_back(r.displayText);
  return v;
}

}  // namespace engine_test
