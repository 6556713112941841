// The three rows of the small spill fixture (tests/fixtures/regex_analysis_spill).
#pragma once

#include <vector>

#include "regex_analysis/model/result_line.hpp"

namespace spill_test {

inline std::vector<regex_analysis::model::ResultLine> fixture_rows() {
  using regex_analysis::model::CaptureCellStyle;
  using regex_analysis::model::DecorationRange;
  using regex_analysis::model::ResultLine;
  ResultLine a;
  a.lineNumber = 0;
  a.displayText = "alpha";
  a.captures = {"", "a"};
  ResultLine b;
  b.lineNumber = 7;
  b.originalText = "b\tx";
  b.displayText = "béta";
  b.decorations = {DecorationRange{0, 1, "#f00", std::nullopt, true, false, false}};
  b.captureStyles = {{"1", CaptureCellStyle{std::nullopt, "#0f0"}}};
  b.scopedCaptures = {{"n", "b"}};
  ResultLine c;
  c.lineNumber = 42;
  c.displayText = "line\nbreak \"q\" \x01";
  c.captures = {"", "x", "yz"};
  c.captureStyles = {{"2", CaptureCellStyle{}}};
  return {a, b, c};
}

}  // namespace spill_test
