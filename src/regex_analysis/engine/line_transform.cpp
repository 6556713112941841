#include "regex_analysis/engine/line_transform.hpp"

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "file_model/split_parts.hpp"
#include "regex_analysis/actions/action_sequence.hpp"
#include "regex_analysis/expressions/var_table.hpp"
#include "util/unicode_space.hpp"

namespace regex_analysis::engine {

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
using ScopedCaptures = decltype(ResultLine::scopedCaptures);
// Scoped-capture maps a thread keeps for its next rows.
constexpr std::size_t kSpareMaps = 4;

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

// Where the keys of a row's value map stand, worked out from the keys
// alone: the slots of the keys with actions in their run order, the slots
// each capture composes from, and what is written back as scoped captures.
struct KeyPlan {
  struct Run {
    std::size_t slot;
    const KeyActions* actions;
  };
  struct Compose {
    std::size_t slot;  // the capture's own key
    std::vector<std::size_t> copies;  // its "N.M" copies, by M
  };
  std::vector<Run> runs;              // in run order
  std::vector<std::size_t> by_slot;   // indexes into `runs`, in key order (colours, cell styles)
  std::vector<Compose> compose;       // for captures 1 .. n-1
  std::optional<std::size_t> whole;   // the slot of "0"
  // Scoped captures: the group names with the slot of their number (or
  // none), then every other key that is not a number.
  std::vector<std::pair<const std::string*, std::optional<std::size_t>>> back_names;
  std::vector<std::size_t> back_keys;
  // Both in the scoped map's own key order, as written into a row that came
  // without scoped captures: a group name (with its slot or none) or a key
  // of `back_keys` (name null).
  struct Back {
    const std::string* name;
    std::optional<std::size_t> slot;
  };
  std::vector<Back> back_sorted;
  // A key among `back_keys` that no action changes and that always holds
  // the text the row came with (the alias of the whole line): it is written
  // back from that text, which the row no longer needs.
  std::optional<std::size_t> line_alias;
};

// What the pass works out once, before the first row; shared by every
// thread that runs rows of the node.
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
  // What the node's big integers may hold, shared by its threads.
  std::unique_ptr<expressions::BigBudget> big_budget = std::make_unique<expressions::BigBudget>();
  // Whether rows may run on several threads: nothing they do reads or
  // writes the run's variables or carries a value from row to row.
  bool rows_independent = false;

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
};

// What one thread keeps from row to row: the value map and its plan. Rows
// with groups and no split actions all start with the same keys, so the map
// and the plan are made once for their group count and the map is refilled
// by slot; other rows build both anew.
struct RowState {
  expressions::CaptureValues values;
  KeyPlan plan;
  std::size_t plan_for = SIZE_MAX;   // the group count the plan serves, SIZE_MAX: none kept
  std::vector<std::size_t> sources;  // by slot: the group a kept map is refilled from (SIZE_MAX: empty)
  bool any_copies = false;           // the kept map holds an "N.M" key
  std::vector<std::vector<DecorationRange>> key_styles;  // by run
  Compositions compositions;         // emptied for each row
  // Scoped-capture maps of rows already stored, taken again for the next
  // rows' scoped captures instead of new ones (see RowPass::recycle).
  std::vector<ScopedCaptures> spare_maps;
  // The key of the last row's scoped captures that took the text the row
  // came with (see KeyPlan::line_alias), or null.
  const std::string* line_alias = nullptr;
  bool apart = false;                // a thread's: its action steps are counted in `action_ops`
  std::uint64_t action_ops = 0;      // when counted apart from the run's (threads)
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
  pass.rows_independent = !pass.template_has_vars && actions_are_row_local(node.actions, node.macros);
  plan_pass(pass);
  return pass;
}

// What one row builds on its way through the steps.
struct RowWork {
  ResultLine& row;
  const std::size_t n;          // capture count; 0: the keys come from the scoped captures
  const std::string* original;  // the display text the row came with
  RowState& state;
  expressions::CaptureValues& cv;  // the values by key (the thread's map, reused)
  Compositions& compositions;      // the thread's, emptied for the row
  bool any_copies = false;      // a key N.M exists, so compositions differ from plain values
  bool any_styles = false;      // an action set a colour
  bool whole_is_line = false;   // the row left its whole match out of its captures
  std::optional<std::string> new_whole;  // the new capture 0, when it changes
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

void keep_originals(Rows& rows, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i)
    if (rows[i].originalText.empty()) rows[i].originalText = rows[i].displayText;
}

// Runs one key's (or the whole line's) actions through the action sequence.
bool run_sequence(const Pass& pass, RowWork& w, const std::vector<MappingAction>& list, std::string& value,
                  const std::string& start_value, std::vector<actions::ValueDecoration>& decos, bool shift) {
  std::set<std::string> active;
  expressions::RunVars& v = pass.vars;
  std::uint64_t& ops = w.state.apart ? w.state.action_ops : pass.stats.actionOps;
  actions::SequenceState state{value, start_value, decos, shift, ops, pass.cancel, v.user_defaults,
                               v.globals, v.locals, v.assigned_globals, w.cv, pass.big_budget.get()};
  return actions::execute_mapping_sequence(list, pass.macro_lookup, active, state);
}

// The value of group `k` of a row. A row may leave the whole match out of
// its captures; "0" is then the text the row came with, as the other readers
// of capture 0 take it.
const std::string& group_value(const RowWork& w, std::size_t k) {
  return k == 0 && w.row.captures[0].empty() ? *w.original : w.row.captures[k];
}

// Values from the groups of the match: numbers, copies N.M, split parts,
// group names, and an "a." alias of each. With `sources`, each key ends up
// with the group it took its text from (SIZE_MAX: none), by slot; that is
// only asked for when no split action adds keys.
void values_from_groups(const Pass& pass, RowWork& w, std::vector<std::size_t>* sources) {
  const auto& caps = w.row.captures;
  auto& cv = w.cv;
  // Groups by key while keys are added (slots move as keys come in).
  std::vector<std::pair<std::string, std::size_t>> from;
  auto note = [&](const std::string& key, std::size_t group) {
    if (sources) from.emplace_back(key, group);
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
    auto [it, fresh] = cv.emplace(*name, held ? std::string_view(caps[k]) : std::string_view());
    note(it->first, held ? k : SIZE_MAX);
  }
  // The aliases, of every key held before them. Keys are strings owned by
  // the entries, which move as keys are added: take them as copies.
  std::vector<std::pair<std::string, std::string>> snapshot;
  snapshot.reserve(cv.size());
  for (const auto& entry : cv) snapshot.emplace_back("a." + entry.first, entry.second);
  std::vector<std::pair<std::string, std::size_t>> alias_from;
  for (auto& [alias, value] : snapshot) {
    auto [it, fresh] = cv.try_emplace(alias, value);
    if (fresh && sources) {
      const std::string_view source = std::string_view(alias).substr(2);
      auto src = std::find_if(from.begin(), from.end(), [&](const auto& f) { return f.first == source; });
      alias_from.emplace_back(alias, src == from.end() ? SIZE_MAX : src->second);
    }
  }
  if (!sources) return;
  sources->assign(cv.size(), SIZE_MAX);
  for (const auto* list : {&from, &alias_from})
    for (const auto& [k, g] : *list)
      if (auto slot = cv.slot_of(k)) (*sources)[*slot] = g;
}

// The plan of a row's keys, read from the value map as it stands.
void plan_keys(const Pass& pass, RowWork& w) {
  KeyPlan& p = w.state.plan;
  const auto& cv = w.cv;
  p = KeyPlan{};
  for (const auto& [key, list] : pass.key_order)
    if (auto slot = cv.slot_of(*key)) p.runs.push_back({*slot, list});
  p.by_slot.resize(p.runs.size());
  for (std::size_t i = 0; i < p.runs.size(); ++i) p.by_slot[i] = i;
  std::sort(p.by_slot.begin(), p.by_slot.end(), [&](std::size_t a, std::size_t b) { return p.runs[a].slot < p.runs[b].slot; });
  for (std::size_t N = 1; N < w.n; ++N) {
    KeyPlan::Compose c{*cv.slot_of(std::to_string(N)), {}};
    std::vector<std::pair<std::uint64_t, std::size_t>> copies;
    for (std::size_t s = 0; s < cv.size(); ++s)
      if (auto d = expressions::parse_duplicate_key(cv.key_at(s)); d && d->first == N) copies.emplace_back(d->second, s);
    std::stable_sort(copies.begin(), copies.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [m, s] : copies) c.copies.push_back(s);
    p.compose.push_back(std::move(c));
  }
  p.whole = cv.slot_of("0");
  if (w.n == 0) return;
  for (const auto& [k, name] : pass.names) {
    if (k == 0) continue;
    if (std::any_of(p.back_names.begin(), p.back_names.end(), [&](const auto& b) { return *b.first == *name; }))
      continue;
    p.back_names.emplace_back(name, cv.slot_of(std::to_string(k)));
  }
  for (std::size_t s = 0; s < cv.size(); ++s) {
    const std::string& key = cv.key_at(s);
    if (key == "0" || is_plain_decimal(key)) continue;
    if (std::any_of(p.back_names.begin(), p.back_names.end(), [&](const auto& b) { return *b.first == key; }))
      continue;
    p.back_keys.push_back(s);
  }
  for (const auto& [name, slot] : p.back_names) p.back_sorted.push_back({name, slot});
  for (const std::size_t s : p.back_keys) p.back_sorted.push_back({nullptr, s});
  const auto key_of = [&](const KeyPlan::Back& b) -> const std::string& { return b.name ? *b.name : cv.key_at(*b.slot); };
  std::sort(p.back_sorted.begin(), p.back_sorted.end(),
            [&](const KeyPlan::Back& a, const KeyPlan::Back& b) { return key_of(a) < key_of(b); });
}

// The values of a row with groups. Without split actions every row of one
// group count starts with the same keys, so the map and plan made for the
// first of them serve the next ones, refilled by slot.
void start_values(const Pass& pass, RowWork& w) {
  RowState& rs = w.state;
  if (!pass.any_splits && rs.plan_for == w.n) {
    for (std::size_t s = 0; s < rs.sources.size(); ++s) {
      const std::size_t g = rs.sources[s];
      if (g < w.n) w.cv.at_slot(s).assign(group_value(w, g));
      else w.cv.at_slot(s).clear();
    }
    w.any_copies = rs.any_copies;
    return;
  }
  w.cv.clear();
  rs.plan_for = SIZE_MAX;
  if (pass.any_splits) {
    values_from_groups(pass, w, nullptr);
    plan_keys(pass, w);
    return;
  }
  values_from_groups(pass, w, &rs.sources);
  plan_keys(pass, w);
  for (const std::size_t s : rs.plan.back_keys)
    if (rs.sources[s] == 0 && std::none_of(rs.plan.runs.begin(), rs.plan.runs.end(),
                                           [&](const KeyPlan::Run& r) { return r.slot == s; })) {
      rs.plan.line_alias = s;
      break;
    }
  rs.plan_for = w.n;
  rs.any_copies = w.any_copies;
}

// Values from the scoped captures of a row whose search answers no groups:
// those, the line as "0", and the copies of each.
void values_from_scoped(const Pass& pass, RowWork& w) {
  w.cv.clear();
  w.state.plan_for = SIZE_MAX;
  for (const auto& [k, v] : w.row.scopedCaptures) w.cv.emplace(k, v);
  w.cv["0"] = w.row.displayText;
  for (const auto& [k, v] : w.row.scopedCaptures) {
    if (k.ends_with(".0")) continue;
    const std::uint64_t copies = duplicate_count(pass.by_key, k);
    for (std::uint64_t M = 1; M <= copies; ++M) w.cv.try_emplace(fmt::format("{}.{}", k, M), v);
  }
  plan_keys(pass, w);
}

// Each key's actions, in key order; the colours they set stay with the key.
bool run_key_actions(const Pass& pass, RowWork& w) {
  const KeyPlan& p = w.state.plan;
  auto& styles = w.state.key_styles;
  if (styles.size() < p.runs.size()) styles.resize(p.runs.size());
  for (std::size_t i = 0; i < p.runs.size(); ++i) styles[i].clear();
  for (std::size_t i = 0; i < p.runs.size(); ++i) {
    std::string& stored = w.cv.at_slot(p.runs[i].slot);  // also the value resetToMatch restores
    std::string value = stored;
    const bool stopped = run_sequence(pass, w, p.runs[i].actions->to_run, value, stored, styles[i], false);
    w.any_styles |= !styles[i].empty();
    if (stopped) return true;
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
  const KeyPlan& p = w.state.plan;
  for (std::size_t N = 1; N < w.n; ++N) {
    const KeyPlan::Compose& c = p.compose[N - 1];
    const std::string& value = w.cv.at_slot(c.slot);
    if (!w.any_copies && value == w.row.captures[N]) continue;
    BaseComposition out;
    append_composition_part(out, w.cv.key_at(c.slot), value);
    for (const std::size_t s : c.copies) append_composition_part(out, w.cv.key_at(s), w.cv.at_slot(s));
    w.compositions.emplace(N, std::move(out));
  }
  // A whole match the row left out stays left out of its captures.
  if (!w.row.captures.empty() && !w.row.captures[0].empty() && p.whole) w.new_whole = w.cv.at_slot(*p.whole);
}

// The new display text: the template filled in, the compositions spliced
// into the line, or the line as it came. Where the values land is recorded
// only when an action set a colour that follows them.
void rebuild_display_text(const Pass& pass, RowWork& w) {
  const std::string& tmpl = pass.node.tmpl;
  if (!tmpl.empty()) {
    std::string with_vars;
    if (pass.template_has_vars) {
      const expressions::RunVars& v = pass.vars;
      with_vars = expressions::build_effective_var_table(v.user_defaults, v.globals, v.locals).substitute(tmpl);
    }
    const expressions::CaptureValues& cv = w.cv;
    auto sub = substitute_with_positions(pass.template_has_vars ? with_vars : tmpl, w.row.captures,
                                         pass.capture_names, w.compositions, lookup_in(cv), w.row.displayText,
                                         w.any_styles);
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

// The colours of each key follow its value into the display text, keys
// taken in key order.
void place_key_colours(RowWork& w) {
  if (!w.any_styles) return;
  const KeyPlan& p = w.state.plan;
  for (const std::size_t r : p.by_slot) {
    const auto& styles = w.state.key_styles[r];
    if (styles.empty()) continue;
    auto sp = w.spans.find(w.cv.key_at(p.runs[r].slot));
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
bool run_line_actions(const Pass& pass, RowWork& w) {
  if (!pass.line_actions) return false;
  std::string value = w.row.displayText;
  const bool stopped = run_sequence(pass, w, pass.line_actions->to_run, value, *w.original, w.row.decorations, true);
  set_display_text(w, std::move(value));
  if (!w.row.captures.empty()) w.new_whole = w.row.displayText;
  return stopped;
}

// Cell styles: each key's first foreground and background colour, under its
// group name too.
void set_cell_styles(const Pass& pass, RowWork& w) {
  auto& out = w.row.captureStyles;
  out.clear();
  if (!w.any_styles) return;
  const KeyPlan& p = w.state.plan;
  for (const std::size_t r : p.by_slot) {
    const auto& styles = w.state.key_styles[r];
    model::CaptureCellStyle style;
    for (const auto& st : styles) {
      if (!style.fgColor && st.fgColor) style.fgColor = st.fgColor;
      if (!style.bgColor && st.bgColor) style.bgColor = st.bgColor;
    }
    if (!style.fgColor && !style.bgColor) continue;
    const std::string& k = w.cv.key_at(p.runs[r].slot);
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
void write_back_captures(RowWork& w) {
  for (auto& [N, composed] : w.compositions) w.row.captures[N] = std::move(composed.text);
  if (w.new_whole) w.row.captures[0] = std::move(*w.new_whole);
  if (w.n == 0) return;
  const KeyPlan& p = w.state.plan;
  auto& scoped = w.row.scopedCaptures;
  const bool line_free = w.whole_is_line && w.original == &w.row.originalText;
  if (scoped.empty()) {
    // A row that came without scoped captures takes the keys in order: into
    // the map of a row stored before it that holds just these keys, else
    // into a new one.
    const auto key_of = [&](const KeyPlan::Back& b) -> const std::string& {
      return b.name ? *b.name : w.cv.key_at(*b.slot);
    };
    const auto value_into = [&](const KeyPlan::Back& b, std::string& out) {
      if (b.name) {
        if (b.slot) out.assign(w.cv.at_slot(*b.slot));
        else out.clear();
      } else if (line_free && p.line_alias == b.slot) {
        out = std::move(w.row.originalText);
        w.state.line_alias = &w.cv.key_at(*b.slot);
      } else {
        out.assign(w.cv.at_slot(*b.slot));
      }
    };
    auto& spare = w.state.spare_maps;
    if (!spare.empty()) {
      ScopedCaptures& old = spare.back();
      bool same = old.size() == p.back_sorted.size();
      auto it = old.begin();
      for (std::size_t i = 0; same && i < p.back_sorted.size(); ++i, ++it) same = it->first == key_of(p.back_sorted[i]);
      if (same) {
        scoped.swap(old);
        it = scoped.begin();
        for (const auto& b : p.back_sorted) value_into(b, (it++)->second);
      }
      spare.pop_back();
      if (same) return;
    }
    for (const auto& b : p.back_sorted) value_into(b, scoped.emplace_hint(scoped.end(), key_of(b), std::string())->second);
    return;
  }
  for (const auto& [name, slot] : p.back_names)
    scoped.insert_or_assign(*name, slot ? w.cv.at_slot(*slot) : std::string());
  for (const std::size_t s : p.back_keys) {
    auto& [key, value] = *(w.cv.begin() + static_cast<std::ptrdiff_t>(s));
    const bool alias = line_free && p.line_alias == s;
    if (alias) w.state.line_alias = &key;
    std::string& from = alias ? w.row.originalText : value;
    if (auto it = scoped.find(key); it != scoped.end()) it->second = std::move(from);
    else scoped.emplace_hint(it, key, std::move(from));
  }
}

// One row through every step; answers true when the cancel flag stopped it.
bool transform_row(const Pass& pass, RowState& rs, ResultLine& row) {
  rs.compositions.clear();
  rs.line_alias = nullptr;
  RowWork w{row, row.captures.size(), row.originalText.empty() ? &row.displayText : &row.originalText, rs,
            rs.values, rs.compositions};
  w.whole_is_line = !row.captures.empty() && row.captures[0].empty();
  if (w.n >= 1) start_values(pass, w);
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
  write_back_captures(w);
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
  RowState state;                 // the thread of the run
  std::vector<RowState> workers;  // one per thread of a piece run in parallel
  std::vector<RowState> outside;  // one per thread of a search that runs rows
};

RowPass::RowPass(const NodeTransform& node, expressions::RunVars& vars, RunStats& stats, const CancelFlag& cancel) {
  if (!node.tmpl.empty() || !node.actions.empty())
    impl_ = std::make_unique<Impl>(Impl{prepare_pass(node, vars, stats, cancel), {}, {}});
}
RowPass::~RowPass() = default;

namespace {

// Below this many rows a range is not worth more threads than one.
constexpr std::size_t kParallelRows = 4096;
// Rows handed to the threads at once: the cancel flag is read between blocks.
constexpr std::size_t kBlockRows = 16'384;

// The rows [from, to) of `rows` a pass applies to, and how its progress
// lines count them: row `from` is row `first` of `total`.
struct Stretch {
  Rows& rows;
  std::size_t from;
  std::size_t to;
  const ProgressFn& progress;
  std::uint64_t first;
  std::uint64_t total;
};

// The rows on the caller's thread, the cancel flag read before each.
bool apply_in_order(const Pass& pass, RowState& rs, const Stretch& s) {
  for (std::size_t i = s.from; i < s.to; ++i) {
    if (is_cancelled(pass.cancel)) {
      keep_originals(s.rows, i, s.rows.size());
      return true;
    }
    const std::uint64_t at = s.first + (i - s.from);
    if (at % 1000 == 0) s.progress(fmt::format("Applying actions... {}/{}", at, s.total));
    if (transform_row(pass, rs, s.rows[i])) {
      keep_originals(s.rows, i + 1, s.rows.size());
      return true;
    }
  }
  return false;
}

// Rows [from, to) on a thread with its own row state, the cancel flag read
// before each: a stop leaves the rows from there to `to` as they came.
// Answers true when the flag stopped them.
bool run_share(const Pass& pass, RowState& rs, Rows& rows, std::size_t from, std::size_t to,
               const RowPass::RowFn* each = nullptr) {
  rs.apart = true;
  for (std::size_t i = from; i < to; ++i) {
    if (is_cancelled(pass.cancel) || transform_row(pass, rs, rows[i])) {
      keep_originals(rows, i, to);
      rs.line_alias = nullptr;
      if (each)
        for (std::size_t j = i; j < to; ++j) (*each)(j);
      return true;
    }
    if (each) (*each)(i);
  }
  return false;
}

// Rows [block, end) split over up to `threads` threads, each with its own
// row state. Answers true when the cancel flag stopped a thread: its rows
// from the stop on keep the text they came with, the other threads' rows
// past the stop may have run or not.
bool run_block(const Pass& pass, std::vector<RowState>& workers, Rows& rows, std::size_t block, std::size_t end,
               std::size_t threads, const RowPass::ShareFn& then = {}) {
  if (workers.size() < threads) workers.resize(threads);
  const std::size_t parts = std::max<std::size_t>(1, std::min(threads, (end - block + 1023) / 1024));
  const std::size_t share = (end - block + parts - 1) / parts;
  std::atomic<bool> stopped{false};
  file_model::split_parts::run_parts(
      parts,
      [&](std::size_t k) {
        const std::size_t a = block + k * share, b = std::min(end, a + share);
        if (a < b && run_share(pass, workers[k], rows, a, b)) stopped.store(true, std::memory_order_relaxed);
        if (then && a < b) then(k, a, b);
      },
      [&](std::size_t k) {
        pass.stats.actionOps += workers[k].action_ops;
        workers[k].action_ops = 0;
      });
  return stopped.load(std::memory_order_relaxed);
}

// The rows of a node whose rows do not depend on each other, a block at a
// time split over the threads, which read the cancel flag before each row;
// a stop leaves the rows after the stopped block as they came.
bool apply_on_threads(const Pass& pass, std::vector<RowState>& workers, const Stretch& s, std::size_t threads) {
  for (std::size_t block = s.from; block < s.to;) {
    const std::size_t end = std::min(s.to, block + kBlockRows);
    if (is_cancelled(pass.cancel)) {
      keep_originals(s.rows, block, s.rows.size());
      return true;
    }
    RowPass::progress_lines(s.progress, s.first + (block - s.from), end - block, s.total);
    if (run_block(pass, workers, s.rows, block, end, threads)) {
      keep_originals(s.rows, end, s.rows.size());
      return true;
    }
    block = end;
  }
  return false;
}

}  // namespace

bool RowPass::apply(Rows& rows, std::size_t from, std::size_t to, const ProgressFn& progress, std::uint64_t first,
                    std::uint64_t total) {
  if (!impl_) return false;
  const Pass& pass = impl_->pass;
  const std::size_t threads = pass.rows_independent && to - from >= kParallelRows
                                  ? file_model::split_parts::thread_count()
                                  : 1;
  const Stretch stretch{rows, from, to, progress, first, total};
  if (threads > 1) return apply_on_threads(pass, impl_->workers, stretch, threads);
  return apply_in_order(pass, impl_->state, stretch);
}

bool RowPass::runs_apart() const {
  return impl_ && impl_->pass.rows_independent && file_model::split_parts::thread_count() > 1;
}

const CancelFlag& RowPass::cancel_flag() const { return impl_->pass.cancel; }

bool RowPass::apply_apart(Rows& rows, const ShareFn& then) {
  if (!impl_ || rows.empty()) return false;
  return run_block(impl_->pass, impl_->workers, rows, 0, rows.size(), file_model::split_parts::thread_count(), then);
}

void RowPass::start_threads(std::size_t threads) {
  if (impl_) impl_->outside.resize(std::max(impl_->outside.size(), threads));
}

bool RowPass::apply_on(std::size_t thread, Rows& rows, const RowFn& each) {
  if (!impl_) {
    for (std::size_t i = 0; i < rows.size(); ++i) each(i);
    return false;
  }
  return run_share(impl_->pass, impl_->outside[thread], rows, 0, rows.size(), &each);
}

bool RowPass::apply_on(std::size_t thread, Rows& rows) {
  if (!impl_) return false;
  return run_share(impl_->pass, impl_->outside[thread], rows, 0, rows.size());
}

void RowPass::recycle(std::size_t thread, ResultLine& row) {
  if (!impl_) return;
  auto& spare = impl_->outside[thread].spare_maps;
  if (row.scopedCaptures.empty() || spare.size() >= kSpareMaps) return;
  spare.push_back(std::move(row.scopedCaptures));
  row.scopedCaptures.clear();
}

const std::string* RowPass::line_alias(std::size_t thread) const {
  return impl_ ? impl_->outside[thread].line_alias : nullptr;
}

void RowPass::end_threads() {
  if (!impl_) return;
  for (auto& state : impl_->outside) {
    impl_->pass.stats.actionOps += state.action_ops;
    state.action_ops = 0;
  }
}

void RowPass::progress_lines(const ProgressFn& progress, std::uint64_t first, std::size_t count,
                             std::uint64_t total) {
  for (std::uint64_t at = (first + 999) / 1000 * 1000; at < first + count; at += 1000)
    progress(fmt::format("Applying actions... {}/{}", at, total));
}

bool apply_actions_then_replace(Rows& rows, const NodeTransform& node, expressions::RunVars& vars, RunStats& stats,
                                const CancelFlag& cancel, const ProgressFn& progress) {
  RowPass pass(node, vars, stats, cancel);
  return pass.apply(rows, 0, rows.size(), progress, 0, rows.size());
}

}  // namespace regex_analysis::engine
