// Applying an action tree to the stored matches of a file.
#include "regex_analysis/actions/action_tree.hpp"

#include <algorithm>
#include <atomic>
#include <map>
#include <set>

#include "regex_analysis/actions/action_sequence.hpp"
#include "regex_analysis/expressions/capture_keys.hpp"

namespace regex_analysis::actions::action_tree {

using file_model::search_result::SearchMatch;

util::json::Json to_json(const LineMetaData& l) {
  util::json::Json o = util::json::Json::object();
  o["lineNumber"] = l.lineNumber;
  o["text"] = l.text;
  util::json::Json d = util::json::Json::array();
  for (const auto& r : l.decorations) d.push_back(file_model::line_meta::to_json(r));
  o["decorations"] = std::move(d);
  return o;
}

std::expected<ActionTree, std::string> ActionTree::from_json(const util::json::Json& v) {
  util::json::ObjectReader r(v, nullptr, "ActionTree");
  if (auto e = r.check({"actions"})) return std::unexpected(*e);
  const auto* list = r.get("actions");
  if (!list) return std::unexpected(std::string("missing field `actions`"));
  auto actions = model::read_mapping_actions(*list);
  if (!actions) return std::unexpected(actions.error());
  return ActionTree{std::move(*actions)};
}

namespace {

struct Edit {
  std::uint64_t start, end;  // in the line as stored
  std::string value;
  std::vector<ValueDecoration> styles;
};

file_model::line_meta::LineDecorationRange to_range(const ValueDecoration& d, std::uint64_t offset,
                                                    std::uint64_t limit) {
  file_model::line_meta::LineDecorationRange r;
  r.start = offset + d.start;
  r.end = std::min(offset + d.end, limit);
  r.fg_color = d.fgColor;
  r.bg_color = d.bgColor;
  r.underline = d.underline;
  return r;
}

}  // namespace

std::vector<LineMetaData> ActionTree::apply_to_matches(const std::vector<SearchMatch>& matches) const {
  std::map<std::string, std::vector<model::MappingAction>> by_key;
  for (const auto& a : actions) by_key[a.key()].push_back(a);
  std::vector<std::string> keys;
  for (const auto& [k, _] : by_key)
    if (k != "0") keys.push_back(k);
  std::stable_sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
    return expressions::capture_key_sort_key(a) < expressions::capture_key_sort_key(b);
  });

  expressions::VarMap user_defaults, globals, locals, assigned;
  std::atomic<bool> cancel{false};
  // The big integers of one call are bounded together, as a node's are.
  expressions::BigBudget big_budget;
  std::uint64_t ops = 0;
  MacroLookup no_macros;
  std::vector<LineMetaData> out;
  out.reserve(matches.size());

  for (const auto& m : matches) {
    const std::string& line = m.line_text;
    std::uint64_t ms = std::min<std::uint64_t>(m.match_start, line.size());
    std::uint64_t me = std::clamp<std::uint64_t>(m.match_end, ms, line.size());
    expressions::CaptureValues caps;
    caps["0"] = line.substr(ms, me - ms);
    for (const auto& g : m.capture_groups) caps[std::to_string(g.index)] = g.text;
    for (const auto& g : m.capture_groups)
      if (g.name && !g.name->empty()) caps.emplace(*g.name, g.text);

    auto group_of = [&](const std::string& key) -> const file_model::search_result::CaptureGroup* {
      for (const auto& g : m.capture_groups)
        if (std::to_string(g.index) == key || (g.name && *g.name == key)) return &g;
      return nullptr;
    };

    std::vector<Edit> edits;
    for (const auto& key : keys) {
      const auto* g = group_of(key);
      if (!g || g->end > line.size() || g->start > g->end) continue;
      Edit e{g->start, g->end, g->text, {}};
      std::string start_value = g->text;
      SequenceState s{e.value, start_value, e.styles, false, ops, cancel,
                                user_defaults, globals, locals, assigned, caps, &big_budget};
      std::set<std::string> active;
      execute_mapping_sequence(by_key[key], no_macros, active, s);
      edits.push_back(std::move(e));
    }
    std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.start < b.start; });

    // Splice the groups' new texts into the line.
    LineMetaData rec;
    rec.lineNumber = m.line_number;
    std::uint64_t cursor = 0;
    std::uint64_t new_ms = ms, new_me = me;
    bool ms_set = false, me_set = false;
    for (const auto& e : edits) {
      if (e.start < cursor) continue;
      if (!ms_set && ms <= e.start) {
        new_ms = rec.text.size() + (ms - cursor);
        ms_set = true;
      }
      if (!me_set && me <= e.start) {
        new_me = rec.text.size() + (me - cursor);
        me_set = true;
      }
      rec.text.append(line, cursor, e.start - cursor);
      std::uint64_t at = rec.text.size();
      rec.text += e.value;
      for (const auto& d : e.styles) {
        auto r = to_range(d, at, at + e.value.size());
        if (r.start < r.end) rec.decorations.push_back(r);
      }
      cursor = e.end;
    }
    if (!ms_set) new_ms = rec.text.size() + (ms >= cursor ? ms - cursor : 0);
    if (!me_set) new_me = rec.text.size() + (me >= cursor ? me - cursor : 0);
    rec.text.append(line, cursor);
    new_me = std::clamp<std::uint64_t>(new_me, new_ms, rec.text.size());

    // The whole match: its actions see the match as the groups left it.
    if (auto it = by_key.find("0"); it != by_key.end()) {
      std::string value = rec.text.substr(new_ms, new_me - new_ms);
      std::string start_value = caps["0"];
      std::vector<ValueDecoration> styles;
      std::vector<file_model::line_meta::LineDecorationRange> outside;
      for (const auto& d : rec.decorations) {
        if (d.start >= new_ms && d.end <= new_me) {
          ValueDecoration v;
          v.start = d.start - new_ms;
          v.end = d.end - new_ms;
          v.fgColor = d.fg_color;
          v.bgColor = d.bg_color;
          v.underline = d.underline;
          styles.push_back(std::move(v));
        } else {
          outside.push_back(d);
        }
      }
      SequenceState s{value, start_value, styles, true, ops, cancel,
                                user_defaults, globals, locals, assigned, caps, &big_budget};
      std::set<std::string> active;
      execute_mapping_sequence(it->second, no_macros, active, s);
      std::int64_t delta = static_cast<std::int64_t>(value.size()) - static_cast<std::int64_t>(new_me - new_ms);
      std::string text = rec.text.substr(0, new_ms) + value + rec.text.substr(new_me);
      rec.decorations.clear();
      for (auto d : outside) {
        if (d.start >= new_me) {
          d.start = static_cast<std::uint64_t>(static_cast<std::int64_t>(d.start) + delta);
          d.end = static_cast<std::uint64_t>(static_cast<std::int64_t>(d.end) + delta);
        }
        rec.decorations.push_back(d);
      }
      for (const auto& v : styles) {
        auto r = to_range(v, new_ms, new_ms + value.size());
        if (r.start < r.end) rec.decorations.push_back(r);
      }
      std::stable_sort(rec.decorations.begin(), rec.decorations.end(),
                       [](const auto& a, const auto& b) { return a.start < b.start; });
      rec.text = std::move(text);
    }
    out.push_back(std::move(rec));
  }
  return out;
}

}  // namespace regex_analysis::actions::action_tree
