// The model-server guard as a pure function of the flag and the address
// text: which addresses count as this machine, the exact refusal texts, the
// "?@" form that reads as local by text but as another host to libcurl,
// and user information kept out of every message. No connection is made.
#include <gtest/gtest.h>

#include <string>

#include "mcp/ollama/url_guard.hpp"

namespace ollama_guard_test {
namespace {

using mcp::ollama::check_ollama_url;

std::string not_local(const std::string& shown) {
  return "Ollama URL '" + shown +
         "' is not local. Enable \"Allow non-local Ollama servers\" in Preferences \u2192 MCP Server to use this URL.";
}
std::string unparsable(const std::string& shown) { return "Cannot parse Ollama URL: " + shown; }

struct Case {
  const char* url;
  std::string refusal;  // empty: accepted
};

TEST(OllamaGuard, LocalAddressesPassAndOthersAreRefusedWithTheirTexts) {
  const Case cases[] = {
      {"http://localhost:11434", ""},
      {"http://LocalHost:11434", ""},
      {"https://localhost", ""},
      {"http://127.0.0.1:11434", ""},
      {"http://127.0.0.2:8080/", ""},
      {"http://127.255.255.254", ""},
      {"http://0.0.0.0:11434", ""},
      {"http://[::1]:11434", ""},
      {"http://[::ffff:127.0.0.1]:11434", ""},
      {"http://model.localhost:11434", ""},
      {"http://user@127.0.0.1:11434", ""},
      {"localhost:11434", unparsable("localhost:11434")},
      {"http://[::1:11434", unparsable("http://[::1:11434")},
      {"http://::1", not_local("http://::1")},
      {"http://192.168.1.20:11434", not_local("http://192.168.1.20:11434")},
      {"http://10.0.0.1", not_local("http://10.0.0.1")},
      {"http://127.1:11434", not_local("http://127.1:11434")},
      {"http://127.0.0.01:11434", not_local("http://127.0.0.01:11434")},
      {"http://[::ffff:10.0.0.1]:11434", not_local("http://[::ffff:10.0.0.1]:11434")},
      {"http://[::ffff:0.0.0.0]:11434", not_local("http://[::ffff:0.0.0.0]:11434")},
      {"http://[::127.0.0.2]:11434", not_local("http://[::127.0.0.2]:11434")},
      {"http://localhost.example.com", not_local("http://localhost.example.com")},
      {"http://localhost?x", not_local("http://localhost?x")},
      {"http://:11434", not_local("http://:11434")},
      // Reads as 127.0.0.1 after the last "@", but libcurl would contact
      // evil.example: refused on libcurl's reading.
      {"http://evil.example?@127.0.0.1:11434", not_local("http://evil.example?@127.0.0.1:11434")},
      {"http://evil.example#@127.0.0.1:11434", not_local("http://evil.example#@127.0.0.1:11434")},
      {"ftp://localhost:11434", "Ollama URL 'ftp://localhost:11434' must use http or https."},
      {"file://localhost/etc/passwd", "Ollama URL 'file://localhost/etc/passwd' must use http or https."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto got = check_ollama_url(false, c.url);
    if (c.refusal.empty()) {
      EXPECT_TRUE(got.has_value()) << got.error();
    } else {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error(), c.refusal);
    }
  }
}

TEST(OllamaGuard, AllowingOtherHostsAcceptsEveryText) {
  for (const char* url : {"http://192.168.1.20:11434", "not an address", "http://evil.example?@127.0.0.1"})
    EXPECT_TRUE(check_ollama_url(true, url).has_value()) << url;
}

TEST(OllamaGuard, MessagesNeverQuoteUserInformation) {
  auto got = check_ollama_url(false, "http://alice:s3cret@192.168.1.20:11434/x");
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error(), not_local("http://***@192.168.1.20:11434/x"));
  EXPECT_EQ(got.error().find("s3cret"), std::string::npos);

  const struct {
    const char* in;
    const char* out;
  } redactions[] = {
      {"http://alice:s3cret@localhost:11434", "http://***@localhost:11434"},
      {"http://token@localhost", "http://***@localhost"},
      {"http://localhost:11434/a@b", "http://localhost:11434/a@b"},
      {"http://evil.example?@127.0.0.1:11434", "http://evil.example?@127.0.0.1:11434"},
      {"no scheme at all", "no scheme at all"},
  };
  for (const auto& r : redactions) EXPECT_EQ(mcp::ollama::redact_url(r.in), r.out) << r.in;
}

}  // namespace
}  // namespace ollama_guard_test
