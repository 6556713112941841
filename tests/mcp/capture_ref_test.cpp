// Capture references: resolution and keys, the value of one row, and the
// unknown tokens of a replacement template.
#include <gtest/gtest.h>

#include "mcp/tools/capture_ref.hpp"

namespace mcp_capture_ref_test {
namespace {

using namespace mcp::tools::capture_ref;

// Checks how a reference becomes a group index and a key, how these pick a value from one row, and
// which template tokens name no group. The prefix `a.` means the primary pattern and `b.` the
// first extra one.
TEST(CaptureRef, ResolveTable) {
  // Four groups count: lvl 1, code 2, q 3, dup 4. Escaped or bracketed parentheses, the flag,
  // `(?:a)` and the lookbehind take no number.
  const std::string primary = R"(\(x\) [(](?s)(?<lvl>\w+) (?:a)(?P<code>\d+)(?'q'z)(?<=k)(?<dup>y))";
  const std::vector<std::string> extras = {"(a)(?<host>h)"};
  struct Case {
    const char* ref;
    bool found;
    std::uint64_t index;
    std::optional<std::uint64_t> duplicate;
    const char* key;
  } cases[] = {
      {"$1", true, 1, {}, "1"},
      {"  $$$lvl ", true, 1, {}, "lvl"},
      {"$a.lvl", true, 1, {}, "lvl"},
      {"code", true, 2, {}, "code"},
      {"dup", true, 4, {}, "dup"},
      {"$+007", true, 7, {}, "7"},
      {"$Lvl", false, 0, {}, "Lvl"},
      {"$b.host", true, 2, {}, "b.host"},
      {"$b.01", true, 1, {}, "b.1"},
      {"$c.host", false, 0, {}, "c.host"},
      {"$lvl.2", true, 1, 2, "lvl.2"},
      {"$3.04", true, 3, 4, "3.4"},
      {"$+", false, 0, {}, "+"},
  };
  for (const auto& c : cases) {
    ResolvedCapture r = resolve(primary, extras, c.ref);
    EXPECT_EQ(r.found, c.found) << c.ref;
    // Unfound rows hold only a placeholder index, but their key and duplicate are still compared.
    if (c.found) { EXPECT_EQ(r.index, c.index) << c.ref; }
    EXPECT_EQ(r.duplicate, c.duplicate) << c.ref;
    EXPECT_EQ(r.key, c.key) << c.ref;
  }
  EXPECT_FALSE(resolve("ab(?", {}, "x").found);
}

TEST(CaptureRef, ValueOfOneRow) {
  const std::vector<std::string> captures = {"", "ERROR", "42"};
  // Scoped values are tried by key first: `$lvl.2` gives "second", while `$lvl.3` has no entry and
  // falls back to captures[1], "ERROR".
  const std::map<std::string, std::string> scoped = {{"lvl.2", "second"}, {"b.name", "from b"}, {"code", ""}};
  const std::string p = R"((?<lvl>\w+) (?<code>\d+))";
  EXPECT_EQ(value_for("nogroups", {}, "$1", captures, {}), "ERROR");
  EXPECT_EQ(value_for("nogroups", {}, "$9", captures, {}), "");
  EXPECT_EQ(value_for(p, {}, "$lvl.2", captures, scoped), "second");
  EXPECT_EQ(value_for(p, {}, "$lvl.3", captures, scoped), "ERROR");
  EXPECT_EQ(value_for(p, {}, "$code", captures, scoped), "42") << "an empty scoped value falls through";
  // With no extra pattern given, the scoped key alone supplies this value.
  EXPECT_EQ(value_for(p, {}, "$b.name", captures, scoped), "from b");
  EXPECT_EQ(value_for(p, {}, "$b.other", captures, scoped), "");
}

TEST(CaptureRef, UnknownReplacementTokens) {
  // Two groups, so `$3` is unknown; repeated, it is reported once, in order of first appearance.
  const std::string p = R"((?<lvl>\w+) (\d+))";
  const std::vector<std::string> extras = {"(?<host>h)"};
  struct Case {
    const char* replacement;
    std::vector<std::string> unknown;
  } cases[] = {
      {"", {}},
      {"no dollars", {}},
      {"$0 $1 $2 $lvl $a.lvl $b.host $b.1 $lvl.3", {}},
      {"$3 $x $3 $3", {"$3", "$x"}},
      {"$$12 costs", {}},
      {"ends in $1.", {}},
      {"ends in $9.", {"$9."}},
      {"${1} and $", {}},
      {"$c.host $b.lvl", {"$c.host", "$b.lvl"}},
  };
  for (const auto& c : cases) EXPECT_EQ(unknown_replacement_tokens(c.replacement, p, extras), c.unknown) << c.replacement;
  // When the pattern is malformed, `$0` is still accepted, but `$1` and `$name` are reported.
  EXPECT_EQ(unknown_replacement_tokens("$0 $1 $name", "(unclosed", {}), (std::vector<std::string>{"$1", "$name"}));
}

}  // namespace
}  // namespace mcp_capture_ref_test
