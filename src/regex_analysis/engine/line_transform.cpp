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

// A key's value slot in the reused value map and the group it is filled
// from: every key a row with groups starts with takes one group's text.
struct Slot {
  expressions::CaptureValues::value_type* entry;
  std::size_t group;
};

// What the pass works out once, before the first row.
struct Pass {
  NodeTransform node;
  expressions::RunVars& vars;
  RunStats& stats;
  const CancelFlag& cancel;
  std::optional<regex::Regex> compiled;
  std::vector<std::optional<std::string>> capture_names;
  ActionsByKey by_key;
  bool template_has_vars = false;  // variable references can only occur where a "%" is
  actions::MacroLookup macro_lookup;

  // By group number: how many "N.M" copies the actions ask for, and whether
  // a split action reads the group.
  std::vector<std::uint64_t> copies;
  std::vector<bool> splits;
  bool any_splits = false;
  // Keys "N.M" that actions name, with their N.
  std::vector<std::pair<const std::string*, std::size_t>> listed_copies;
  // Named groups, in group order.
  std::vector<std::pair<std::size_t, const std::string*>> names;
  // The keys with actions in the order they run (the whole line apart).
  std::vector<std::pair<const std::string*, const KeyActions*>> key_order;
  const KeyActions* line_actions = nullptr;

  // Rows with groups and no split actions all start with the same keys: the
  // value map is built once for their group count and refilled per row.
  expressions::CaptureValues values;
  std::size_t slots_for = SIZE_MAX;  // the group count the slots serve
  std::vector<Slot> slots;
  bool any_copies_for_slots = false;
  // With the slots: what a row writes back as scoped captures, the named
  // groups (with the entry of their number) and then every other key that
  // is not a number.
  std::vector<std::pair<const std::string*, const expressions::CaptureValues::value_type*>> back_names;
  std::vector<expressions::CaptureValues::value_type*> back_keys;
};

std::uint64_t copies_of(const Pass& pass, std::size_t n) { return n < pass.copies.size() ? pass.copies[n] : 0; }

void plan_pass(Pass& pass) {
  for (const auto& [key, list] : pass.by_key) {
    if (auto n = expressions::parse_plain_decimal(key)) {
      const std::size_t N = static_cast<std::size_t>(*n);
      if (N == 0) continue;
      if (pass.copies.size() <= N) {
        pass.copies.resize(N + 1, 0);
        pass.splits.resize(N + 1, false);
      }
      pass.copies[N] = duplicate_count(pass.by_key, key);
      for (const auto& a : list.listed)
        if (a.actionType == ActionType::splitCapture) pass.splits[N] = pass.any_splits = true;
    } else if (auto d = expressions::parse_duplicate_key(key)) {
      pass.listed_copies.emplace_back(&key, static_cast<std::size_t>(d->first));
    }
  }
  for (std::size_t k = 0; k < pass.capture_names.size(); ++k)
    if (pass.capture_names[k] && !pass.capture_names[k]->empty()) pass.names.emplace_back(k, &*pass.capture_names[k]);
  for (const auto& [key, list] : pass.by_key)
    if (key != "0") pass.key_order.emplace_back(&key, &list);
  std::stable_sort(pass.key_order.begin(), pass.key_order.end(), [](const auto& a, const auto& b) {
    return expressions::capture_key_sort_key(*a.first) < expressions::capture_key_sort_key(*b.first);
  });
  if (auto it = pass.by_key.find("0"); it != pass.by_key.end()) pass.line_actions = &it->second;
}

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
  plan_pass(pass);
  return pass;
}

// What one row builds on its way through the steps.
struct RowWork {
  ResultLine& row;
  const std::size_t n;          // capture count; 0: the keys come from the scoped captures
  const std::string* original;  // the display text the row came with
  expressions::CaptureValues& cv;  // the values by key (the pass's map, reused)
  bool any_copies = false;      // a key N.M exists, so compositions differ from plain values
  std::map<std::string, std::vector<DecorationRange>> key_styles;
  Compositions compositions;
  std::optional<std::string> new_whole;  // the new capture 0, when it changes
  bool built_slots = false;  // this row built the value map the next rows refill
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

// The value of group `k` of a row. A row may leave the whole match out of
// its captures; "0" is then the text the row came with, as the other readers
// of capture 0 take it.
const std::string& group_value(const RowWork& w, std::size_t k) {
  return k == 0 && w.row.captures[0].empty() ? *w.original : w.row.captures[k];
}

// Values from the groups of the match: numbers, copies N.M, split parts,
// group names, and an "a." alias of each. With `trace`, each key that is
// added is noted with the group it took its text from (split parts aside).
void values_from_groups(const Pass& pass, RowWork& w, std::vector<std::pair<std::string, std::size_t>>* trace) {
  const auto& caps = w.row.captures;
  auto& cv = w.cv;
  auto note = [&](const std::string& key, std::size_t group) {
    if (trace) trace->emplace_back(key, group);
  };
  for (std::size_t k = 0; k < w.n; ++k) {
    auto [it, fresh] = cv.emplace(std::to_string(k), group_value(w, k));
    if (fresh) note(it->first, k);
  }
  for (std::size_t N = 1; N < w.n; ++N) {
    const std::uint64_t copies = copies_of(pass, N);
    for (std::uint64_t M = 1; M <= copies; ++M) {
      auto [it, fresh] = cv.try_emplace(fmt::format("{}.{}", N, M), caps[N]);
      if (fresh) note(it->first, N);
      w.any_copies |= fresh;
    }
  }
  for (const auto& [key, N] : pass.listed_copies)
    if (N < w.n) {
      auto [it, fresh] = cv.try_emplace(*key, caps[N]);
      if (fresh) note(it->first, N);
      w.any_copies |= fresh;
    }
  if (pass.any_splits)
    for (std::size_t N = 1; N < w.n && N < pass.splits.size(); ++N)
      if (pass.splits[N])
        for (const auto& a : pass.by_key.find(std::to_string(N))->second.listed)
          if (a.actionType == ActionType::splitCapture) split_capture(N, a, cv);
  for (const auto& [k, name] : pass.names) {
    if (cv.contains(*name)) continue;
    const bool held = k < w.n;
    auto [it, fresh] = cv.emplace(*name, held ? caps[k] : std::string());
    if (held) note(it->first, k);
    else if (trace) trace->emplace_back(it->first, SIZE_MAX);
  }
  std::vector<const expressions::CaptureValues::value_type*> before_aliases;
  before_aliases.reserve(cv.size());
  for (const auto& entry : cv) before_aliases.push_back(&entry);
  std::vector<std::pair<std::string, std::size_t>> alias_notes;
  for (const auto* entry : before_aliases) {
    auto [it, fresh] = cv.try_emplace("a." + entry->first, entry->second);
    if (fresh && trace) {
      auto src = std::find_if(trace->begin(), trace->end(), [&](const auto& t) { return t.first == entry->first; });
      alias_notes.emplace_back(it->first, src == trace->end() ? SIZE_MAX - 1 : src->second);
    }
  }
  if (trace) trace->insert(trace->end(), alias_notes.begin(), alias_notes.end());
}

// The values of a row with groups. Without split actions every row of one
// group count starts with the same keys, so the map built for the first of
// them is refilled for the next ones instead of built anew.
void start_values(Pass& pass, RowWork& w) {
  if (pass.any_splits) {
    w.cv.clear();
    values_from_groups(pass, w, nullptr);
    return;
  }
  if (pass.slots_for == w.n && pass.values.size() == pass.slots.size()) {
    for (const Slot& s : pass.slots) {
      if (s.group < w.n) s.entry->second.assign(group_value(w, s.group));
      else s.entry->second.clear();
    }
    // Copies differ from plain values whenever there are any.
    w.any_copies = pass.any_copies_for_slots;
    return;
  }
  w.cv.clear();
  std::vector<std::pair<std::string, std::size_t>> trace;
  values_from_groups(pass, w, &trace);
  pass.slots.clear();
  bool complete = trace.size() == w.cv.size();
  for (const auto& [key, group] : trace) {
    if (group == SIZE_MAX - 1) complete = false;  // an alias whose source was not traced
    auto it = w.cv.find(key);
    if (it == w.cv.end()) complete = false;
    else pass.slots.push_back({&*it, group});
  }
  pass.slots_for = complete ? w.n : SIZE_MAX;
  pass.any_copies_for_slots = w.any_copies;
  w.built_slots = true;
  pass.back_names.clear();
  pass.back_keys.clear();
  for (const auto& [k, name] : pass.names) {
    if (k == 0) continue;
    if (std::any_of(pass.back_names.begin(), pass.back_names.end(), [&](const auto& b) { return *b.first == *name; }))
      continue;
    auto it = w.cv.find(std::to_string(k));
    pass.back_names.emplace_back(name, it == w.cv.end() ? nullptr : &*it);
  }
  for (auto& entry : w.cv) {
    if (entry.first == "0" || is_plain_decimal(entry.first)) continue;
    if (std::any_of(pass.back_names.begin(), pass.back_names.end(), [&](const auto& b) { return *b.first == entry.first; }))
      continue;
    pass.back_keys.push_back(&entry);
  }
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
  for (const auto& [key, list] : pass.key_order) {
    auto it = w.cv.find(*key);
    if (it == w.cv.end()) continue;
    std::string& stored = it->second;  // also the value resetToMatch restores
    std::string value = stored;
    if (run_sequence(pass, list->to_run, value, stored, w.key_styles[*key], false, w.cv)) return true;
    stored = std::move(value);
  }
  return false;
}

// The compositions and the new captures. A capture without copies whose
// value no action changed composes to its own text; it is left out of the
// map, which the fillers read the same way.
// The new captures are the compositions (written back at the end, the
// template reads the old ones).
void compose_captures(RowWork& w) {
  for (std::size_t N = 1; N < w.n; ++N) {
    const std::string& value = w.cv[std::to_string(N)];
    if (!w.any_copies && value == w.row.captures[N]) continue;
    w.compositions.emplace(N, build_base_composition(N, w.cv));
  }
  // A whole match the row left out stays left out of its captures.
  if (!w.row.captures.empty() && !w.row.captures[0].empty())
    if (auto it = w.cv.find("0"); it != w.cv.end()) w.new_whole = it->second;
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
  if (!pass.line_actions) return false;
  std::string value = w.row.displayText;
  const bool stopped = run_sequence(pass, pass.line_actions->to_run, value, *w.original, w.row.decorations, true, w.cv);
  set_display_text(w, std::move(value));
  if (!w.row.captures.empty()) w.new_whole = w.row.displayText;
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
  for (auto& [N, composed] : w.compositions) w.row.captures[N] = std::move(composed.text);
  if (w.new_whole) w.row.captures[0] = std::move(*w.new_whole);
  if (w.n == 0) return;
  // The row that built the map takes the long way, which the lists were
  // read from; the rows after it take the lists.
  if (pass.slots_for == w.n && !w.built_slots) {
    for (const auto& [name, entry] : pass.back_names) w.row.scopedCaptures[*name] = entry ? entry->second : std::string();
    for (auto* entry : pass.back_keys) w.row.scopedCaptures[entry->first] = std::move(entry->second);
    return;
  }
  std::vector<std::string_view> names_written;
  for (const auto& [k, name] : pass.names) {
    if (k == 0) continue;
    if (std::find(names_written.begin(), names_written.end(), *name) != names_written.end()) continue;
    auto it = w.cv.find(std::to_string(k));
    w.row.scopedCaptures[*name] = it == w.cv.end() ? std::string() : it->second;
    names_written.push_back(*name);
  }
  for (auto& [k, v] : w.cv) {
    if (k == "0" || is_plain_decimal(k)) continue;
    if (std::find(names_written.begin(), names_written.end(), k) != names_written.end()) continue;
    w.row.scopedCaptures[k] = std::move(v);
  }
}

// One row through every step; answers true when the cancel flag stopped it.
bool transform_row(Pass& pass, ResultLine& row) {
  RowWork w{row, row.captures.size(), row.originalText.empty() ? &row.displayText : &row.originalText,
            pass.values};
  if (w.n >= 1) {
    start_values(pass, w);
  } else {
    pass.values.clear();
    pass.slots_for = SIZE_MAX;
    values_from_scoped(pass, w);
  }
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

struct RowPass::Impl {
  Pass pass;
};

RowPass::RowPass(const NodeTransform& node, expressions::RunVars& vars, RunStats& stats, const CancelFlag& cancel) {
  if (!node.tmpl.empty() || !node.actions.empty()) impl_ = std::make_unique<Impl>(Impl{prepare_pass(node, vars, stats, cancel)});
}
RowPass::~RowPass() = default;

bool RowPass::apply(Rows& rows, std::size_t from, std::size_t to, const ProgressFn& progress, std::uint64_t first,
                    std::uint64_t total) {
  if (!impl_) return false;
  Pass& pass = impl_->pass;
  for (std::size_t i = from; i < to; ++i) {
    if (is_cancelled(pass.cancel)) {
      keep_originals(rows, i);
      return true;
    }
    const std::uint64_t at = first + (i - from);
    if (at % 1000 == 0) progress(fmt::format("Applying actions... {}/{}", at, total));
    if (transform_row(pass, rows[i])) {
      keep_originals(rows, i + 1);
      return true;
    }
  }
  return false;
}

bool apply_actions_then_replace(Rows& rows, const NodeTransform& node, expressions::RunVars& vars, RunStats& stats,
                                const CancelFlag& cancel, const ProgressFn& progress) {
  RowPass pass(node, vars, stats, cancel);
  return pass.apply(rows, 0, rows.size(), progress, 0, rows.size());
}

}  // namespace regex_analysis::executor
