// A long run of the engine agreement check: generated patterns over
// generated lines, matched by RE2, by PCRE2 and by the engine that picks
// between them. Prints every disagreement and a summary; exits 1 on any.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "regex/regex_testing.hpp"

int main(int argc, char** argv) {
  const long patterns = argc > 1 ? std::atol(argv[1]) : 100000;
  const unsigned seed = argc > 2 ? static_cast<unsigned>(std::atol(argv[2])) : 1;
  std::mt19937 rng(seed);
  std::size_t compared = 0, differ = 0;
  for (long i = 0; i < patterns; ++i) {
    const std::string p = regex::testing::random_pattern(rng);
    std::vector<std::string> lines;
    for (int j = 0; j < 50; ++j) lines.push_back(regex::testing::random_line(rng));
    if (auto d = regex::testing::disagreement(p, lines, i % 4 == 3, compared)) {
      ++differ;
      std::printf("%s\n", d->c_str());
    }
  }
  std::printf("patterns %ld, engine pairs compared %zu, disagreements %zu\n", patterns, compared, differ);
  return differ == 0 ? 0 : 1;
}
