#include "regex_analysis/reports/token_attrs.hpp"

#include <gtest/gtest.h>

namespace regex_analysis::reports {
namespace {

struct AttrCase {
  const char* text;
  TokenAttrs want;
};

TEST(PragmaAttrs, ReadsAttributesAsOneReaderForEveryRoad) {
  const AttrCase cases[] = {
      {R"( nodeId="node_4" html_fontsize="9")", {{"nodeId", "node_4"}, {"html_fontsize", "9"}}},
      {R"( nodeId="a" mode="table" pdf_fontsize="7" html_fontsize="9")",
       {{"nodeId", "a"}, {"mode", "table"}, {"pdf_fontsize", "7"}, {"html_fontsize", "9"}}},
      // A name given twice keeps its second value.
      {R"( nodeId="a" nodeId="b")", {{"nodeId", "b"}}},
      // Blanks around "=" are not an attribute.
      {R"( nodeId = "a" mode="x")", {{"mode", "x"}}},
      // Junk between attributes is ignored; an unclosed value runs to the end.
      {R"(,,; nodeId="a" ## mode="x)", {{"nodeId", "a"}, {"mode", "x"}}},
      {R"(nodeId="")", {{"nodeId", ""}}},
      // Unicode letters and digits are word characters; "-" is not.
      {R"( größe="1" data-x="2" n٣="3")", {{"größe", "1"}, {"x", "2"}, {"n٣", "3"}}},
      // Names are case-sensitive.
      {R"( NodeId="a" nodeid="b")", {{"NodeId", "a"}, {"nodeid", "b"}}},
      {"", {}},
      {"no attributes here", {}},
      {R"(="x")", {}},
  };
  for (const AttrCase& c : cases) {
    EXPECT_EQ(parse_pragma_attrs(c.text), c.want) << c.text;
  }
}

}  // namespace
}  // namespace regex_analysis::reports
