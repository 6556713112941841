/*
 * Compares whole HTML strings with what the converter makes of editor documents given as JSON
 * text, and checks which strings count as CSS colours. Small helpers build text nodes, put blocks
 * under a root and serialise them, so these cases run through the JSON parser as well as the
 * renderer. The block style and colour tests skip that path and call their functions directly. The
 * tests share no state and may run in any order.
 */
#include "regex_analysis/reports/template_html.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "regex_analysis/reports/css_colour.hpp"

namespace regex_analysis::reports {
namespace {

using nlohmann::json;

// Writes format and style even at their defaults, so plain text also proves that 0 and an empty
// style add no markup. Nodes with missing or mistyped keys are spelt out by hand in the tests.
json text(const char* t, int format = 0, const char* style = "") {
  return {{"type", "text"}, {"text", t}, {"format", format}, {"style", style}};
}

// Expects blocks to be a JSON array already; it goes under root.children as it is.
std::string doc(json blocks) { return json{{"root", {{"children", blocks}}}}.dump(); }

// json::array makes the one-element list explicit, because a bare brace list could be read as an
// object.
std::string one(json block) { return template_doc_to_html(doc(json::array({block}))); }

// Text that does not open with a brace comes back byte for byte, blanks included. Text that opens
// with one must parse as a whole and hold an array at root.children, or the result is empty. In
// the last row, loose text, a node with no type and an unknown type each add nothing and raise no
// error.
TEST(TemplateHtml, NonEditorDocumentsPassOrVanish) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"   ", "   "},
      {"<p></p>", "<p></p>"},
      {"  <p>{{report:date}}</p> ", "  <p>{{report:date}}</p> "},
      {"{{report:date}}<p></p>", ""},                 // looks like JSON, does not parse
      {R"({"root":{"children":[]}} x)", ""},          // text after the document
      {R"({"root":{}})", ""},
      {R"({"other":1})", ""},
      {R"({"root":{"children":{"type":"paragraph"}}})", ""},
      {R"({"root":{"children":[{"type":"text","text":"loose"},{"children":[]},{"type":"unknown"}]}})", ""},
  };
  // Streaming the input names the failing row, since the loop goes on after a mismatch.
  for (const auto& [in, want] : cases) EXPECT_EQ(template_doc_to_html(in), want) << in;
}

TEST(TemplateHtml, FullDocument) {
  // Covers defaults and skipped nodes beside the usual shapes: a heading without a tag, a check
  // list, a paragraph directly inside a list, a header state given as a string, a non-cell inside
  // a row and a non-row inside a table. Skipped nodes must not disturb their neighbours.
  json blocks = json::array({
      {{"type", "heading"}, {"tag", "h1"}, {"format", "right"}, {"children", {text("Daily {{report:date}}")}}},
      {{"type", "heading"}, {"children", {text("Summary")}}},
      {{"type", "paragraph"}, {"format", "center"}, {"indent", 1},
       {"children", {text("all", 15), {{"type", "linebreak"}}, text("b", 1), text("i", 2), text("s", 4), text("u", 8)}}},
      {{"type", "paragraph"}, {"format", "left"}, {"indent", 3},
       {"children", {text("red", 0, "color: red;"), text("bg", 3, " background-color: #ffcc00 ; font-size: 15px;;"),
                     {{"type", "link"}, {"url", "http://x"}, {"children", {text("link")}}}}}},
      {{"type", "quote"}, {"children", {text(R"(a<b & "c">)")}}},
      {{"type", "list"}, {"listType", "check"},
       {"children", {{{"type", "listitem"}, {"value", 1},
                      {"children", {text("a"), {{"type", "list"}, {"children", {{{"type", "listitem"}, {"children", {text("b")}}}}}}}}},
                     {{"type", "paragraph"}, {"children", {text("skipped")}}}}}},
      {{"type", "list"}, {"listType", "number"},
       {"children", {{{"type", "listitem"}, {"children", {text("one")}}}}}},
      {{"type", "table"},
       {"children", {{{"type", "tablerow"},
                      {"children", {{{"type", "tablecell"}, {"headerState", 1}, {"children", {{{"type", "paragraph"}, {"children", {text("H1")}}}}}},
                                    {{"type", "tablecell"}, {"headerState", 3}, {"children", {text("H2")}}}}}},
                     {{"type", "tablerow"},
                      {"children", {{{"type", "tablecell"}, {"headerState", 2}, {"children", {{{"type", "paragraph"}, {"format", "center"}, {"children", {text("x")}}}}}},
                                    {{"type", "tablecell"}, {"headerState", "1"}, {"children", {text("y")}}},
                                    {{"type", "text"}, {"text", "not a cell"}}}}},
                     {{"type", "paragraph"}}}}},
      {{"type", "layout-columns"},
       {"children", {{{"type", "layout-item"}, {"children", {{{"type", "paragraph"}, {"children", {text("left")}}}}}},
                     {{"type", "layout-item"}, {"children", {text("inline only")}}}}}},
  });
  // Text format is a bit set: 1 strong, 2 em, 4 s, 8 u, so 15 nests all four in that order. Indent
  // costs 40px a level, so 3 gives 120px, and "left" adds no alignment. Style declarations are
  // trimmed, empty ones dropped and the rest joined with "; ". The link keeps its text but not its
  // address. Header states 1 and 3 give th, while 2 and the string "1" give td. Table cells lose
  // their paragraph wrapper; layout items keep it and drop bare text.
  std::string want =
      R"(<h1 style="text-align: right; white-space: pre-wrap">Daily {{report:date}}</h1>)"
      R"(<h3 style="white-space: pre-wrap">Summary</h3>)"
      R"(<p style="text-align: center; padding-left: 40px; white-space: pre-wrap">)"
      R"(<strong><em><s><u>all</u></s></em></strong><br><strong>b</strong><em>i</em><s>s</s><u>u</u></p>)"
      R"(<p style="padding-left: 120px; white-space: pre-wrap"><span style="color: red">red</span>)"
      R"(<span style="background-color: #ffcc00; font-size: 15px"><strong><em>bg</em></strong></span>link</p>)"
      R"(<blockquote style="white-space: pre-wrap">a&lt;b &amp; "c"&gt;</blockquote>)"
      R"(<ul><li>a<ul><li>b</li></ul></li></ul>)"
      R"(<ol><li>one</li></ol>)"
      R"(<table><tbody><tr><th>H1</th><th>H2</th></tr><tr><td>x</td><td>y</td></tr></tbody></table>)"
      R"(<div style="display:flex;gap:1em"><div style="flex:1"><p style="white-space: pre-wrap">left</p></div>)"
      R"(<div style="flex:1"></div></div>)";
  EXPECT_EQ(template_doc_to_html(doc(blocks)), want);
}

// The wanted strings begin with a blank because the attribute is appended straight after the tag
// name. The white-space rule is present in every row, even when format and indent are both
// unusable.
TEST(TemplateHtml, BlockStyleValues) {
  struct Case {
    // Held as json rather than string and int, so that a row can carry a value of the wrong type.
    json format;
    json indent;
    const char* want;
  };
  // Only a positive integer indent pads: 2 gives 80px, while -1, 1.5 and the string "2" give
  // nothing. A bad indent does not cost the row its alignment, as "center" shows.
  const Case cases[] = {
      {"justify", 2, R"( style="text-align: justify; padding-left: 80px; white-space: pre-wrap")"},
      {"start", 0, R"( style="white-space: pre-wrap")"},
      {"", -1, R"( style="white-space: pre-wrap")"},
      {2, 1.5, R"( style="white-space: pre-wrap")"},
      {"center", "2", R"( style="text-align: center; white-space: pre-wrap")"},
  };
  for (const Case& c : cases) {
    json node = {{"type", "paragraph"}, {"format", c.format}, {"indent", c.indent}};
    EXPECT_EQ(block_style_attr(node), c.want) << node.dump();
  }
}

TEST(TemplateHtml, HostileValuesCannotLeaveTheirPlace) {
  // Heading tags other than h1-h6 are level-3 headings.
  const std::pair<const char*, const char*> tags[] = {
      {"h2", "h2"}, {"h6", "h6"}, {"h7", "h3"}, {"H1", "h3"}, {"script", "h3"},
      {R"(h1 onclick="x")", "h3"}, {"h1><script>alert(1)</script", "h3"}, {"", "h3"},
  };
  // The wanted name is used in both the opening and the closing tag, so a fallback that changed
  // only one of them would fail. The match is exact and case-sensitive: "H1" becomes h3.
  for (const auto& [tag, want] : tags) {
    std::string html = one({{"type", "heading"}, {"tag", tag}, {"children", {text("t")}}});
    EXPECT_EQ(html, std::string("<") + want + R"( style="white-space: pre-wrap">t</)" + want + ">") << tag;
  }

  // Colours must be CSS colours; every style value is escaped for its attribute.
  const std::pair<const char*, const char*> styles[] = {
      {R"x(color: red" onmouseover="alert(1))x", ""},
      {"color: expression(alert(1))", ""},
      {"background: url(http://evil/x.png)", ""},
      {"color: #12345g", ""},
      {"color: rgb(1, 2, 3); background-color: hsla(120deg 50% 50% / .5)",
       R"x(<span style="color: rgb(1, 2, 3); background-color: hsla(120deg 50% 50% / .5)">t</span>)x"},
      {R"(font-family: "Segoe UI"><script>x</script>)",
       R"(<span style="font-family: &quot;Segoe UI&quot;&gt;&lt;script&gt;x&lt;/script&gt;">t</span>)"},
      {"font-family: 'Courier New' & co", R"(<span style="font-family: &#39;Courier New&#39; &amp; co">t</span>)"},
      {" ; ;  ", ""},
  };
  // Declarations are judged one by one. A colour property with a bad value is dropped, as is the
  // background shorthand here, while font-family is kept and escaped.
  for (const auto& [style, span] : styles) {
    std::string html = one({{"type", "paragraph"}, {"children", {text("t", 0, style)}}});
    // An empty expectation means no span at all, not a span with an empty style: once no
    // declaration is left, the text stands bare.
    std::string inner = *span ? span : "t";
    EXPECT_EQ(html, R"(<p style="white-space: pre-wrap">)" + inner + "</p>") << style;
  }

  // Non-integer or negative format bits add no markup; text is escaped.
  EXPECT_EQ(one({{"type", "paragraph"}, {"children", {{{"type", "text"}, {"text", "<x>"}, {"format", "1"}},
                                                       {{"type", "text"}, {"text", "y"}, {"format", -1}},
                                                       {{"type", "text"}, {"text", 3}}}}}),
            R"(<p style="white-space: pre-wrap">&lt;x&gt;y</p>)");
}

TEST(CssColour, Grammar) {
  // Names ignore case and may have blanks around them. Hex colours take 3, 4, 6 or 8 digits.
  // Functions take three components plus an optional alpha, set off by commas or, in the
  // blank-separated form, by a slash.
  const char* good[] = {"red", "RebeccaPurple", " transparent ", "currentColor", "#abc", "#ABCD",
                        "#a1b2c3", "#a1b2c3d4", "rgb(1,2,3)", "rgba(10%, 20%, 30%, 0.5)",
                        "rgb(1 2 3 / 50%)", "hsl(120, 50%, 50%)", "hsl(2.5turn 10% 10%)", "hwb(0 0% 0%)"};
  // The whole string has to be one colour, so "red;" and "red blue" fail although they begin with
  // a valid name. "rgb(1e,2,3)" fails because an exponent without digits is no number.
  const char* bad[] = {"", "redd", "#ab", "#abcde", "#ggg", "rgb(1,2)", "rgb(1,2,3,4,5)", "rgb(a,b,c)",
                       "rgb(1,2,3", "url(x)", "red;", "red blue", "expression(1)", "rgb(1 2 3 / 4 / 5)",
                       "var(--x)", "rgb(1e,2,3)"};
  for (const char* c : good) EXPECT_TRUE(is_css_colour(c)) << c;
  for (const char* c : bad) EXPECT_FALSE(is_css_colour(c)) << c;
}

}  // namespace
}  // namespace regex_analysis::reports
