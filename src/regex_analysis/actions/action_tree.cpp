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

using file_model::line_meta::LineDecorationRange;

struct Edit {
  std::uint64_t start, end;  // in the line as stored
  std::string value;
  std::vector<ValueDecoration> styles;
};

LineDecorationRange to_range(const ValueDecoration& d, std::uint64_t offset, std::uint64_t limit) {
  LineDecorationRange r;
  r.start = offset + d.start;
  r.end = std::min(offset + d.end, limit);
  r.fg_color = d.fgColor;
  r.bg_color = d.bgColor;
  r.underline = d.underline;
  return r;
}

ValueDecoration to_value_decoration(const LineDecorationRange& d, std::uint64_t offset) {
  ValueDecoration v;
  v.start = d.start - offset;
  v.end = d.end - offset;
  v.fgColor = d.fg_color;
  v.bgColor = d.bg_color;
  v.underline = d.underline;
  return v;
}

// The values the actions read: "0" the whole match, then every group by
// number, then by name where the name is not taken.
expressions::CaptureValues capture_values(const SearchMatch& m, std::uint64_t ms, std::uint64_t me) {
  expressions::CaptureValues caps;
  caps["0"] = m.line_text.substr(ms, me - ms);
  for (const auto& g : m.capture_groups) caps[std::to_string(g.index)] = g.text;
  for (const auto& g : m.capture_groups)
    if (g.name && !g.name->empty()) caps.emplace(*g.name, g.text);
  return caps;
}

const file_model::search_result::CaptureGroup* group_of(const SearchMatch& m, const std::string& key) {
  for (const auto& g : m.capture_groups)
    if (std::to_string(g.index) == key || (g.name && *g.name == key)) return &g;
  return nullptr;
}

// A line with the groups' new texts spliced in, and where the whole match
// [ms, me) now stands in it.
struct Spliced {
  LineMetaData rec;
  std::uint64_t ms = 0, me = 0;
};

// Splices the edits (sorted by start) into the match's line; an edit that
// starts inside an earlier one is skipped.
Spliced splice_edits(const SearchMatch& m, std::uint64_t ms, std::uint64_t me, const std::vector<Edit>& edits) {
  const std::string& line = m.line_text;
  Spliced sp;
  LineMetaData& rec = sp.rec;
  rec.lineNumber = m.line_number;
  std::uint64_t cursor = 0;
  sp.ms = ms, sp.me = me;
  bool ms_set = false, me_set = false;
  for (const auto& e : edits) {
    if (e.start < cursor) continue;
    if (!ms_set && ms <= e.start) {
      sp.ms = rec.text.size() + (ms - cursor);
      ms_set = true;
    }
    if (!me_set && me <= e.start) {
      sp.me = rec.text.size() + (me - cursor);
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
  if (!ms_set) sp.ms = rec.text.size() + (ms >= cursor ? ms - cursor : 0);
  if (!me_set) sp.me = rec.text.size() + (me >= cursor ? me - cursor : 0);
  rec.text.append(line, cursor);
  sp.me = std::clamp<std::uint64_t>(sp.me, sp.ms, rec.text.size());
  return sp;
}

// Puts `value`, the new text of the whole match, in place of [ms, me): the
// spans after the match move with it, the spans outside it stay, and
// `styles`, the spans on `value`, join them.
void replace_match(LineMetaData& rec, std::uint64_t ms, std::uint64_t me, const std::string& value,
                   const std::vector<ValueDecoration>& styles, const std::vector<LineDecorationRange>& outside) {
  std::int64_t delta = static_cast<std::int64_t>(value.size()) - static_cast<std::int64_t>(me - ms);
  std::string text = rec.text.substr(0, ms) + value + rec.text.substr(me);
  rec.decorations.clear();
  for (auto d : outside) {
    if (d.start >= me) {
      d.start = static_cast<std::uint64_t>(static_cast<std::int64_t>(d.start) + delta);
      d.end = static_cast<std::uint64_t>(static_cast<std::int64_t>(d.end) + delta);
    }
    rec.decorations.push_back(d);
  }
  for (const auto& v : styles) {
    auto r = to_range(v, ms, ms + value.size());
    if (r.start < r.end) rec.decorations.push_back(r);
  }
  std::stable_sort(rec.decorations.begin(), rec.decorations.end(),
                   [](const auto& a, const auto& b) { return a.start < b.start; });
  rec.text = std::move(text);
}

// One call of the tree: its actions by capture key, and the variables,
// counters and big-integer budget that live across the call's matches.
class TreeRun {
 public:
  explicit TreeRun(const std::vector<model::MappingAction>& actions) {
    for (const auto& a : actions) by_key_[a.key()].push_back(a);
    for (const auto& [k, _] : by_key_)
      if (k != "0") keys_.push_back(k);
    std::stable_sort(keys_.begin(), keys_.end(), [](const std::string& a, const std::string& b) {
      return expressions::capture_key_sort_key(a) < expressions::capture_key_sort_key(b);
    });
  }

  LineMetaData apply(const SearchMatch& m) {
    const std::string& line = m.line_text;
    std::uint64_t ms = std::min<std::uint64_t>(m.match_start, line.size());
    std::uint64_t me = std::clamp<std::uint64_t>(m.match_end, ms, line.size());
    const expressions::CaptureValues caps = capture_values(m, ms, me);
    Spliced sp = splice_edits(m, ms, me, group_edits(m, caps));
    // The whole match: its actions see the match as the groups left it.
    if (auto it = by_key_.find("0"); it != by_key_.end()) apply_whole_match(sp, caps, it->second);
    return std::move(sp.rec);
  }

 private:
  void run_sequence(const std::vector<model::MappingAction>& sequence, std::string& value,
                    const std::string& start_value, std::vector<ValueDecoration>& styles, bool shift,
                    const expressions::CaptureValues& caps) {
    SequenceState s{value, start_value, styles, shift, ops_, cancel_,
                    user_defaults_, globals_, locals_, assigned_, caps, &big_budget_};
    std::set<std::string> active;
    execute_mapping_sequence(sequence, no_macros_, active, s);
  }

  // The groups' actions, each on its group's text, ordered by where the group starts.
  std::vector<Edit> group_edits(const SearchMatch& m, const expressions::CaptureValues& caps) {
    std::vector<Edit> edits;
    for (const auto& key : keys_) {
      const auto* g = group_of(m, key);
      if (!g || g->end > m.line_text.size() || g->start > g->end) continue;
      Edit e{g->start, g->end, g->text, {}};
      std::string start_value = g->text;
      run_sequence(by_key_[key], e.value, start_value, e.styles, false, caps);
      edits.push_back(std::move(e));
    }
    std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.start < b.start; });
    return edits;
  }

  void apply_whole_match(Spliced& sp, const expressions::CaptureValues& caps,
                         const std::vector<model::MappingAction>& sequence) {
    LineMetaData& rec = sp.rec;
    std::string value = rec.text.substr(sp.ms, sp.me - sp.ms);
    std::string start_value = *caps.value_of("0");
    std::vector<ValueDecoration> styles;
    std::vector<LineDecorationRange> outside;
    for (const auto& d : rec.decorations) {
      if (d.start >= sp.ms && d.end <= sp.me) styles.push_back(to_value_decoration(d, sp.ms));
      else outside.push_back(d);
    }
    run_sequence(sequence, value, start_value, styles, true, caps);
    replace_match(rec, sp.ms, sp.me, value, styles, outside);
  }

  std::map<std::string, std::vector<model::MappingAction>> by_key_;
  std::vector<std::string> keys_;
  expressions::VarMap user_defaults_, globals_, locals_, assigned_;
  std::atomic<bool> cancel_{false};
  // The big integers of one call are bounded together, as a node's are.
  expressions::BigBudget big_budget_;
  std::uint64_t ops_ = 0;
  MacroLookup no_macros_;
};

}  // namespace

std::vector<LineMetaData> ActionTree::apply_to_matches(const std::vector<SearchMatch>& matches) const {
  TreeRun run(actions);
  std::vector<LineMetaData> out;
  out.reserve(matches.size());
  for (const auto& m : matches) out.push_back(run.apply(m));
  return out;
}

}  // namespace regex_analysis::actions::action_tree
