// Condition pattern cache and numeric condition operands.
#include "regex_analysis/actions/condition_helpers_testing.hpp"
#include "regex_analysis/actions/condition_helpers.hpp"

#include <charconv>
#include <cmath>
#include <map>
#include <mutex>
#include <string>

#include "util/unicode_space.hpp"

namespace regex_analysis::actions {

namespace {

// The mutex guards the map, so both are touched only under a lock. The transparent comparator lets
// find take a string_view without building a std::string. Entries are never removed.
struct Cache {
  std::mutex mu;
  std::map<std::string, std::shared_ptr<const regex::Regex>, std::less<>> entries;
};

Cache& cache() {
  static Cache c;
  return c;
}

}  // namespace

std::shared_ptr<const regex::Regex> cached_compile_regex(std::string_view pattern) {
  auto& c = cache();
  {
    // The lock is dropped before compiling, so a slow compile doesn't hold up lookups of other
    // patterns. Two threads may therefore compile the same new pattern at once.
    std::lock_guard lock(c.mu);
    auto it = c.entries.find(pattern);
    if (it != c.entries.end()) return it->second;
  }
  auto compiled = regex::Regex::compile(pattern);
  // A failed compile isn't stored, so a bad pattern is compiled again on each call.
  if (!compiled) return nullptr;
  auto shared = std::make_shared<const regex::Regex>(std::move(*compiled));
  std::lock_guard lock(c.mu);
  // The size is tested under the same lock as the insertion, which keeps the bound exact. If
  // another thread stored the pattern in the meantime, its copy is returned and this one is
  // dropped.
  if (c.entries.size() < kConditionCacheCapacity) {
    auto [it, inserted] = c.entries.emplace(std::string(pattern), shared);
    if (!inserted) return it->second;
  }
  return shared;
}

std::size_t condition_cache_size() {
  auto& c = cache();
  std::lock_guard lock(c.mu);
  return c.entries.size();
}

namespace {

std::optional<double> read_i64(std::string_view s, int base) {
  bool neg = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    neg = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  // Read the magnitude as unsigned so that the smallest value fits.
  unsigned long long m = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), m, base);
  // The whole text must be consumed: "12x" stops at the x and gives nothing.
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  if (!neg && m > 9223372036854775807ull) return std::nullopt;
  if (neg && m > 9223372036854775808ull) return std::nullopt;
  // Negating in unsigned arithmetic avoids signed overflow: a magnitude of 2^63 wraps to itself
  // and casts to the smallest value.
  long long v = neg ? static_cast<long long>(0ull - m) : static_cast<long long>(m);
  return static_cast<double>(v);
}

void strip_repeated(std::string_view& s, std::initializer_list<std::string_view> prefixes) {
  // Each prefix is used up before the next is tried, with no going back: "0x0X1" becomes "1", but
  // "0X0x1" stops at "0x1", which then fails to read.
  for (auto p : prefixes)
    while (s.starts_with(p)) s.remove_prefix(p.size());
}

}  // namespace

std::optional<double> parse_numeric_for_condition(std::string_view text, std::string_view format) {
  std::string_view s = util::trim_unicode(text);
  if (format == "hex") {
    strip_repeated(s, {"0x", "0X", "&h", "&H"});
    return read_i64(s, 16);
  }
  if (format == "binary") {
    strip_repeated(s, {"0b", "0B", "&b", "&B"});
    return read_i64(s, 2);
  }
  if (format == "double") {
    // from_chars takes no leading plus, so it is removed here, and "+-5" has to be refused by
    // hand.
    bool plus = !s.empty() && s.front() == '+';
    if (plus) s.remove_prefix(1);
    if (s.empty() || (plus && s.front() == '-')) return std::nullopt;
    double d = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
    if (p != s.data() + s.size()) return std::nullopt;
    // from_chars leaves d unchanged when out of range, so the exponent's sign picks the result:
    // "1e-400" gives 0 and "-1e400" gives minus infinity.
    if (ec == std::errc::result_out_of_range) {
      auto e = s.find_first_of("eE");
      bool tiny = e != std::string_view::npos && e + 1 < s.size() && s[e + 1] == '-';
      bool neg = s.front() == '-';
      return tiny ? (neg ? -0.0 : 0.0) : (neg ? -HUGE_VAL : HUGE_VAL);
    }
    if (ec != std::errc()) return std::nullopt;
    return d;
  }
  return read_i64(s, 10);
}

}  // namespace regex_analysis::actions
