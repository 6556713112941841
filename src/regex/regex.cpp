#include "regex/regex.hpp"

#include <re2/re2.h>

#include <fmt/format.h>

#include <atomic>
#include <cstring>

#include "regex/dialect.hpp"
#include "regex/pcre2_code.hpp"

namespace regex {

// RE2's memory budget: two thirds go to the program (a quarter of that to
// its instructions), the rest to the lazy DFAs, about 16 MiB each.
inline constexpr int64_t kMaxMem = int64_t{64} << 20;

struct Regex::Impl {
  std::string source;
  std::unique_ptr<RE2> re;
  // Unicode word boundaries: matched by PCRE2 in UTF mode on text that is
  // not all ASCII.
  std::unique_ptr<detail::Pcre2Code> words;
  // Submatches of a pattern with groups, taken by PCRE2's JIT from the same
  // translated pattern (RE2 takes over should PCRE2 hit one of its limits).
  std::unique_ptr<detail::Pcre2Code> groups;
  // Matches the helper gave up on (its step limit); past a few, RE2 alone.
  mutable std::atomic<int> helper_failures{0};
  std::vector<std::optional<std::string>> names;
  bool text_anchors = false;

  // Why a pattern with word boundaries has no PCRE2 code, if so.
  std::optional<std::string> words_error;

  bool needs_words(std::string_view text) const;
};

namespace {

constexpr uint32_t kHelperStepLimit = 100000;
constexpr int kHelperFailureLimit = 8;

// Scratch space of the matching thread, reused from call to call.
struct Scratch {
  std::vector<re2::StringPiece> pieces;
  pcre2_match_data* data = nullptr;
  uint32_t pairs = 0;
  pcre2_jit_stack* stack = nullptr;
  pcre2_match_context* context = nullptr;
  // The submatch helper's context: a small step budget, so that a pattern
  // that backtracks badly goes back to RE2 quickly.
  pcre2_match_context* helper = nullptr;
  Scratch() {
    context = pcre2_match_context_create(nullptr);
    helper = pcre2_match_context_create(nullptr);
    stack = pcre2_jit_stack_create(32 * 1024, 8 * 1024 * 1024, nullptr);
    if (context && stack) pcre2_jit_stack_assign(context, nullptr, stack);
    if (helper) {
      if (stack) pcre2_jit_stack_assign(helper, nullptr, stack);
      pcre2_set_match_limit(helper, kHelperStepLimit);
    }
  }
  ~Scratch() {
    if (data) pcre2_match_data_free(data);
    if (context) pcre2_match_context_free(context);
    if (helper) pcre2_match_context_free(helper);
    if (stack) pcre2_jit_stack_free(stack);
  }
  pcre2_match_data* match_data(std::size_t groups) {
    if (!data || pairs < groups) {
      if (data) pcre2_match_data_free(data);
      pairs = static_cast<uint32_t>(std::max<std::size_t>(groups, 16));
      data = pcre2_match_data_create(pairs, nullptr);
    }
    return data;
  }
};

Scratch& scratch() {
  thread_local Scratch s;
  return s;
}

}  // namespace

std::expected<Regex, std::string> Regex::compile(std::string_view pattern, Options options) {
  auto t = dialect::translate(pattern);
  if (!t) return std::unexpected(t.error());

  RE2::Options o;
  o.set_log_errors(false);
  o.set_max_mem(kMaxMem);
  o.set_case_sensitive(!options.case_insensitive);
  o.set_never_nl(options.line_block);
  std::string text = options.line_block ? "(?m)" + t->pattern : t->pattern;

  auto impl = std::make_shared<Impl>();
  impl->source = std::string(pattern);
  impl->text_anchors = t->text_anchors;
  impl->re = std::make_unique<RE2>(text, o);
  if (!impl->re->ok()) return std::unexpected(impl->re->error());

  impl->names.assign(impl->re->NumberOfCapturingGroups() + 1, std::nullopt);
  for (const auto& [index, name] : impl->re->CapturingGroupNames()) {
    if (index >= 0 && static_cast<std::size_t>(index) < impl->names.size()) impl->names[index] = name;
  }

  // PCRE2 takes the groups only where RE2 would give the same ones.
  const bool with_groups = impl->names.size() > 1 && !options.line_block && !t->repeated_groups;
  if (t->word_boundary || with_groups) {
    uint32_t flags = PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF | PCRE2_DOLLAR_ENDONLY;
    if (options.case_insensitive) flags |= PCRE2_CASELESS;
    if (options.line_block) flags = (flags & ~PCRE2_DOLLAR_ENDONLY) | PCRE2_MULTILINE;
    // RE2 accepted the syntax; should PCRE2 read it differently (another
    // group count, or no JIT for the submatch helper), RE2 does the work.
    auto code = detail::compile_pcre2(t->pcre2_pattern, flags);
    if (code && (*code)->groups == impl->names.size()) {
      if (t->word_boundary) impl->words = std::move(*code);
      else if ((*code)->jit) impl->groups = std::move(*code);
    } else if (t->word_boundary) {
      // RE2 alone cannot match these boundaries on text beyond ASCII.
      impl->words_error = fmt::format("PCRE2 cannot compile the pattern ({}), so its word boundaries work on ASCII text only",
                                      code ? std::string("another group count") : code.error());
    }
  }
  return Regex(std::move(impl));
}

namespace {

bool is_ascii(std::string_view text) {
  const char* p = text.data();
  std::size_t n = text.size(), i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    if (w & 0x8080808080808080ull) return false;
  }
  for (; i < n; ++i)
    if (static_cast<unsigned char>(p[i]) & 0x80) return false;
  return true;
}

std::string gave_up(int rc) {
  PCRE2_UCHAR buf[256];
  int n = pcre2_get_error_message(rc, buf, sizeof buf);
  std::string why = n < 0 ? fmt::format("match error {}", rc) : std::string(reinterpret_cast<char*>(buf), n);
  return fmt::format("{} while matching Unicode word boundaries, which have no exact fallback", why);
}

void copy_groups(pcre2_match_data* md, std::size_t groups, Captures& caps) {
  PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
  for (std::size_t g = 0; g < groups; ++g) {
    if (ov[2 * g] != PCRE2_UNSET) caps.set(g, ov[2 * g], ov[2 * g + 1]);
  }
}

}  // namespace

// RE2's word boundary knows only ASCII word characters, which on ASCII text
// are exactly those of \w; PCRE2 serves a pattern with \b or \B only on
// text with other characters.
bool Regex::Impl::needs_words(std::string_view text) const { return (words || words_error) && !is_ascii(text); }

std::expected<bool, std::string> Regex::try_is_match(std::string_view text) const {
  if (impl_->needs_words(text)) {
    if (!impl_->words) return std::unexpected(*impl_->words_error);
    int rc = detail::run_pcre2(*impl_->words, text, 0, scratch().match_data(1), scratch().context);
    if (rc >= 0) return true;
    if (rc == PCRE2_ERROR_NOMATCH) return false;
    return std::unexpected(gave_up(rc));
  }
  return impl_->re->Match(text, 0, text.size(), RE2::UNANCHORED, nullptr, 0);
}

std::expected<std::optional<std::pair<std::size_t, std::size_t>>, std::string> Regex::try_find_span(
    std::string_view text, std::size_t start) const {
  using Span = std::optional<std::pair<std::size_t, std::size_t>>;
  if (start > text.size()) return Span{};
  if (impl_->needs_words(text)) {
    if (!impl_->words) return std::unexpected(*impl_->words_error);
    pcre2_match_data* md = scratch().match_data(impl_->words->groups);
    int rc = detail::run_pcre2(*impl_->words, text, start, md, scratch().context);
    if (rc == PCRE2_ERROR_NOMATCH) return Span{};
    if (rc < 0) return std::unexpected(gave_up(rc));
    PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
    return Span{std::pair<std::size_t, std::size_t>{ov[0], ov[1]}};
  }
  re2::StringPiece m;
  if (!impl_->re->Match(text, start, text.size(), RE2::UNANCHORED, &m, 1)) return Span{};
  std::size_t s = static_cast<std::size_t>(m.data() - text.data());
  return Span{std::pair<std::size_t, std::size_t>{s, s + m.size()}};
}

std::expected<bool, std::string> Regex::try_find(std::string_view text, Captures& caps, std::size_t start) const {
  // RE2 marks a group that took no part by a null pointer, so the text must
  // have a real one even when it is empty.
  if (text.data() == nullptr) text = std::string_view("", 0);
  std::size_t groups = impl_->names.size();
  caps.reset(groups);
  if (start > text.size()) return false;
  if (impl_->needs_words(text)) {
    if (!impl_->words) return std::unexpected(*impl_->words_error);
    pcre2_match_data* md = scratch().match_data(groups);
    int rc = detail::run_pcre2(*impl_->words, text, start, md, scratch().context);
    if (rc == PCRE2_ERROR_NOMATCH) return false;
    if (rc < 0) return std::unexpected(gave_up(rc));
    copy_groups(md, groups, caps);
    return true;
  }
  if (impl_->groups && impl_->helper_failures.load(std::memory_order_relaxed) < kHelperFailureLimit) {
    pcre2_match_data* md = scratch().match_data(groups);
    int rc = detail::run_pcre2(*impl_->groups, text, start, md, scratch().helper);
    if (rc == PCRE2_ERROR_NOMATCH) return false;
    if (rc >= 0) {
      copy_groups(md, groups, caps);
      return true;
    }
    // The helper ran out of its budget: RE2 gives the same groups.
    impl_->helper_failures.fetch_add(1, std::memory_order_relaxed);
  }
  auto& pieces = scratch().pieces;
  if (pieces.size() < groups) pieces.resize(groups);
  if (!impl_->re->Match(text, start, text.size(), RE2::UNANCHORED, pieces.data(), static_cast<int>(groups)))
    return false;
  for (std::size_t g = 0; g < groups; ++g) {
    if (pieces[g].data() != nullptr) {
      std::size_t s = static_cast<std::size_t>(pieces[g].data() - text.data());
      caps.set(g, s, s + pieces[g].size());
    }
  }
  return true;
}

bool Regex::is_match(std::string_view text) const {
  auto r = try_is_match(text);
  return r && *r;
}

std::optional<std::pair<std::size_t, std::size_t>> Regex::find_span(std::string_view text, std::size_t start) const {
  auto r = try_find_span(text, start);
  return r ? *r : std::nullopt;
}

bool Regex::find(std::string_view text, Captures& caps, std::size_t start) const {
  auto r = try_find(text, caps, start);
  return r && *r;
}

bool Regex::groups_anchored() const {
  return impl_->groups && impl_->groups->anchored &&
         impl_->helper_failures.load(std::memory_order_relaxed) < kHelperFailureLimit;
}

std::size_t Regex::captures_len() const { return impl_->names.size(); }
const std::vector<std::optional<std::string>>& Regex::capture_names() const { return impl_->names; }
const std::string& Regex::pattern() const { return impl_->source; }
bool Regex::block_exact() const { return !impl_->words && !impl_->text_anchors; }
bool Regex::whole_text_anchors() const { return impl_->text_anchors; }

}  // namespace regex
