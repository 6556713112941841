// Text edits: prefix, postfix, replace, insert, subStr, toUpper, toLower,
// trim, padLeft, padRight, split, lookup.
#include <set>
#include <vector>

#include <fmt/format.h>
#include <utf8proc.h>

#include "regex_analysis/actions/action_choices.hpp"
#include "regex_analysis/actions/action_families.hpp"
#include "regex_analysis/actions/condition_helpers.hpp"
#include "util/unicode_space.hpp"
#include "util/utf8_chars.hpp"
#include "util/text.hpp"

namespace regex_analysis::actions::family {

namespace {

bool from_right(const std::optional<std::string>& direction) {
  return direction && util::iequals_ascii(*direction, "right");
}

// The bounds are character indexes, not bytes, and a range reaching past the end is cut short.
std::string join(const std::vector<util::Utf8Char>& chars, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to && i < chars.size(); ++i) out += chars[i].bytes;
  return out;
}

// Expands $0, $N, ${name}, $name and $$ of a replacement for one match.
void expand_replacement(std::string& out, std::string_view tmpl, std::string_view text,
                        const regex::Captures& caps, const regex::Regex& re) {
  const auto& names = re.capture_names();
  auto group_by_name = [&](std::string_view n) -> std::optional<std::size_t> {
    for (std::size_t g = 0; g < names.size(); ++g)
      if (names[g] && *names[g] == n) return g;
    return std::nullopt;
  };
  auto is_name = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  };
  for (std::size_t i = 0; i < tmpl.size(); ++i) {
    char c = tmpl[i];
    // A dollar sign that ends the template has nothing to name and is copied as is.
    if (c != '$' || i + 1 >= tmpl.size()) {
      out += c;
      continue;
    }
    char n = tmpl[i + 1];
    if (n == '$') {
      out += '$';
      ++i;
      continue;
    }
    if (n == '{') {
      auto close = tmpl.find('}', i + 2);
      if (close != std::string_view::npos) {
        std::string_view name = tmpl.substr(i + 2, close - i - 2);
        std::optional<std::size_t> g;
        // At most nine digits are read as a number, which keeps stoul from overflowing and
        // throwing. Longer digit runs are looked up as names.
        if (!name.empty() && name.size() < 10 && name.find_first_not_of("0123456789") == std::string_view::npos)
          g = static_cast<std::size_t>(std::stoul(std::string(name)));
        else
          g = group_by_name(name);
        if (g && *g < caps.size()) {
          out += caps.text(text, *g);
          i = close;
          continue;
        }
      }
      // For an unknown group or a missing brace only the dollar sign is copied here; the loop then
      // copies the rest, so "${nope}" comes out as written.
      out += c;
      continue;
    }
    if (n >= '0' && n <= '9') {
      std::size_t k = i + 1;
      std::size_t g = 0;
      // Digits are taken while the number is still an existing group. With groups 0 to 2, "$12" is
      // group 1 followed by a literal 2; with twelve or more groups it is group 12.
      while (k < tmpl.size() && tmpl[k] >= '0' && tmpl[k] <= '9' && g * 10 + (tmpl[k] - '0') < caps.size()) {
        g = g * 10 + static_cast<std::size_t>(tmpl[k] - '0');
        ++k;
      }
      if (k == i + 1) {  // a group number beyond the pattern: kept as written
        out += c;
        continue;
      }
      out += caps.text(text, g);
      // One less than the next unread position, because the loop's own increment follows.
      i = k - 1;
      continue;
    }
    if (is_name(n)) {
      // The longest run of name characters is looked up, so "$id_x" means the group id_x, never
      // id; "${id}_x" keeps them apart.
      std::size_t k = i + 1;
      while (k < tmpl.size() && is_name(tmpl[k])) ++k;
      if (auto g = group_by_name(tmpl.substr(i + 1, k - i - 1))) {
        out += caps.text(text, *g);
        i = k - 1;
        continue;
      }
    }
    out += c;
  }
}

Out replace_all(std::string_view v, const std::string& find, const std::string& with) {
  if (find.empty()) return std::nullopt;
  if (auto re = cached_compile_regex(find)) {
    std::string out;
    regex::Captures caps;
    // pos is where the next search starts and copied is how much of the value has been dealt with.
    // They are equal at the start of each turn, so no text is lost or written twice.
    std::size_t pos = 0, copied = 0;
    // Searching at pos equal to the size lets an empty match at the very end count.
    while (pos <= v.size()) {
      // Where the engine gives up with no exact answer, the value becomes
      // its error rather than a text replaced only up to there.
      auto found = re->try_find(v, caps, pos);
      if (!found) return fmt::format("ERR:{}", found.error());
      if (!*found) break;
      std::size_t s = caps.start(0), e = caps.end(0);
      out.append(v.substr(copied, s - copied));
      expand_replacement(out, with, v, caps, *re);
      copied = e;
      if (e == s) {
        // An empty match: step over one character.
        if (e >= v.size()) break;
        // The step covers a lead byte and its continuation bytes (10xxxxxx), so a UTF-8 character
        // isn't split; without a step the same empty match would repeat forever. Replacing "x*" by
        // "-" in "ab" gives "-a-b-".
        std::size_t n = 1;
        while (e + n < v.size() && (static_cast<unsigned char>(v[e + n]) & 0xC0) == 0x80) ++n;
        out.append(v.substr(e, n));
        copied = e + n;
        pos = e + n;
      } else {
        pos = e;
      }
    }
    out.append(v.substr(std::min(copied, v.size())));
    return out;
  }
  // Reached when the pattern doesn't compile: "a(b" is then searched for literally, and the
  // replacement goes in as written, with no expansion of dollar signs.
  std::string out;
  std::size_t pos = 0;
  for (;;) {
    auto hit = v.find(find, pos);
    if (hit == std::string_view::npos) break;
    out.append(v.substr(pos, hit - pos));
    out += with;
    pos = hit + find.size();
  }
  out.append(v.substr(pos));
  return out;
}

Out insert_every(std::string_view v, const Params& p) {
  std::uint64_t n = p.raw.everyNth.value_or(choices::kDefaultEveryNth);
  // Zero is refused here because n is the divisor of the remainders below.
  if (n == 0 || !p.has_text) return std::nullopt;
  auto chars = util::utf8_chars(v);
  std::size_t len = chars.size();
  std::string out;
  // The direction sets the end from which groups are counted. For "1234567" with n = 3 and a
  // comma, left gives "123,456,7" and right gives "1,234,567".
  bool right = from_right(p.raw.direction);
  for (std::size_t i = 0; i < len; ++i) {
    // Positions between characters: i characters before, len - i after.
    bool at = right ? (i > 0 && (len - i) % n == 0) : (i > 0 && i % n == 0);
    if (at) out += p.text;
    out += chars[i].bytes;
  }
  return out;
}

Out sub_str(std::string_view v, const Params& p) {
  auto chars = util::utf8_chars(v);
  std::uint64_t len = chars.size();
  std::uint64_t start = p.raw.start.value_or(0);
  std::uint64_t count = p.raw.length.value_or(choices::kDefaultSubStrLength);
  if (start >= len) return std::string();
  // Clamping against what is left, rather than computing start + count first, keeps a huge count
  // from wrapping around.
  std::uint64_t avail = len - start;
  if (count > avail) count = avail;
  if (from_right(p.raw.direction)) {
    // From the right, start skips characters at the end: "abcdef" with start 1 and count 2 has end
    // 5 and yields "de", still in reading order.
    std::uint64_t end = len - start;
    return join(chars, end - count, end);
  }
  return join(chars, start, start + count);
}

Out change_case(std::string_view v, bool upper) {
  std::string out;
  out.reserve(v.size());
  for (const auto& c : util::utf8_chars(v)) {
    // Only undecodable input carries U+FFFD with other bytes than that character's own encoding,
    // so a genuine U+FFFD goes on to the mapping.
    if (c.cp == 0xFFFD && c.bytes != "\xEF\xBF\xBD") {
      out += c.bytes;  // an invalid byte stays as it was
      continue;
    }
    auto m = upper ? utf8proc_toupper(static_cast<utf8proc_int32_t>(c.cp))
                   : utf8proc_tolower(static_cast<utf8proc_int32_t>(c.cp));
    util::append_utf8(out, static_cast<char32_t>(m));
  }
  return out;
}

Out trim_action(std::string_view v, const Params& p) {
  std::string dir = p.raw.direction.value_or("both");
  // Any direction other than exactly "left" or "right" trims both ends.
  bool left = dir != "right";
  bool right = dir != "left";
  if (!p.has_text || p.text.empty()) {
    std::string_view r = v;
    if (left) r = util::trim_unicode_start(r);
    if (right) r = util::trim_unicode_end(r);
    return std::string(r);
  }
  // The text is a set of characters, not a word to match: with "ab", "abba-x-ba" becomes "-x-".
  std::set<char32_t> set;
  for (const auto& c : util::utf8_chars(p.text)) set.insert(c.cp);
  auto chars = util::utf8_chars(v);
  std::size_t b = 0, e = chars.size();
  if (left)
    while (b < e && set.count(chars[b].cp)) ++b;
  if (right)
    while (e > b && set.count(chars[e - 1].cp)) --e;
  return join(chars, b, e);
}

Out pad(std::string_view v, const Params& p, bool left) {
  int width = p.raw.amount.value_or(0);
  std::string pad_char = " ";
  // Only the first character of the text is used for filling.
  if (p.has_text && !p.text.empty()) pad_char = std::string(util::utf8_chars(p.text).front().bytes);
  std::size_t len = util::utf8_chars(v).size();
  // Widths count characters, not bytes. Testing width <= 0 first keeps a negative number from
  // becoming huge in the cast. Nothing is returned when there is nothing to add.
  if (width <= 0 || len >= static_cast<std::size_t>(width)) return std::nullopt;
  std::string fill;
  for (std::size_t i = len; i < static_cast<std::size_t>(width); ++i) fill += pad_char;
  return left ? fill + std::string(v) : std::string(v) + fill;
}

Out split_field(std::string_view v, const Params& p) {
  std::vector<std::string_view> fields;
  if (!p.has_text || p.text.empty()) {
    // Runs of white space separate fields; none at the ends.
    std::string_view rest = util::trim_unicode(v);
    // Each turn needs rest to begin with a non-space, which the trimming before the loop and after
    // each field provides. A leading space would give an empty field and rest would never shrink.
    while (!rest.empty()) {
      auto chars = util::utf8_chars(rest);
      std::size_t bytes = 0;
      for (const auto& c : chars) {
        if (util::is_unicode_space(c.cp)) break;
        bytes += c.bytes.size();
      }
      fields.push_back(rest.substr(0, bytes));
      rest = util::trim_unicode_start(rest.substr(bytes));
    }
  } else {
    std::size_t pos = 0;
    // Unlike white space, neighbouring separators enclose empty fields: "a,,b" split at a comma
    // has three, and an empty value has one.
    for (;;) {
      auto hit = v.find(p.text, pos);
      if (hit == std::string_view::npos) {
        fields.push_back(v.substr(pos));
        break;
      }
      fields.push_back(v.substr(pos, hit - pos));
      pos = hit + p.text.size();
    }
  }
  long long idx = p.raw.amount.value_or(0);
  long long n = static_cast<long long>(fields.size());
  // Negative indexes count from the end: with 3 fields, -1 becomes 2, while -4 becomes -1 and
  // gives empty text.
  if (idx < 0) idx += n;
  if (idx < 0 || idx >= n) return std::string();
  return std::string(fields[static_cast<std::size_t>(idx)]);
}

Out lookup(std::string_view v, const Params& p) {
  std::string_view key = util::trim_unicode(v);
  std::string_view table = p.text;
  while (!table.empty()) {
    auto nl = table.find('\n');
    std::string_view line = table.substr(0, nl);
    // The table moves on before the line is examined, so the continue below can't revisit a line.
    table = nl == std::string_view::npos ? std::string_view{} : table.substr(nl + 1);
    auto eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    // The first matching line wins, and only its first equals sign separates: "a=b=c" maps a to
    // "b=c".
    if (util::trim_unicode(line.substr(0, eq)) == key) return std::string(util::trim_unicode(line.substr(eq + 1)));
  }
  // Without a match, any mode other than "empty" and "literal" gives no result.
  std::string mode = p.raw.format.value_or("passthrough");
  if (mode == "empty") return std::string();
  if (mode == "literal") return p.replaceWith;
  return std::nullopt;
}

}  // namespace

Out text_action(ActionType t, const Params& p, std::string_view v) {
  switch (t) {
    case ActionType::prefix: return p.text + std::string(v);
    case ActionType::postfix: return std::string(v) + p.text;
    case ActionType::replace: return replace_all(v, p.find, p.replaceWith);
    case ActionType::insert: return insert_every(v, p);
    case ActionType::subStr: return sub_str(v, p);
    case ActionType::toUpper: return change_case(v, true);
    case ActionType::toLower: return change_case(v, false);
    case ActionType::trim: return trim_action(v, p);
    case ActionType::padLeft: return pad(v, p, true);
    case ActionType::padRight: return pad(v, p, false);
    case ActionType::split: return split_field(v, p);
    case ActionType::lookup: return lookup(v, p);
    default: return std::nullopt;
  }
}

}  // namespace regex_analysis::actions::family
