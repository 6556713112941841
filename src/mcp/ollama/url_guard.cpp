/*
 * Refusals are decided in two stages: a scan of the raw characters, then libcurl's parse of the
 * same text, with is_local_host judging the host from each. The scan comes first, so libcurl
 * parses for the check only when the scanned host is already local. The refusal messages quote the
 * URL through redact_url, which does a parse of its own. Nothing is kept between calls; the one
 * outside input is the flag that validate_ollama_url loads.
 */
#include "mcp/ollama/url_guard.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <array>
#include <cstring>
#include <memory>

#include <fmt/format.h>

#include "mcp/state.hpp"

namespace mcp::ollama {

namespace {

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  // Only A to Z change ('A' is 65, 65 + 32 = 97 is 'a'), so the result doesn't depend on the
  // locale and bytes above 127 stay as they are.
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

std::string parse_message(std::string_view url) { return fmt::format("Cannot parse Ollama URL: {}", redact_url(url)); }

std::string not_local_message(std::string_view url) {
  return fmt::format(
      "Ollama URL '{}' is not local. Enable \"Allow non-local Ollama servers\" in Preferences \u2192 MCP Server to use "
      "this URL.",
      redact_url(url));
}

// Exactly four decimal parts of 0..255, no leading zeros.
bool dotted_ipv4(std::string_view text, std::array<unsigned, 4>& parts) {
  std::size_t i = 0;
  for (int p = 0; p < 4; ++p) {
    if (p > 0) {
      if (i >= text.size() || text[i] != '.') return false;
      ++i;
    }
    // At most three digits are taken per part, so value never exceeds 999 and can't overflow.
    std::size_t start = i;
    unsigned value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 3) value = value * 10 + (text[i++] - '0');
    const std::size_t digits = i - start;
    // An empty part ("1..2.3"), a part above 255 ("256") and a leading zero ("01") fail here,
    // while a single "0" passes.
    if (digits == 0 || value > 255 || (digits > 1 && text[start] == '0')) return false;
    // A fourth digit is refused: "1270.0.0.1" reads 127 and then meets the 0.
    if (i < text.size() && text[i] >= '0' && text[i] <= '9') return false;
    parts[p] = value;
  }
  // Text left over after the fourth part fails, so "127.0.0.1.example" is not an address.
  return i == text.size();
}

// The host part of the address as the text reads: after "://", up to the
// first "/", after the last "@", before the port.
enum class HostRead { Host, NoScheme, OpenBracket };
HostRead text_host(std::string_view url, std::string& host) {
  const std::size_t sep = url.find("://");
  if (sep == std::string_view::npos) return HostRead::NoScheme;
  std::string_view rest = url.substr(sep + 3);
  rest = rest.substr(0, rest.find('/'));
  if (std::size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  // Brackets are handled before the port, because the colons inside an IPv6 address would
  // otherwise be taken for the port separator: "[::1]:11434" gives "::1".
  if (!rest.empty() && rest.front() == '[') {
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos) return HostRead::OpenBracket;
    host = lower_ascii(rest.substr(1, close - 1));
  } else if (std::size_t colon = rest.rfind(':'); colon != std::string_view::npos) {
    host = lower_ascii(rest.substr(0, colon));
  } else {
    host = lower_ascii(rest);
  }
  return HostRead::Host;
}

struct UrlFree {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct TextFree {
  void operator()(char* p) const { curl_free(p); }
};

// Gives nullopt both when the part is absent and when libcurl reports an error. The returned
// string is a copy made before `held` frees libcurl's buffer.
std::optional<std::string> part(CURLU* u, CURLUPart which) {
  char* raw = nullptr;
  if (curl_url_get(u, which, &raw, 0) != CURLUE_OK || !raw) return std::nullopt;
  std::unique_ptr<char, TextFree> held(raw);
  return std::string(raw);
}

}  // namespace

bool is_local_host(std::string_view host) {
  if (host == "localhost" || host == "127.0.0.1" || host == "::1" || host == "0.0.0.0") return true;
  // The leading dot matters: "app.localhost" matches, "mylocalhost" does not.
  if (host.ends_with(".localhost")) return true;
  std::array<unsigned, 4> v4{};
  if (dotted_ipv4(host, v4)) return v4[0] == 127 || (v4[0] == 0 && v4[1] == 0 && v4[2] == 0 && v4[3] == 0);
  // An IPv6 text form; a zone index is refused by inet_pton.
  std::string text(host);
  unsigned char b[16];
  // inet_pton needs a terminated string, hence the copy in `text`. Working on the 16 parsed bytes
  // makes all spellings equal: "0:0:0:0:0:0:0:1" is judged like "::1".
  if (text.find(':') == std::string::npos || inet_pton(AF_INET6, text.c_str(), b) != 1) return false;
  static constexpr unsigned char zero[16] = {};
  if (std::memcmp(b, zero, 15) == 0 && (b[15] == 0 || b[15] == 1)) return true;
  static constexpr unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  return std::memcmp(b, mapped, 12) == 0 && b[12] == 127;
}

std::expected<void, std::string> check_ollama_url(bool allow_other_hosts, std::string_view url) {
  if (allow_other_hosts) return {};
  std::string host;
  switch (text_host(url, host)) {
    case HostRead::NoScheme:
    case HostRead::OpenBracket: return std::unexpected(parse_message(url));
    case HostRead::Host: break;
  }
  if (!is_local_host(host)) return std::unexpected(not_local_message(url));
  // libcurl's reading of the same text must agree: it is what gets contacted.
  std::unique_ptr<CURLU, UrlFree> parsed(curl_url());
  if (!parsed) return std::unexpected(parse_message(url));
  const std::string text(url);
  // The flag lets schemes that libcurl doesn't support parse too, so they reach the scheme test
  // below and get its more precise message.
  if (curl_url_set(parsed.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return std::unexpected(parse_message(url));
  const auto scheme = part(parsed.get(), CURLUPART_SCHEME);
  if (!scheme || (lower_ascii(*scheme) != "http" && lower_ascii(*scheme) != "https"))
    return std::unexpected(fmt::format("Ollama URL '{}' must use http or https.", redact_url(url)));
  auto curl_host = part(parsed.get(), CURLUPART_HOST);
  if (!curl_host) return std::unexpected(not_local_message(url));
  std::string h = lower_ascii(*curl_host);
  // libcurl returns an IPv6 host with its brackets, which is_local_host doesn't accept: "[::1]"
  // becomes "::1".
  if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  if (!is_local_host(h)) return std::unexpected(not_local_message(url));
  return {};
}

std::expected<void, std::string> validate_ollama_url(const McpState& state, std::string_view url) {
  // A null flag counts as not allowed. The value is loaded on each call, so a changed setting
  // applies from the next check.
  const bool allow = state.allow_non_local_ollama && state.allow_non_local_ollama->load();
  return check_ollama_url(allow, url);
}

std::string redact_url(std::string_view url) {
  // When libcurl reads no user information there is nothing to hide.
  {
    std::unique_ptr<CURLU, UrlFree> parsed(curl_url());
    const std::string text(url);
    if (parsed && curl_url_set(parsed.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
        !part(parsed.get(), CURLUPART_USER) && !part(parsed.get(), CURLUPART_PASSWORD))
      return text;
  }
  const std::size_t sep = url.find("://");
  if (sep == std::string_view::npos) return std::string(url);
  const std::size_t start = sep + 3;
  // Without a slash after the host, find gives npos and min picks the end of the text.
  const std::size_t end = std::min(url.size(), url.find('/', start));
  const std::size_t at = url.substr(start, end - start).rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  return fmt::format("{}***{}", url.substr(0, start), url.substr(start + at));
}

}  // namespace mcp::ollama
