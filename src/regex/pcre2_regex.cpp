/*
 * Compiles a pattern into an `Impl` that owns everything a match needs, and answers searches from
 * it. Each search goes through `run`, which has PCRE2 write the spans into the shared `data`;
 * `find_span` and `find` read them from there at once, since the next `run` overwrites them. A
 * return code of zero or more is a match, PCRE2_ERROR_NOMATCH is a plain "no", and anything else
 * becomes an error text.
 */
#include "regex/pcre2_regex.hpp"

#include <fmt/format.h>

#include "regex/pcre2_code.hpp"

namespace regex {

struct Pcre2Regex::Impl {
  std::unique_ptr<detail::Pcre2Code> code;
  pcre2_match_context* context = nullptr;
  pcre2_jit_stack* stack = nullptr;
  pcre2_match_data* data = nullptr;

  // `code` is destroyed after this body, so the match data goes before the pattern it was made
  // from. The null checks cover an `Impl` that `compile` drops half built.
  ~Impl() {
    if (data) pcre2_match_data_free(data);
    if (context) pcre2_match_context_free(context);
    if (stack) pcre2_jit_stack_free(stack);
  }
};

std::expected<Pcre2Regex, std::string> Pcre2Regex::compile(std::string_view pattern, Pcre2Options options) {
  uint32_t flags = 0;
  if (options.caseless) flags |= PCRE2_CASELESS;
  if (options.multiline) flags |= PCRE2_MULTILINE;
  if (options.unicode) flags |= PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF;
  auto code = detail::compile_pcre2(pattern, flags);
  if (!code) return std::unexpected(code.error());
  auto impl = std::make_unique<Impl>();
  impl->code = std::move(*code);
  impl->context = pcre2_match_context_create(nullptr);
  if (impl->code->jit) {
    // Starts at 32 KiB and may grow to 8 MiB. Failing to get it is no error: the JIT then uses its
    // small default stack.
    impl->stack = pcre2_jit_stack_create(32 * 1024, 8 * 1024 * 1024, nullptr);
    if (impl->stack) pcre2_jit_stack_assign(impl->context, nullptr, impl->stack);
  }
  // Sized from the pattern, so `find` has a pair of offsets to read for every group.
  impl->data = pcre2_match_data_create_from_pattern(impl->code->code, nullptr);
  if (!impl->context || !impl->data) return std::unexpected(std::string("out of memory"));
  return Pcre2Regex(std::move(impl));
}

Pcre2Regex::Pcre2Regex(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// A moved-from object has a null `impl_`: it may be destroyed or assigned to, but not searched.
Pcre2Regex::Pcre2Regex(Pcre2Regex&&) noexcept = default;
Pcre2Regex& Pcre2Regex::operator=(Pcre2Regex&&) noexcept = default;
Pcre2Regex::~Pcre2Regex() = default;

std::expected<int, std::string> Pcre2Regex::run(std::string_view text, std::size_t start) {
  int rc = detail::run_pcre2(*impl_->code, text, start, impl_->data, impl_->context);
  if (rc >= 0 || rc == PCRE2_ERROR_NOMATCH) return rc;
  PCRE2_UCHAR buf[256];
  int n = pcre2_get_error_message(rc, buf, sizeof buf);
  return std::unexpected(n < 0 ? fmt::format("PCRE2 match error {}", rc)
                               : std::string(reinterpret_cast<char*>(buf), n));
}

std::expected<bool, std::string> Pcre2Regex::is_match(std::string_view text, std::size_t start) {
  auto rc = run(text, start);
  if (!rc) return std::unexpected(rc.error());
  return *rc >= 0;
}

std::expected<std::optional<std::pair<std::size_t, std::size_t>>, std::string> Pcre2Regex::find_span(
    std::string_view text, std::size_t start) {
  auto rc = run(text, start);
  if (!rc) return std::unexpected(rc.error());
  if (*rc < 0) return std::optional<std::pair<std::size_t, std::size_t>>{};
  PCRE2_SIZE* ov = pcre2_get_ovector_pointer(impl_->data);
  return std::optional<std::pair<std::size_t, std::size_t>>{std::pair{ov[0], ov[1]}};
}

std::expected<bool, std::string> Pcre2Regex::find(std::string_view text, Captures& caps, std::size_t start) {
  auto rc = run(text, start);
  if (!rc) return std::unexpected(rc.error());
  std::size_t groups = impl_->code->groups;
  caps.reset(groups);
  if (*rc < 0) return false;
  PCRE2_SIZE* ov = pcre2_get_ovector_pointer(impl_->data);
  for (std::size_t g = 0; g < groups; ++g) {
    // A group that took no part is skipped: `(a)|(b)` on "b" leaves pair 1 unset and gives group 2
    // the span 0,1.
    if (ov[2 * g] != PCRE2_UNSET) caps.set(g, ov[2 * g], ov[2 * g + 1]);
  }
  return true;
}

std::size_t Pcre2Regex::captures_len() const { return impl_->code->groups; }
const std::vector<std::optional<std::string>>& Pcre2Regex::capture_names() const { return impl_->code->names; }
bool Pcre2Regex::jit() const { return impl_->code->jit; }

}  // namespace regex
