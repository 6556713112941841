// Which navigations stay in the window and which go to the desktop opener.
#include <gtest/gtest.h>

#include "shell/window_host.hpp"

TEST(WindowNavigation, OnlyTheAppOriginStaysAndOnlyWebAndMailGoOut) {
  const std::string origin = "http://127.0.0.1:4100";
  struct Case {
    const char* uri;
    bool same;
    bool external;
  } cases[] = {
      {"http://127.0.0.1:4100/", true, true},
      {"http://127.0.0.1:4100/#token=abc", true, true},
      {"http://127.0.0.1:4100", true, true},
      {"http://127.0.0.1:4100?x=1", true, true},
      {"http://127.0.0.1:41000/", false, true},
      {"http://127.0.0.1:4100.evil.example/", false, true},
      {"https://example.org/docs", false, true},
      {"mailto:someone@example.org", false, true},
      {"file:///etc/passwd", false, false},
      {"javascript:alert(1)", false, false},
      {"smb://host/share", false, false},
  };
  for (auto& c : cases) {
    EXPECT_EQ(shell::WindowHost::same_origin(c.uri, origin), c.same) << c.uri;
    EXPECT_EQ(shell::WindowHost::opens_externally(c.uri), c.external) << c.uri;
  }
}

// A report preview is an inline frame: its srcdoc document loads in the
// window; blobs, data URLs and other about: pages do not.
TEST(WindowNavigation, InlineFramesOfThePageLoadInPlace) {
  const std::string origin = "http://127.0.0.1:4100";
  struct Case {
    const char* uri;
    bool in_place;
  } cases[] = {
      {"http://127.0.0.1:4100/", true},
      {"about:srcdoc", true},
      {"blob:http://127.0.0.1:4100/1b4e28ba-2fa1-11d2-883f-0016d3cca427", false},
      {"blob:http://127.0.0.1:41000/1b4e28ba", false},
      {"blob:http://127.0.0.1:4100", false},
      {"blob:https://example.org/1b4e28ba", false},
      {"about:srcdoc2", false},
      {"about:blank", false},
      {"data:text/html,<p>x</p>", false},
      {"https://example.org/", false},
      {"file:///etc/passwd", false},
  };
  for (auto& c : cases) EXPECT_EQ(shell::WindowHost::loads_in_place(c.uri, origin), c.in_place) << c.uri;
}
