// The action tree over hand-made matches: the groups' new texts spliced into
// the line, a group inside an earlier one passed over, the whole match's
// actions on what the groups left, and the spans before, inside and after
// the match where each lands.
#include <gtest/gtest.h>

#include "regex_analysis/actions/action_tree.hpp"

namespace {

using regex_analysis::actions::action_tree::ActionTree;
using file_model::search_result::CaptureGroup;
using file_model::search_result::SearchMatch;

std::string decorate(const char* actions, const std::vector<SearchMatch>& matches) {
  auto tree = ActionTree::from_json(util::json::Json::parse(actions));
  EXPECT_TRUE(tree) << tree.error();
  util::json::Json out = util::json::Json::array();
  for (const auto& line : tree->apply_to_matches(matches)) out.push_back(to_json(line));
  return out.dump();
}

// "ab key=val tail": the match is "key=val"; groups "key" and "val" inside
// it, "y=v" overlapping "key", and "tail" after the match.
SearchMatch key_value_match() {
  SearchMatch m;
  m.line_number = 7;
  m.line_text = "ab key=val tail";
  m.match_start = 3;
  m.match_end = 10;
  m.capture_groups = {CaptureGroup{1, "k", "key", 3, 6}, CaptureGroup{2, std::nullopt, "val", 7, 10},
                      CaptureGroup{3, std::nullopt, "y=v", 5, 8}, CaptureGroup{4, std::nullopt, "tail", 11, 15}};
  return m;
}

TEST(ActionTreeMatches, GroupsThenWholeMatchWithTheirSpans) {
  const struct {
    const char* actions;
    const char* expected;
  } cases[] = {
      // Groups only: new texts spliced in, the overlapping group passed over.
      {R"j({"actions":[
          {"id":"a","captureGroup":1,"captureRef":"k","actionType":"toUpper","params":{}},
          {"id":"b","captureGroup":1,"captureRef":"k","actionType":"foregroundColor","params":{"color":"#FF0000"}},
          {"id":"c","captureGroup":2,"actionType":"prefix","params":{"text":"[["}},
          {"id":"d","captureGroup":3,"actionType":"toUpper","params":{}},
          {"id":"e","captureGroup":4,"actionType":"backgroundColor","params":{"color":"#00FF00"}}]})j",
       R"([{"lineNumber":7,"text":"ab KEY=[[val tail","decorations":[)"
       R"({"start":3,"end":6,"fgColor":"#FF0000","underline":false},)"
       R"({"start":13,"end":17,"bgColor":"#00FF00","underline":false}]}])"},
      // The whole match sees the groups' texts; the span after it moves by
      // what its actions added, the span inside it follows the prefix.
      {R"j({"actions":[
          {"id":"a","captureGroup":1,"actionType":"foregroundColor","params":{"color":"#FF0000"}},
          {"id":"b","captureGroup":2,"actionType":"toUpper","params":{}},
          {"id":"e","captureGroup":4,"actionType":"backgroundColor","params":{"color":"#00FF00"}},
          {"id":"f","captureGroup":0,"actionType":"prefix","params":{"text":"<<"}},
          {"id":"g","captureGroup":0,"actionType":"postfix","params":{"text":">"}}]})j",
       R"([{"lineNumber":7,"text":"ab <<key=VAL> tail","decorations":[)"
       R"({"start":5,"end":8,"fgColor":"#FF0000","underline":false},)"
       R"({"start":14,"end":18,"bgColor":"#00FF00","underline":false}]}])"},
      // The whole match alone, reset to the match as it was found.
      {R"j({"actions":[
          {"id":"b","captureGroup":2,"actionType":"toUpper","params":{}},
          {"id":"f","captureGroup":0,"actionType":"toUpper","params":{}},
          {"id":"g","captureGroup":0,"actionType":"resetToMatch","params":{}}]})j",
       R"([{"lineNumber":7,"text":"ab key=val tail","decorations":[]}])"},
  };
  for (const auto& c : cases) EXPECT_EQ(decorate(c.actions, std::vector<SearchMatch>{key_value_match()}), c.expected) << c.actions;
}

// Variables live across the matches of one call.
TEST(ActionTreeMatches, RunningStateCarriesAcrossMatches) {
  std::vector<SearchMatch> matches;
  for (int i = 0; i < 3; ++i) {
    SearchMatch m;
    m.line_number = static_cast<std::uint64_t>(i);
    m.line_text = "n=" + std::to_string(10 * (i + 1));
    m.match_start = 0;
    m.match_end = m.line_text.size();
    m.capture_groups = {CaptureGroup{1, std::nullopt, std::to_string(10 * (i + 1)), 2, m.line_text.size()}};
    matches.push_back(m);
  }
  EXPECT_EQ(decorate(R"j({"actions":[{"id":"a","captureGroup":1,"actionType":"runningSum","params":{}}]})j", matches),
            R"([{"lineNumber":0,"text":"n=10","decorations":[]},{"lineNumber":1,"text":"n=30","decorations":[]},)"
            R"({"lineNumber":2,"text":"n=60","decorations":[]}])");
}

}  // namespace
