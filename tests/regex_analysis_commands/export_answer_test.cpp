// The export's answer takes its texts over as they are: the same bytes,
// in the same buffers, whatever their length.
#include <gtest/gtest.h>

#include "regex_analysis/commands/export_answer.hpp"

namespace {

TEST(ExportAnswer, TextsAreMovedInNotCopied) {
  regex_analysis::tables::ExportResult result{std::string(1 << 20, 'p'), std::string(1 << 20, 'h')};
  const char* plain = result.plain.data();
  const char* html = result.html.data();
  const auto answer = regex_analysis::commands::export_answer(std::move(result));
  ASSERT_EQ(answer.size(), 2u);
  EXPECT_EQ(answer.begin().key(), "plain");
  const auto& p = answer.at("plain").get_ref<const std::string&>();
  const auto& h = answer.at("html").get_ref<const std::string&>();
  EXPECT_EQ(p, std::string(1 << 20, 'p'));
  EXPECT_EQ(h, std::string(1 << 20, 'h'));
  EXPECT_EQ(p.data(), plain);
  EXPECT_EQ(h.data(), html);
}

}  // namespace
