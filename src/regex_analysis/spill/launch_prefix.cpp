/*
 * Forms this process's launch prefix and key once, from the clock, process id, a random nonce and
 * the user name, and reads such a key back out of a spill name. `form_launch_prefix` and
 * `launch_key_of` have to agree on the layout: the first three fields contain no underscore, while
 * the user part, which may, comes last.
 */
#include "regex_analysis/spill/launch_prefix.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <random>

#include <fmt/format.h>
#include <openssl/rand.h>

#include "util/text.hpp"

namespace regex_analysis::spill {

namespace {

std::optional<std::string_view> env_text(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  std::string_view s(v);
  // Text that is not valid UTF-8 counts as unset, so a bad USER falls back to USERNAME.
  if (!util::is_valid_utf8(s)) return std::nullopt;
  return s;
}

bool is_ascii_alnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool all_lower_hex(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::uint32_t random_nonce() {
  std::uint32_t v = 0;
  if (RAND_bytes(reinterpret_cast<unsigned char*>(&v), sizeof v) == 1) return v;
  // The process id already tells launches apart on one machine; the nonce
  // guards folders shared between machines, so a weaker source will do.
  std::random_device rd;
  return rd();
}

struct Prefix {
  std::string text;
  std::string key;
};

// The static is initialised once even when threads race to the first call; a child forked after
// that keeps the parent's text and key.
const Prefix& prefix() {
  static const Prefix p = [] {
    const std::uint64_t secs = unix_seconds_now();
    const auto pid = static_cast<std::uint64_t>(::getpid());
    const std::uint32_t nonce = random_nonce();
    Prefix out;
    out.text = form_launch_prefix(secs, pid, nonce,
                                  launch_user_part(env_text("USER"), env_text("USERNAME")));
    // Has to equal what `launch_key_of` reads from `text`, down to the zero padding of the nonce.
    out.key = fmt::format("{}_{}_{:08x}", secs, pid, nonce);
    return out;
  }();
  return p;
}

}  // namespace

std::uint64_t unix_seconds_now() {
  const auto d = std::chrono::system_clock::now().time_since_epoch();
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(d).count();
  // A negative count cast to unsigned would become a huge time.
  return secs < 0 ? 0 : static_cast<std::uint64_t>(secs);
}

std::string launch_user_part(std::optional<std::string_view> user,
                             std::optional<std::string_view> username) {
  // A USER that is set but empty still wins over USERNAME and gives an empty part.
  std::optional<std::string_view> v = user ? user : username;
  if (!v) return "unknown";
  std::string out;
  out.reserve(v->size());
  for (std::size_t i = 0; i < v->size(); ++i) {
    const auto c = static_cast<unsigned char>((*v)[i]);
    // One underscore per character, not per byte: "jé" becomes "j_".
    if ((c & 0xC0) == 0x80) continue;  // continuation byte: same character
    out.push_back(is_ascii_alnum(c) ? static_cast<char>(c) : '_');
  }
  return out;
}

std::string form_launch_prefix(std::uint64_t seconds, std::uint64_t pid, std::uint32_t nonce,
                               std::string_view user_part) {
  return fmt::format("{}_{}_{:08x}_{}", seconds, pid, nonce, user_part);
}

std::optional<std::string> launch_key_of(std::string_view after_tv) {
  std::string_view parts[3];
  std::string_view rest = after_tv;
  // Each of the three fields needs an underscore after it; the rest is ignored.
  // "1700000000_42_0000beef_a_b" gives "1700000000_42_0000beef", while "1700000000_0000beef_a_b"
  // fails because its second field is not all digits.
  for (int i = 0; i < 3; ++i) {
    const auto us = rest.find('_');
    if (us == std::string_view::npos) return std::nullopt;
    parts[i] = rest.substr(0, us);
    rest.remove_prefix(us + 1);
  }
  if (!all_digits(parts[0]) || !all_digits(parts[1]) || parts[2].size() != 8 ||
      !all_lower_hex(parts[2]))
    return std::nullopt;
  return fmt::format("{}_{}_{}", parts[0], parts[1], parts[2]);
}

const std::string& launch_prefix() { return prefix().text; }

const std::string& own_launch_key() { return prefix().key; }

}  // namespace regex_analysis::spill
