/*
 * Runs the search commands through the registry on small memory buffers and compares most answers
 * as dumped JSON, so key order and null values count too. A test opens its text, keeps the file id
 * and passes it to each command. `search_file` stores its matches with the source, and
 * `get_search_results` and `highlight_search_results` work from that stored list, so their answers
 * depend on the search that ran last. `search_file_substring_lines` takes a plain text instead of
 * a pattern and answers the line numbers directly.
 */
#include <string>

#include "command_fixture.hpp"

namespace {

using SearchCommands = CommandFixture;

const char* kLines =
    "a cat sat\n"      // 0
    "concatenate\n"    // 1
    "catalog\n"        // 2
    "hotdog\n"         // 3
    "dogma\n"          // 4
    "an ERROR here\n"  // 5
    "an error here\n"  // 6
    "añb\n"            // 7
    "ñ=1";             // 8

// `max_results` is JSON so that null can stand for no cap, while 0 is a real cap that stops before
// the first line.
struct SearchCase {
  const char* pattern;
  bool case_sensitive;
  bool whole_word;
  command_layer::Json max_results;
  const char* answer;
};

TEST_F(SearchCommands, SearchFileAnswersWithItsExactKeys) {
  std::string id = open_text(kLines);
  const SearchCase cases[] = {
      {"cat", true, false, nullptr, R"({"totalMatches":3,"matchLineNumbers":[0,1,2],"completed":true})"},
      {"cat", true, true, nullptr, R"({"totalMatches":1,"matchLineNumbers":[0],"completed":true})"},
      // Boundaries around every alternative: neither catalog nor hotdog.
      {"cat|dog", true, true, nullptr, R"({"totalMatches":1,"matchLineNumbers":[0],"completed":true})"},
      {"cat|dog", true, false, nullptr, R"({"totalMatches":5,"matchLineNumbers":[0,1,2,3,4],"completed":true})"},
      {"ERROR", false, false, nullptr, R"({"totalMatches":2,"matchLineNumbers":[5,6],"completed":true})"},
      {"ERROR", true, false, nullptr, R"({"totalMatches":1,"matchLineNumbers":[5],"completed":true})"},
      {"Ñ", false, false, nullptr, R"({"totalMatches":2,"matchLineNumbers":[7,8],"completed":true})"},
      {R"(^\w=\d$)", true, false, nullptr, R"({"totalMatches":1,"matchLineNumbers":[8],"completed":true})"},
      {"cat", true, false, 0, R"({"totalMatches":0,"matchLineNumbers":[],"completed":false})"},
      {"cat", true, false, 2, R"({"totalMatches":2,"matchLineNumbers":[0,1],"completed":false})"},
      // The cap is tested before each further line, matching or not.
      {"cat", true, false, 3, R"({"totalMatches":3,"matchLineNumbers":[0,1,2],"completed":false})"},
      {"=1", true, false, 1, R"({"totalMatches":1,"matchLineNumbers":[8],"completed":true})"},
      {"zebra", true, false, nullptr, R"({"totalMatches":0,"matchLineNumbers":[],"completed":true})"},
  };
  for (const auto& c : cases) {
    command_layer::Json args = {{"fileId", id}, {"pattern", c.pattern}, {"caseSensitive", c.case_sensitive},
                      {"wholeWord", c.whole_word}, {"maxResults", c.max_results}};
    auto r = registry.call("search_file", args);
    ASSERT_TRUE(r.has_value()) << c.pattern << ": " << r.error();
    EXPECT_EQ(r->dump(), c.answer) << c.pattern << " ww=" << c.whole_word << " max=" << c.max_results;
    // The cases share one source, so equal sizes also show that each search replaces the matches
    // of the one before, even when it finds none.
    auto stored = registry.call("get_search_results", {{"fileId", id}, {"offset", 0}, {"limit", 100}});
    EXPECT_EQ(stored->size(), (*r)["totalMatches"].get<std::size_t>()) << c.pattern;
  }
}

TEST_F(SearchCommands, EmptySourceAndErrors) {
  std::string empty = open_text("");
  // `maxResults` may be left out, unlike `wholeWord`, whose absence is an error at the end of this
  // test.
  auto r = registry.call("search_file", {{"fileId", empty}, {"pattern", "x"}, {"caseSensitive", true}, {"wholeWord", false}});
  EXPECT_EQ(r->dump(), R"({"totalMatches":0,"matchLineNumbers":[],"completed":true})");

  auto missing = registry.call("search_file", {{"fileId", "nope"}, {"pattern", "x"}, {"caseSensitive", true}, {"wholeWord", false}});
  EXPECT_EQ(missing.error(), "File not found: nope");
  for (const char* name : {"get_search_results", "highlight_search_results", "clear_line_meta", "search_file_substring_lines"}) {
    // One set of arguments serves all four commands: it holds what each requires, so that the call
    // fails on the unknown file and not on a missing argument. Keys a command does not know do no
    // harm.
    auto e = registry.call(name, {{"fileId", "nope"}, {"offset", 0}, {"limit", 1}, {"bgColor", "red"}, {"query", "a"}});
    EXPECT_EQ(e.error(), "File not found: nope") << name;
  }
  auto noarg = registry.call("search_file", {{"fileId", empty}, {"pattern", "x"}, {"caseSensitive", true}});
  EXPECT_FALSE(noarg.has_value());
}

TEST_F(SearchCommands, RecordsHoldByteSpansAndGroups) {
  std::string id = open_text("añb\nb\nk=v\n");
  auto search = [&](const char* pattern) {
    return registry.call("search_file", {{"fileId", id}, {"pattern", pattern}, {"caseSensitive", true}, {"wholeWord", false}});
  };
  auto page = [&](int offset, int limit) {
    return registry.call("get_search_results", {{"fileId", id}, {"offset", offset}, {"limit", limit}})->dump();
  };
  ASSERT_TRUE(search("(a)|(b)"));
  EXPECT_EQ(page(0, 10),
            R"([{"lineNumber":0,"lineText":"añb","matchStart":0,"matchEnd":1,"captureGroups":[{"index":1,"name":null,"text":"a","start":0,"end":1}]},)"
            R"({"lineNumber":1,"lineText":"b","matchStart":0,"matchEnd":1,"captureGroups":[{"index":2,"name":null,"text":"b","start":0,"end":1}]}])");
  EXPECT_EQ(page(1, 1), R"([{"lineNumber":1,"lineText":"b","matchStart":0,"matchEnd":1,"captureGroups":[{"index":2,"name":null,"text":"b","start":0,"end":1}]}])");
  // An offset past the end and a limit of 0 answer an empty list, not an error.
  EXPECT_EQ(page(2, 10), "[]");
  EXPECT_EQ(page(0, 0), "[]");

  // Offsets count UTF-8 bytes and the end is exclusive. In "añb" the ñ fills bytes 1 and 2 and b
  // is byte 3, so the match is 1 to 4 and the group 3 to 4.
  ASSERT_TRUE(search(R"(ñ(?<last>b))"));
  EXPECT_EQ(page(0, 10),
            R"([{"lineNumber":0,"lineText":"añb","matchStart":1,"matchEnd":4,"captureGroups":[{"index":1,"name":"last","text":"b","start":3,"end":4}]}])");

  // A failed search leaves the stored list in place.
  auto bad = search("(unclosed");
  ASSERT_FALSE(bad.has_value());
  // Only the prefix is checked, as the rest is the regex engine's own wording.
  EXPECT_TRUE(bad.error().starts_with("Invalid regex: ")) << bad.error();
  // The one record left is that of the search for ñ followed by b.
  EXPECT_EQ(registry.call("get_search_results", {{"fileId", id}, {"offset", 0}, {"limit", 10}})->size(), 1u);
}

// Patterns that make PCRE2 run out of its budget: the engine answers what
// RE2 finds where RE2 is exact, and an error where nothing exact is left,
// never an empty result.
TEST_F(SearchCommands, AnEngineThatGaveUpIsNeverAnEmptyResult) {
  // Forty a's without a c after them make `(a+)+c` try a number of splits that doubles with each
  // letter. The x behind them lets the other alternative match, so an empty answer would be
  // plainly wrong.
  const std::string as(40, 'a');
  std::string ascii = as + " x\n" + as + " x\n";
  std::string id = open_text(ascii);
  std::string wide = open_text("\u00E9 " + as + " x\n");
  // The last case has no exact fallback: RE2 takes only ASCII letters, digits and the underscore
  // as word characters, so its word boundaries cannot be relied on in a text with é. The same
  // pattern on the ASCII text is answered.
  struct Case {
    const std::string* file;
    const char* pattern;
    bool whole_word;
    const char* answer;  // nullptr: an error
  } cases[] = {
      {&id, R"(\b(a+)+c|x)", false, R"({"totalMatches":2,"matchLineNumbers":[0,1],"completed":true})"},
      {&id, R"((a+)+c|x)", true, R"({"totalMatches":2,"matchLineNumbers":[0,1],"completed":true})"},
      {&id, R"((a+)+c|(x))", false, R"({"totalMatches":2,"matchLineNumbers":[0,1],"completed":true})"},
      {&wide, R"((a+)+c|x)", true, nullptr},
  };
  for (const auto& c : cases) {
    auto r = registry.call("search_file", {{"fileId", *c.file}, {"pattern", c.pattern}, {"caseSensitive", true},
                                           {"wholeWord", c.whole_word}});
    if (!c.answer) {
      ASSERT_FALSE(r.has_value()) << c.pattern << ": " << r->dump();
      EXPECT_TRUE(r.error().starts_with("Search error: ")) << r.error();
      continue;
    }
    ASSERT_TRUE(r.has_value()) << c.pattern << ": " << r.error();
    EXPECT_EQ(r->dump(), c.answer) << c.pattern;
  }
}

TEST_F(SearchCommands, ChunkBordersKeepLineNumbers) {
  std::string text;
  for (int i = 0; i < 5003; ++i) text += (i == 4999 || i == 5000 || i == 5002) ? "hit\n" : "miss\n";
  std::string id = open_text(text);
  auto r = registry.call("search_file", {{"fileId", id}, {"pattern", "hit"}, {"caseSensitive", true}, {"wholeWord", false}});
  EXPECT_EQ(r->dump(), R"({"totalMatches":3,"matchLineNumbers":[4999,5000,5002],"completed":true})");
  auto sub = registry.call("search_file_substring_lines", {{"fileId", id}, {"query", "HIT"}});
  EXPECT_EQ(sub->dump(), "[4999,5000,5002]");
}

TEST_F(SearchCommands, HighlightsComeBackThroughLinesWithMeta) {
  std::string id = open_text("x error y\nnothing\nERROR\n");
  auto meta = [&] { return registry.call("get_lines_with_meta", {{"fileId", id}, {"start", 0}, {"end", 3}})->dump(); };
  ASSERT_TRUE(registry.call("search_file", {{"fileId", id}, {"pattern", "error"}, {"caseSensitive", false}, {"wholeWord", true}}));
  EXPECT_EQ(*registry.call("highlight_search_results", {{"fileId", id}, {"bgColor", "#ff0"}}), command_layer::Json(2));
  // Highlighting again replaces the first colour: the lines below carry one decoration each, in
  // the second colour, not two.
  EXPECT_EQ(*registry.call("highlight_search_results", {{"fileId", id}, {"bgColor", "#0f0"}}), command_layer::Json(2));
  EXPECT_EQ(meta(),
            R"([{"lineNumber":0,"text":"x error y","decorations":[{"start":2,"end":7,"bgColor":"#0f0","underline":false}]},)"
            R"({"lineNumber":1,"text":"nothing","decorations":[]},)"
            R"({"lineNumber":2,"text":"ERROR","decorations":[{"start":0,"end":5,"bgColor":"#0f0","underline":false}]}])");
  EXPECT_EQ(*registry.call("clear_line_meta", {{"fileId", id}}), command_layer::Json(nullptr));
  // Looks for the key and not for a colour, so a decoration of any colour left behind would fail.
  EXPECT_EQ(meta().find("bgColor"), std::string::npos);

  // No stored matches: everything is cleared and 0 answered.
  ASSERT_TRUE(registry.call("highlight_search_results", {{"fileId", id}, {"bgColor", "red"}}));
  ASSERT_TRUE(registry.call("search_file", {{"fileId", id}, {"pattern", "zzz"}, {"caseSensitive", true}, {"wholeWord", false}}));
  // The red highlights of the earlier search must go although this one found nothing; leaving
  // early on an empty list would keep them on screen.
  EXPECT_EQ(*registry.call("highlight_search_results", {{"fileId", id}, {"bgColor", "red"}}), command_layer::Json(0));
  EXPECT_EQ(meta().find("bgColor"), std::string::npos);
}

// Case-insensitive find folds both sides fully: a final sigma, a dotted
// capital I, a sharp s and a Kelvin sign meet their other forms.
TEST_F(SearchCommands, SubstringLinesFoldCaseFully) {
  std::string id = open_text("\u03BF\u03B4\u03BF\u03C2\ni\u0307stanbul\nSTRASSE\nStra\u00DFe\n5 \u212A\nistanbul\n");
  struct Case {
    const char* query;
    const char* answer;
  } cases[] = {
      {"\u039F\u0394\u039F\u03A3", "[0]"},  // ΟΔΟΣ finds οδος
      {"\u0130stanbul", "[1]"},               // İstanbul finds i̇stanbul, not istanbul
      {"stra\u00DFe", "[2,3]"},               // ß is ss
      {"5 k", "[4]"},                          // the Kelvin sign is k
  };
  for (const auto& c : cases) {
    auto r = registry.call("search_file_substring_lines", {{"fileId", id}, {"query", c.query}});
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(r->dump(), c.answer) << c.query;
  }
}

TEST_F(SearchCommands, SubstringLines) {
  std::string id = open_text("error one\nError two\nERROR three\nnone\nÄB here\n");
  struct Case {
    command_layer::Json args;
    const char* answer;
  } cases[] = {
      {{{"query", "  ERROR  "}}, "[0,1,2]"},
      {{{"query", "  ERROR  "}, {"caseInsensitive", nullptr}}, "[0,1,2]"},
      {{{"query", "ERROR"}, {"caseInsensitive", false}}, "[2]"},
      {{{"query", "   "}}, "[]"},
      {{{"query", "äb"}}, "[4]"},
      {{{"query", "äb"}, {"caseInsensitive", false}}, "[]"},
  };
  // Not const, because the file id is known only at run time and is added to each case here.
  for (auto& c : cases) {
    c.args["fileId"] = id;
    auto r = registry.call("search_file_substring_lines", c.args);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(r->dump(), c.answer) << c.args.dump();
  }
}

}  // namespace
