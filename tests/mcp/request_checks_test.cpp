// The agent server's request checks as tables: query decoding, the
// permitted origins and hosts, and which token a request offers.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "mcp/addresses.hpp"
#include "mcp/server/query.hpp"
#include "mcp/server/request_checks.hpp"

namespace mcp_checks_test {
namespace {

using mcp::server::offered_token;
using mcp::server::TokenSource;

TEST(McpQuery, PercentDecodingTable) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"%41", "A"},         {"%4", "%4"},           {"%", "%"},         {"%G1", "%G1"},
      {"%%41", "%A"},       {"%C3%A9", "\xC3\xA9"}, {"%FF", "\xEF\xBF\xBD"}, {"a+b", "a b"},
      {"a%2Bb", "a+b"},     {"%2b", "+"},           {"plain", "plain"}, {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(mcp::server::percent_decode(c.in), c.out) << c.in;
}

TEST(McpQuery, FormPairsKeepOrderAndSkipEmptyPieces) {
  auto pairs = mcp::server::url_form_decoded("a&&token=x&token=y&k=v=w&%74oken=z");
  std::vector<std::pair<std::string, std::string>> want = {
      {"a", ""}, {"token", "x"}, {"token", "y"}, {"k", "v=w"}, {"token", "z"}};
  EXPECT_EQ(pairs, want);
}

TEST(McpQuery, PercentEncodingRoundTrips) {
  const std::string token = "a+b c&d=e/f%g\xC3\xA9";
  std::string encoded = mcp::percent_encode(token);
  EXPECT_EQ(encoded, "a%2Bb%20c%26d%3De%2Ff%25g%C3%A9");
  EXPECT_EQ(mcp::server::percent_decode(encoded), token);
  EXPECT_EQ(mcp::percent_encode("AZaz09-._~"), "AZaz09-._~");
}

TEST(McpChecks, OriginTable) {
  struct Case {
    const char* origin;
    bool allowed;
  } cases[] = {
      {"http://localhost:1420", true},
      {"http://127.0.0.1:5173", true},
      {"http://localhost:", true},  // nothing after the colon is examined
      {"http://localhost", false},
      {"https://localhost:1420", false},
      {"HTTP://LOCALHOST:1420", false},
      {"http://[::1]:1420", false},
      {"http://localhost.evil.example", false},
      {"http://evil.example", false},
      {"null", false},  // sandboxed and file pages carry no trust
      {"", false},
      {"http://localhost:1420\x7f", false},
      {"http://127.0.0.1:1\xC3\xA9", false},
  };
  for (const Case& c : cases) EXPECT_EQ(mcp::server::is_allowed_origin(c.origin), c.allowed) << c.origin;
}

TEST(McpChecks, HostMustNameOurPort) {
  EXPECT_TRUE(mcp::server::is_allowed_host("127.0.0.1:7447", 7447));
  EXPECT_TRUE(mcp::server::is_allowed_host("localhost:7447", 7447));
  for (const char* host : {"127.0.0.1:7448", "localhost", "127.0.0.1", "evil.example:7447", "LOCALHOST:7447",
                           "[::1]:7447", ""})
    EXPECT_FALSE(mcp::server::is_allowed_host(host, 7447)) << host;
}

TEST(McpChecks, OfferedTokenPrecedenceTable) {
  struct Case {
    std::optional<std::string> authorization;
    std::string target;
    std::optional<std::string> token;  // none: nothing offered
    TokenSource source = TokenSource::Header;
  } cases[] = {
      {"Bearer abc", "/sse", "abc", TokenSource::Header},
      {"Bearer   abc  ", "/sse", "abc", TokenSource::Header},
      {"Bearer abc", "/sse?token=xyz", "abc", TokenSource::Header},
      // The empty header token wins over a good query token.
      {"Bearer ", "/sse?token=xyz", "", TokenSource::Header},
      // Another scheme word, or this one in other letter case, is no header token.
      {"bearer abc", "/sse?token=xyz", "xyz", TokenSource::Query},
      {"Basic abc", "/sse?token=xyz", "xyz", TokenSource::Query},
      // "Bearer " with its blank dropped by the HTTP reader: still the empty token.
      {"Bearer", "/sse?token=xyz", "", TokenSource::Header},
      {"Bearerx", "/sse?token=xyz", "xyz", TokenSource::Query},
      {"Bearer ab\xC3\xA9", "/sse?token=xyz", "xyz", TokenSource::Query},
      {std::nullopt, "/sse?a&&token=x&token=y", "x", TokenSource::Query},
      {std::nullopt, "/sse?token=a+b", "a b", TokenSource::Query},
      {std::nullopt, "/sse?token=a%2Bb", "a+b", TokenSource::Query},
      {std::nullopt, "/sse?token=", "", TokenSource::Query},
      {std::nullopt, "/sse", std::nullopt},
      {std::nullopt, "/sse?tok=x", std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<std::string_view> auth;
    if (c.authorization) auth = *c.authorization;
    auto offered = offered_token(auth, c.target);
    SCOPED_TRACE(c.authorization.value_or("(none)") + " " + c.target);
    ASSERT_EQ(offered.has_value(), c.token.has_value());
    if (!offered) continue;
    EXPECT_EQ(offered->token, *c.token);
    EXPECT_EQ(offered->source, c.source);
  }
}

TEST(McpChecks, OnlyANonEmptyEqualTokenIsAccepted) {
  using mcp::server::OfferedToken;
  using mcp::server::token_accepted;
  EXPECT_TRUE(token_accepted(OfferedToken{"secret", TokenSource::Query}, "secret"));
  EXPECT_FALSE(token_accepted(std::nullopt, "secret"));
  EXPECT_FALSE(token_accepted(OfferedToken{"", TokenSource::Header}, ""));
  EXPECT_FALSE(token_accepted(OfferedToken{"secreT", TokenSource::Header}, "secret"));
  EXPECT_FALSE(token_accepted(OfferedToken{"secret ", TokenSource::Header}, "secret"));
}

}  // namespace
}  // namespace mcp_checks_test
