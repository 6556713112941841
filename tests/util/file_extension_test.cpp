/*
 * Table-driven checks of two helpers that look only at the last component of a path: one matches
 * its extension against a list, the other answers the index of the dot where it starts.
 */
#include <gtest/gtest.h>

#include "util/file_extension.hpp"

namespace {

TEST(FileExtension, LastComponentAfterItsLastDotAsciiCaseIgnored) {
  using util::has_extension;
  struct Case {
    const char* path;
    bool filter;
  } cases[] = {
      {"/a/b.tvfilter", true}, {"/a/b.TVFILTER", true}, {"b.TvSession", true}, {"/a/b.json", false},
      {"/a/b", false},         {"/a/.tvfilter", false}, {"/a/..", false},      {"/a.tvfilter/b", false},
      {"/a/b.x.tvfilter", true}, {"/a/b.tvfilter/", false},
  };
  // The wanted extensions are written in lower case without a dot. "/a/.tvfilter" does not match
  // because its only dot leads the name, and "/a/b.tvfilter/" because its last component is empty.
  for (const auto& c : cases) EXPECT_EQ(has_extension(c.path, {"tvfilter", "tvsession"}), c.filter) << c.path;
}

// Where the extension starts: the last "." of the last component, a
// leading one counted only when the caller reads it as an extension.
TEST(FileExtension, ExtensionDotOfTheLastComponent) {
  using util::LeadingDot;
  // Indexes count from the start of the whole path: "/a/b.x.txt" gives 6, its second dot.
  constexpr auto none = std::string_view::npos;
  struct Case {
    const char* path;
    std::size_t starts, part_of_name;
  } cases[] = {
      {"report.pdf", 6, 6},  {"/a/b.x.txt", 6, 6},  {"/a/.pdf", 3, none}, {".pdf", 0, none},
      {"/a.d/b", none, none}, {"/a/b", none, none}, {"/a/b.", 4, 4},      {"/a/..", 4, 4},
      {"/a/b/", none, none}, {"", none, none},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(util::extension_dot(c.path, LeadingDot::StartsExtension), c.starts) << c.path;
    EXPECT_EQ(util::extension_dot(c.path, LeadingDot::PartOfName), c.part_of_name) << c.path;
  }
}

}  // namespace
