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
  for (const auto& c : cases) EXPECT_EQ(has_extension(c.path, {"tvfilter", "tvsession"}), c.filter) << c.path;
}

}  // namespace
