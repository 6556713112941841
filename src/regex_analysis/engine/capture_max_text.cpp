/*
 * Folds the rows one by one into a single accumulator, then hands out what it gathered for each
 * capture key.
 */
#include "regex_analysis/engine/capture_max_text.hpp"

#include "regex_analysis/spill/capture_maxima.hpp"

namespace regex_analysis::engine {

std::map<std::string, std::string> compute_capture_max_text(const std::vector<model::ResultLine>& rows) {
  spill::CaptureMaxima maxima;
  for (const auto& row : rows) maxima.fold(row);
  return maxima.take();
}

}  // namespace regex_analysis::engine
