#include "regex_analysis/engine/line_transform.hpp"

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "regex_analysis/actions/action_sequence.hpp"
#include "regex_analysis/expressions/var_table.hpp"
#include "util/unicode_space.hpp"

namespace regex_analysis::executor {

using model::ActionType;
using model::DecorationRange;
using model::MappingAction;

namespace {

using ActionsByKey = std::map<std::string, std::vector<MappingAction>, std::less<>>;
using util::trim_unicode;

std::vector<std::string_view> split_all(std::string_view s, std::string_view sep) {
  std::vector<std::string_view> parts;
  std::size_t pos = 0;
  for (std::size_t f; (f = s.find(sep, pos)) != std::string_view::npos; pos = f + sep.size())
    parts.push_back(s.substr(pos, f - pos));
  parts.push_back(s.substr(pos));
  return parts;
}

std::uint64_t duplicate_count(const ActionsByKey& by_key, std::string_view key) {
  auto it = by_key.find(key);
  if (it == by_key.end()) return 0;
  std::uint64_t sum = 0;
  for (const auto& a : it->second)
    if (a.actionType == ActionType::duplicate)
      sum += a.params.amount && *a.params.amount >= 1 ? static_cast<std::uint64_t>(*a.params.amount) : 1;
  return sum;
}

void split_capture(std::uint64_t n, const MappingAction& a, CaptureValues& cv) {
  const std::string sep = a.params.text.value_or(" ");
  if (sep.empty()) return;
  const std::string prefix = a.params.varName.value_or("");
  const std::string secondary = a.params.find.value_or("");
  const std::string value = cv[std::to_string(n)];
  std::size_t i = 0;
  for (auto part : split_all(value, sep)) {
    ++i;
    std::string_view trimmed = trim_unicode(part);
    std::string key = prefix.empty() ? fmt::format("{}.s{}", n, i) : fmt::format("{}{}", prefix, i);
    cv.try_emplace(key, std::string(trimmed));
    if (secondary.empty() || trimmed.empty()) continue;
    std::size_t j = 0;
    for (auto sub : split_all(trimmed, secondary)) cv.try_emplace(fmt::format("{}.{}", key, ++j), std::string(trim_unicode(sub)));
  }
}

bool is_plain_decimal(std::string_view k) { return parse_plain_decimal(k).has_value(); }

// Runs one key's (or the whole line's) actions through the action sequence.
bool run_sequence(const std::vector<MappingAction>& list, const MacroLookup& macros, std::string& value,
                  const std::string& start_value, std::vector<ValueDecoration>& decos, bool shift, RunStats& stats,
                  const CancelFlag& cancel, const VarMap& user_defaults, VarMap& globals, VarMap& locals,
                  VarMap& assigned_globals, const CaptureValues& cv) {
  std::set<std::string> active;
  SequenceState state{value,         start_value, decos, shift, stats.actionOps, cancel, user_defaults, globals,
                      locals,        assigned_globals, cv};
  return execute_mapping_sequence(list, macros, active, state);
}

}  // namespace

Substitution splice_captures_into_original(const regex::Regex& re, const std::string& original,
                                           const Compositions& compositions) {
  Substitution out;
  regex::Captures caps;
  if (!re.find(original, caps)) {
    out.text = original;
    return out;
  }
  struct G {
    std::size_t g, s, e;
  };
  std::vector<G> groups;
  for (std::size_t g = 1; g < caps.size(); ++g)
    if (caps.matched(g)) groups.push_back({g, caps.start(g), caps.end(g)});
  std::stable_sort(groups.begin(), groups.end(), [](const G& a, const G& b) { return a.s < b.s; });
  std::size_t cursor = 0;
  for (const auto& [g, s, e] : groups) {
    if (s < cursor) continue;
    out.text.append(original, cursor, s - cursor);
    const std::size_t p = out.text.size();
    if (auto it = compositions.find(g); it != compositions.end()) {
      out.text += it->second.text;
      for (const auto& part : it->second.parts) out.output_spans[part.key].emplace_back(p + part.start, p + part.end);
    } else {
      out.text.append(original, s, e - s);
      out.output_spans[std::to_string(g)].emplace_back(p, p + (e - s));
    }
    cursor = e;
  }
  out.text.append(original, cursor);
  out.output_spans["0"].emplace_back(0, out.text.size());
  return out;
}

bool apply_actions_then_replace(Rows& rows, const std::string& pattern, const std::string& tmpl,
                                const std::vector<MappingAction>& actions, const MacroMap& macros,
                                RunStats& stats, const CancelFlag& cancel, const ProgressFn& progress,
                                const VarMap& user_defaults, VarMap& globals, VarMap& locals,
                                VarMap& assigned_globals) {
  if (tmpl.empty() && actions.empty()) return false;
  for (auto& row : rows)
    if (row.originalText.empty()) row.originalText = row.displayText;

  std::optional<regex::Regex> compiled;
  std::vector<std::optional<std::string>> capture_names;
  if (auto re = regex::Regex::compile(pattern)) {
    compiled = std::move(*re);
    capture_names = compiled->capture_names();
  }
  ActionsByKey by_key;
  for (const auto& a : actions) by_key[a.key()].push_back(a);
  // Variable references can only occur where a "%" is.
  const bool template_has_vars = tmpl.find('%') != std::string::npos;

  const MacroLookup macro_lookup = [&macros](std::string_view name) -> const model::ActionMacro* {
    auto it = macros.find(std::string(name));
    return it == macros.end() ? nullptr : &it->second;
  };

  const std::size_t total = rows.size();
  for (std::size_t i = 0; i < total; ++i) {
    if (is_cancelled(cancel)) return true;
    if (i % 1000 == 0) progress(fmt::format("Applying actions... {}/{}", i, total));
    auto& row = rows[i];
    const std::size_t n = row.captures.size();

    // R3: capture values by key.
    CaptureValues cv;
    bool any_copies = false;  // a key N.M exists, so compositions differ from plain values
    if (n >= 1) {
      for (std::size_t k = 0; k < n; ++k) cv.emplace(std::to_string(k), row.captures[k]);
      for (std::size_t N = 1; N < n; ++N) {
        const std::string nk = std::to_string(N);
        const std::uint64_t copies = duplicate_count(by_key, nk);
        for (std::uint64_t M = 1; M <= copies; ++M) any_copies |= cv.try_emplace(fmt::format("{}.{}", N, M), cv[nk]).second;
      }
      for (const auto& [key, list] : by_key)
        if (auto d = parse_duplicate_key(key); d && d->first < n)
          any_copies |= cv.try_emplace(key, row.captures[d->first]).second;
      for (std::size_t N = 1; N < n; ++N)
        if (auto it = by_key.find(std::to_string(N)); it != by_key.end())
          for (const auto& a : it->second)
            if (a.actionType == ActionType::splitCapture) split_capture(N, a, cv);
      for (std::size_t k = 0; k < capture_names.size(); ++k) {
        if (!capture_names[k] || capture_names[k]->empty() || cv.contains(*capture_names[k])) continue;
        auto it = cv.find(std::to_string(k));
        cv.emplace(*capture_names[k], it == cv.end() ? std::string() : it->second);
      }
      const std::vector<std::pair<std::string, std::string>> snapshot(cv.begin(), cv.end());
      for (const auto& [k, v] : snapshot) cv.try_emplace("a." + k, v);
    } else {
      for (const auto& [k, v] : row.scopedCaptures) cv.emplace(k, v);
      cv["0"] = row.displayText;
      for (const auto& [k, v] : row.scopedCaptures) {
        if (k.ends_with(".0")) continue;
        const std::uint64_t copies = duplicate_count(by_key, k);
        for (std::uint64_t M = 1; M <= copies; ++M) cv.try_emplace(fmt::format("{}.{}", k, M), v);
      }
    }

    // R4, R5: each key's actions, in key order.
    std::vector<std::string> keys;
    for (const auto& [k, v] : cv)
      if (k != "0" && by_key.contains(k)) keys.push_back(k);
    std::stable_sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
      return capture_key_sort_key(a) < capture_key_sort_key(b);
    });
    std::map<std::string, std::vector<DecorationRange>> key_styles;
    for (const auto& k : keys) {
      std::string value = cv[k];
      const std::string reset = value;
      const auto list = expand_macro_actions(by_key.find(k)->second, macros);
      std::vector<ValueDecoration> decos;
      const bool stopped = run_sequence(list, macro_lookup, value, reset, decos, false, stats, cancel, user_defaults,
                                        globals, locals, assigned_globals, cv);
      auto& styles = key_styles[k];
      styles.insert(styles.end(), decos.begin(), decos.end());
      if (stopped) return true;
      cv[k] = std::move(value);
    }

    // R6, R7: compositions and the new captures.
    // A capture without copies whose value no action changed composes to its
    // own text; it is left out of the map, which the fillers read the same way.
    Compositions compositions;
    std::vector<std::string> new_caps = row.captures;
    for (std::size_t N = 1; N < n; ++N) {
      const std::string& value = cv[std::to_string(N)];
      if (!any_copies && value == row.captures[N]) continue;
      auto [it, fresh] = compositions.emplace(N, build_base_composition(N, cv));
      new_caps[N] = it->second.text;
    }
    if (!new_caps.empty())
      if (auto it = cv.find("0"); it != cv.end()) new_caps[0] = it->second;
    const bool need_spans = !key_styles.empty();

    // R8: the new display text.
    OutputSpans spans;
    if (!tmpl.empty()) {
      std::string filled_vars =
          template_has_vars ? build_effective_var_table(user_defaults, globals, locals).substitute(tmpl) : tmpl;
      auto sub = substitute_with_positions(filled_vars, row.captures, capture_names, compositions, lookup_in(cv),
                                           row.displayText, need_spans);
      row.displayText = std::move(sub.text);
      spans = std::move(sub.output_spans);
    } else if (compiled) {
      auto sub = splice_captures_into_original(*compiled, row.originalText, compositions);
      row.displayText = std::move(sub.text);
      spans = std::move(sub.output_spans);
    } else {
      row.displayText = row.originalText;
    }

    // R9: colours of each key follow its value into the display text.
    for (const auto& [k, styles] : key_styles) {
      auto sp = spans.find(k);
      if (sp == spans.end()) continue;
      for (const auto& st : styles)
        for (const auto& [s, e] : sp->second) {
          const std::uint64_t start = s + st.start;
          const std::uint64_t end = std::min<std::uint64_t>(e, s + st.end);
          if (start < end) {
            DecorationRange d = st;
            d.start = start;
            d.end = end;
            row.decorations.push_back(std::move(d));
          }
        }
    }

    // R10: actions on the whole line.
    if (auto it = by_key.find("0"); it != by_key.end()) {
      std::string value = row.displayText;
      const auto list = expand_macro_actions(it->second, macros);
      const bool stopped = run_sequence(list, macro_lookup, value, row.originalText, row.decorations, true, stats,
                                        cancel, user_defaults, globals, locals, assigned_globals, cv);
      row.displayText = std::move(value);
      if (!new_caps.empty()) new_caps[0] = row.displayText;
      if (stopped) return true;
    }

    // R11: cell styles.
    row.captureStyles.clear();
    for (const auto& [k, styles] : key_styles) {
      model::CaptureCellStyle style;
      for (const auto& st : styles) {
        if (!style.fgColor && st.fgColor) style.fgColor = st.fgColor;
        if (!style.bgColor && st.bgColor) style.bgColor = st.bgColor;
      }
      if (!style.fgColor && !style.bgColor) continue;
      row.captureStyles[k] = style;
      if (auto num = parse_plain_decimal(k); num && *num < capture_names.size()) {
        const auto& name = capture_names[*num];
        if (name && !name->empty() && *name != k) row.captureStyles[*name] = style;
      }
    }

    // R12, R13, R14.
    row.captures = std::move(new_caps);
    if (n >= 1) {
      // Group names take the value of their number; every other key that is
      // not a number follows with its own value.
      std::vector<std::string_view> names_written;
      for (std::size_t k = 1; k < capture_names.size(); ++k) {
        if (!capture_names[k] || capture_names[k]->empty()) continue;
        if (std::find(names_written.begin(), names_written.end(), *capture_names[k]) != names_written.end()) continue;
        auto it = cv.find(std::to_string(k));
        row.scopedCaptures[*capture_names[k]] = it == cv.end() ? std::string() : it->second;
        names_written.push_back(*capture_names[k]);
      }
      for (auto& [k, v] : cv) {
        if (k == "0" || is_plain_decimal(k)) continue;
        if (std::find(names_written.begin(), names_written.end(), k) != names_written.end()) continue;
        row.scopedCaptures[k] = std::move(v);
      }
    }
    std::string().swap(row.originalText);
  }
  return false;
}

}  // namespace regex_analysis::executor
