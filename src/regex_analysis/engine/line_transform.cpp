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
using model::ResultLine;

namespace {

// A key's actions as the node lists them (copies and split parts are read
// from these) and with the tree's macros expanded one level (what runs).
struct KeyActions {
  std::vector<MappingAction> listed;
  std::vector<MappingAction> to_run;
};
using ActionsByKey = std::map<std::string, KeyActions, std::less<>>;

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
  for (const auto& a : it->second.listed)
    if (a.actionType == ActionType::duplicate)
      sum += a.params.amount && *a.params.amount >= 1 ? static_cast<std::uint64_t>(*a.params.amount) : 1;
  return sum;
}

void split_capture(std::uint64_t n, const MappingAction& a, expressions::CaptureValues& cv) {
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

bool is_plain_decimal(std::string_view k) { return expressions::parse_plain_decimal(k).has_value(); }

// What the pass reads once, before the first row.
struct Pass {
  const NodeTransform& node;
  expressions::RunVars& vars;
  RunStats& stats;
  const CancelFlag& cancel;
  std::optional<regex::Regex> compiled;
  std::vector<std::optional<std::string>> capture_names;
  ActionsByKey by_key;
  bool template_has_vars = false;  // variable references can only occur where a "%" is
  actions::MacroLookup macro_lookup;
};

Pass prepare_pass(const NodeTransform& node, expressions::RunVars& vars, RunStats& stats, const CancelFlag& cancel) {
  Pass pass{node, vars, stats, cancel};
  if (auto re = regex::Regex::compile(node.pattern)) {
    pass.compiled = std::move(*re);
    pass.capture_names = pass.compiled->capture_names();
  }
  for (const auto& a : node.actions) pass.by_key[a.key()].listed.push_back(a);
  for (auto& [key, list] : pass.by_key) list.to_run = expand_macro_actions(list.listed, node.macros);
  pass.template_has_vars = node.tmpl.find('%') != std::string::npos;
  pass.macro_lookup = [&macros = node.macros](std::string_view name) -> const model::ActionMacro* {
    auto it = macros.find(std::string(name));
    return it == macros.end() ? nullptr : &it->second;
  };
  return pass;
}

// What one row builds on its way through the steps.
struct RowWork {
  ResultLine& row;
  const std::size_t n;          // capture count; 0: the keys come from the scoped captures
  const std::string* original;  // the display text the row came with
  expressions::CaptureValues cv;  // the values by key
  bool any_copies = false;      // a key N.M exists, so compositions differ from plain values
  std::map<std::string, std::vector<DecorationRange>> key_styles;
  Compositions compositions;
  std::vector<std::string> new_caps;
  OutputSpans spans;
};

// Replaces the display text; the text the row came with moves to
// `originalText` first when only the display text held it.
void set_display_text(RowWork& w, std::string text) {
  if (w.original == &w.row.displayText) {
    w.row.originalText = std::move(w.row.displayText);
    w.original = &w.row.originalText;
  }
  w.row.displayText = std::move(text);
}

// A row the cancel flag stopped, or one the pass did not reach, keeps the
// text it came with in `originalText`.
void keep_original(RowWork& w) {
  if (w.original == &w.row.displayText) w.row.originalText = w.row.displayText;
}

void keep_originals(Rows& rows, std::size_t from) {
  for (std::size_t i = from; i < rows.size(); ++i)
    if (rows[i].originalText.empty()) rows[i].originalText = rows[i].displayText;
}

// Runs one key's (or the whole line's) actions through the action sequence.
bool run_sequence(Pass& pass, const std::vector<MappingAction>& list, std::string& value,
                  const std::string& start_value, std::vector<actions::ValueDecoration>& decos, bool shift,
                  const expressions::CaptureValues& cv) {
  std::set<std::string> active;
  expressions::RunVars& v = pass.vars;
  actions::SequenceState state{value, start_value, decos, shift, pass.stats.actionOps, pass.cancel,
                               v.user_defaults, v.globals, v.locals, v.assigned_globals, cv};
  return actions::execute_mapping_sequence(list, pass.macro_lookup, active, state);
}

// Values from the groups of the match: numbers, copies N.M, split parts,
// group names, and an "a." alias of each.
void values_from_groups(const Pass& pass, RowWork& w) {
  const auto& caps = w.row.captures;
  auto& cv = w.cv;
  // A row may leave the whole match out of its captures; "0" is then the
  // text the row came with, as the other readers of capture 0 take it.
  for (std::size_t k = 0; k < w.n; ++k)
    cv.emplace(std::to_string(k), k == 0 && caps[0].empty() ? *w.original : caps[k]);
  for (std::size_t N = 1; N < w.n; ++N) {
    const std::string nk = std::to_string(N);
    const std::uint64_t copies = duplicate_count(pass.by_key, nk);
    for (std::uint64_t M = 1; M <= copies; ++M)
      w.any_copies |= cv.try_emplace(fmt::format("{}.{}", N, M), cv[nk]).second;
  }
  for (const auto& [key, list] : pass.by_key)
    if (auto d = expressions::parse_duplicate_key(key); d && d->first < w.n)
      w.any_copies |= cv.try_emplace(key, caps[d->first]).second;
  for (std::size_t N = 1; N < w.n; ++N)
    if (auto it = pass.by_key.find(std::to_string(N)); it != pass.by_key.end())
      for (const auto& a : it->second.listed)
        if (a.actionType == ActionType::splitCapture) split_capture(N, a, cv);
  const auto& names = pass.capture_names;
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (!names[k] || names[k]->empty() || cv.contains(*names[k])) continue;
    auto it = cv.find(std::to_string(k));
    cv.emplace(*names[k], it == cv.end() ? std::string() : it->second);
  }
  std::vector<const expressions::CaptureValues::value_type*> before_aliases;
  before_aliases.reserve(cv.size());
  for (const auto& entry : cv) before_aliases.push_back(&entry);
  for (const auto* entry : before_aliases) cv.try_emplace("a." + entry->first, entry->second);
}

// Values from the scoped captures of a row whose search answers no groups:
// those, the line as "0", and the copies of each.
void values_from_scoped(const Pass& pass, RowWork& w) {
  for (const auto& [k, v] : w.row.scopedCaptures) w.cv.emplace(k, v);
  w.cv["0"] = w.row.displayText;
  for (const auto& [k, v] : w.row.scopedCaptures) {
    if (k.ends_with(".0")) continue;
    const std::uint64_t copies = duplicate_count(pass.by_key, k);
    for (std::uint64_t M = 1; M <= copies; ++M) w.cv.try_emplace(fmt::format("{}.{}", k, M), v);
  }
}

// Each key's actions, in key order; the colours they set stay with the key.
bool run_key_actions(Pass& pass, RowWork& w) {
  std::vector<const std::string*> keys;
  for (const auto& [k, v] : w.cv)
    if (k != "0" && pass.by_key.contains(k)) keys.push_back(&k);
  std::stable_sort(keys.begin(), keys.end(), [](const std::string* a, const std::string* b) {
    return expressions::capture_key_sort_key(*a) < expressions::capture_key_sort_key(*b);
  });
  for (const std::string* k : keys) {
    std::string& stored = w.cv.find(*k)->second;  // also the value resetToMatch restores
    std::string value = stored;
    if (run_sequence(pass, pass.by_key.find(*k)->second.to_run, value, stored, w.key_styles[*k], false, w.cv))
      return true;
    stored = std::move(value);
  }
  return false;
}

// The compositions and the new captures. A capture without copies whose
// value no action changed composes to its own text; it is left out of the
// map, which the fillers read the same way.
void compose_captures(RowWork& w) {
  w.new_caps = w.row.captures;
  for (std::size_t N = 1; N < w.n; ++N) {
    const std::string& value = w.cv[std::to_string(N)];
    if (!w.any_copies && value == w.row.captures[N]) continue;
    auto [it, fresh] = w.compositions.emplace(N, build_base_composition(N, w.cv));
    w.new_caps[N] = it->second.text;
  }
  // A whole match the row left out stays left out of its captures.
  if (!w.new_caps.empty() && !w.row.captures[0].empty())
    if (auto it = w.cv.find("0"); it != w.cv.end()) w.new_caps[0] = it->second;
}

// The new display text: the template filled in, the compositions spliced
// into the line, or the line as it came.
void rebuild_display_text(const Pass& pass, RowWork& w) {
  const std::string& tmpl = pass.node.tmpl;
  if (!tmpl.empty()) {
    std::string with_vars;
    if (pass.template_has_vars) {
      const expressions::RunVars& v = pass.vars;
      with_vars = expressions::build_effective_var_table(v.user_defaults, v.globals, v.locals).substitute(tmpl);
    }
    auto sub = substitute_with_positions(pass.template_has_vars ? with_vars : tmpl, w.row.captures,
                                         pass.capture_names, w.compositions, lookup_in(w.cv), w.row.displayText,
                                         !w.key_styles.empty());
    set_display_text(w, std::move(sub.text));
    w.spans = std::move(sub.output_spans);
  } else if (pass.compiled) {
    auto sub = splice_captures_into_original(*pass.compiled, *w.original, w.compositions);
    set_display_text(w, std::move(sub.text));
    w.spans = std::move(sub.output_spans);
  } else if (w.original != &w.row.displayText) {
    w.row.displayText = *w.original;
  }
}

// The colours of each key follow its value into the display text.
void place_key_colours(RowWork& w) {
  for (const auto& [k, styles] : w.key_styles) {
    auto sp = w.spans.find(k);
    if (sp == w.spans.end()) continue;
    for (const auto& st : styles)
      for (const auto& [s, e] : sp->second) {
        const std::uint64_t start = s + st.start;
        const std::uint64_t end = std::min<std::uint64_t>(e, s + st.end);
        if (start < end) {
          DecorationRange d = st;
          d.start = start;
          d.end = end;
          w.row.decorations.push_back(std::move(d));
        }
      }
  }
}

// The actions on the whole line (key "0"); resetToMatch restores the line as
// it came.
bool run_line_actions(Pass& pass, RowWork& w) {
  auto it = pass.by_key.find("0");
  if (it == pass.by_key.end()) return false;
  std::string value = w.row.displayText;
  const bool stopped = run_sequence(pass, it->second.to_run, value, *w.original, w.row.decorations, true, w.cv);
  set_display_text(w, std::move(value));
  if (!w.new_caps.empty()) w.new_caps[0] = w.row.displayText;
  return stopped;
}

// Cell styles: each key's first foreground and background colour, under its
// group name too.
void set_cell_styles(const Pass& pass, RowWork& w) {
  auto& out = w.row.captureStyles;
  out.clear();
  for (const auto& [k, styles] : w.key_styles) {
    model::CaptureCellStyle style;
    for (const auto& st : styles) {
      if (!style.fgColor && st.fgColor) style.fgColor = st.fgColor;
      if (!style.bgColor && st.bgColor) style.bgColor = st.bgColor;
    }
    if (!style.fgColor && !style.bgColor) continue;
    out[k] = style;
    if (auto num = expressions::parse_plain_decimal(k); num && *num < pass.capture_names.size()) {
      const auto& name = pass.capture_names[*num];
      if (name && !name->empty() && *name != k) out[*name] = style;
    }
  }
}

// The new captures, then the keys as scoped captures: group names take the
// value of their number; every other key that is not a number follows with
// its own value.
void write_back_captures(const Pass& pass, RowWork& w) {
  w.row.captures = std::move(w.new_caps);
  if (w.n == 0) return;
  const auto& names = pass.capture_names;
  std::vector<std::string_view> names_written;
  for (std::size_t k = 1; k < names.size(); ++k) {
    if (!names[k] || names[k]->empty()) continue;
    if (std::find(names_written.begin(), names_written.end(), *names[k]) != names_written.end()) continue;
    auto it = w.cv.find(std::to_string(k));
    w.row.scopedCaptures[*names[k]] = it == w.cv.end() ? std::string() : it->second;
    names_written.push_back(*names[k]);
  }
  for (auto& [k, v] : w.cv) {
    if (k == "0" || is_plain_decimal(k)) continue;
    if (std::find(names_written.begin(), names_written.end(), k) != names_written.end()) continue;
    w.row.scopedCaptures[k] = std::move(v);
  }
}

// One row through every step; answers true when the cancel flag stopped it.
bool transform_row(Pass& pass, ResultLine& row) {
  RowWork w{row, row.captures.size(), row.originalText.empty() ? &row.displayText : &row.originalText};
  if (w.n >= 1) values_from_groups(pass, w);
  else values_from_scoped(pass, w);
  if (run_key_actions(pass, w)) {
    keep_original(w);
    return true;
  }
  compose_captures(w);
  rebuild_display_text(pass, w);
  place_key_colours(w);
  if (run_line_actions(pass, w)) {
    keep_original(w);
    return true;
  }
  set_cell_styles(pass, w);
  write_back_captures(pass, w);
  std::string().swap(row.originalText);
  return false;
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

bool apply_actions_then_replace(Rows& rows, const NodeTransform& node, expressions::RunVars& vars, RunStats& stats,
                                const CancelFlag& cancel, const ProgressFn& progress) {
  if (node.tmpl.empty() && node.actions.empty()) return false;
  Pass pass = prepare_pass(node, vars, stats, cancel);
  const std::size_t total = rows.size();
  for (std::size_t i = 0; i < total; ++i) {
    if (is_cancelled(cancel)) {
      keep_originals(rows, i);
      return true;
    }
    if (i % 1000 == 0) progress(fmt::format("Applying actions... {}/{}", i, total));
    if (transform_row(pass, rows[i])) {
      keep_originals(rows, i + 1);
      return true;
    }
  }
  return false;
}

}  // namespace regex_analysis::executor
