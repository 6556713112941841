// Line sampling of suggested searches: a window of consecutive rows, or a
// number of distinct rows drawn by a seeded 32-bit generator, kept in row
// order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "regex_analysis/model/result_line.hpp"

namespace regex_analysis::discovery::suggest {

// The sampling generator: one 32-bit state, advanced before each draw.
class SampleRng {
 public:
  explicit SampleRng(std::uint32_t seed) : a_(seed) {}
  std::uint32_t next();

 private:
  std::uint32_t a_;
};

// The seed taken from the clock when none is given: the nanoseconds within
// the current second, or 42 before 1970.
std::uint32_t clock_seed();

// The sampled row positions, ascending.
std::vector<std::uint64_t> sample_indices(std::uint64_t rows, std::uint64_t offset, std::uint64_t limit,
                                          std::uint64_t randomCount, std::optional<std::uint32_t> randomSeed);

std::vector<std::string> sample_lines(const std::vector<model::ResultLine>& lines, std::uint64_t offset,
                                      std::uint64_t limit, std::uint64_t randomCount,
                                      std::optional<std::uint32_t> randomSeed);

}  // namespace regex_analysis::discovery::suggest
