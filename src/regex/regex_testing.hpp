// For tests and benchmarks only: a pattern matched through one chosen inner
// engine of the built-in dialect, and generated patterns and lines to check
// that both inner engines give the same answers.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace regex::testing {

enum class Inner { re2, pcre2 };

using Span = std::pair<std::size_t, std::size_t>;
// The spans of every group of the first match (nullopt for a group that
// took no part), or nullopt when there is no match.
using Groups = std::optional<std::vector<std::optional<Span>>>;

// The dialect's pattern compiled once for one inner engine alone and run on
// each line; the error is a compile or matching failure.
std::expected<std::vector<Groups>, std::string> match_with(Inner inner, std::string_view pattern,
                                                           const std::vector<std::string>& lines,
                                                           bool case_insensitive = false);

// Compares, on every line, the spans of both inner engines and of the
// engine that picks between them (RE2's own word boundary only where it is
// exact: on ASCII lines; with a repeated group, whose last empty pass the
// engines read differently, the engine against RE2 only). Answers the first disagreement as a readable
// text, or nothing; `compared` counts the engine pairs that were compared.
std::optional<std::string> disagreement(std::string_view pattern, const std::vector<std::string>& lines,
                                        bool case_insensitive, std::size_t& compared);

// A random pattern of classes, groups, alternations, repeats, anchors and
// word boundaries, and a random line of mixed scripts, marks and symbols.
std::string random_pattern(std::mt19937& rng);
std::string random_line(std::mt19937& rng);

}  // namespace regex::testing
