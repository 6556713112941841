// Pattern tool commands: proposed patterns from a node's rows (or, for the
// root, from the session's source read once in chunks), merging of chosen
// or neighbouring proposals, and the tree of suggested searches over a
// sample of a node's rows.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>

#include "file_model/session.hpp"
#include "regex_analysis/commands/command_frame.hpp"
#include "regex_analysis/commands/register.hpp"
#include "regex_analysis/discovery/discover.hpp"
#include "regex_analysis/discovery/merge.hpp"
#include "regex_analysis/discovery/sample_lines.hpp"
#include "regex_analysis/discovery/suggest_tree.hpp"
#include "regex_analysis/spill/spill_reader.hpp"
#include "regex_analysis/tables/table_queries.hpp"
#include "regex_analysis/tables/table_view.hpp"

namespace regex_analysis::commands {

namespace {

namespace discovery = regex_analysis::discovery;
namespace suggest = regex_analysis::discovery::suggest;

// Lines read at a time from the source: it bounds how much text is held at once, not how much is
// mined.
constexpr std::uint64_t kRootChunk = 5000;

// The root's lines come straight from the source: a private reader taken
// under the open-file registry's lock and read after it, chunk by chunk,
// each chunk handed to the discoverer and dropped.
std::expected<void, std::string> feed_source_lines(CommandContext& ctx, const std::string& fileId,
                                                   std::uint64_t maxLines, discovery::PatternDiscoverer& d) {
  // Declared outside the block so that it outlives the lock. The buffer pointer does not: it is
  // used only while the registry is locked.
  std::unique_ptr<file_model::source_reader::SourceReader> reader;
  {
    auto lock = ctx.state.get<file_model::session::SessionRegistry>().lock();
    if (!lock) return std::unexpected("File lock error: " + lock.error());
    auto* buffer = (*lock)->get(fileId);
    if (!buffer) return std::unexpected(fmt::format("File buffer not found for '{}'", fileId));
    reader = buffer->private_reader();
  }
  // With 12000 lines and a limit of 50000, n is 12000 and the reads cover 0 to 5000, 5000 to 10000
  // and 10000 to 12000.
  const std::uint64_t n = std::min(reader->line_count(), maxLines);
  for (std::uint64_t start = 0; start < n; start += kRootChunk) {
    auto chunk = reader->read_lines(start, std::min(start + kRootChunk, n));
    if (!chunk) return std::unexpected("Read error: " + chunk.error());
    // An empty chunk ends the loop early, and what was fed so far is mined.
    if (chunk->empty()) break;
    // The result of add_line can be ignored here because n already keeps the count within
    // maxLines, the limit the discoverer was made with.
    for (const auto& line : *chunk) d.add_line(line.text);
  }
  return {};
}

// Feeds one discoverer from one of three places: the source file for the root, a rows file for a
// spilled node, or shared rows in memory. In each case locks cover only the lookup, and the mining
// runs without them.
Reply discover_patterns(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  SABLEMOOR_TRY(auto nodeId, args.required<std::string>("nodeId"));
  SABLEMOOR_TRY(auto maxLines, args.optional_or<std::uint64_t>("maxLines", 50000));
  SABLEMOOR_TRY(auto minClusterSize, args.optional_or<std::uint64_t>("minClusterSize", 3));
  SABLEMOOR_TRY(auto maxClusters, args.optional_or<std::uint64_t>("maxClusters", 200));

  discovery::PatternDiscoverer d(maxLines);
  if (nodeId == "root") {
    // Copied out of the session, because the session pointer must not be used once the lock is
    // gone. The block also ends the session lock before feed_source_lines takes the file lock, so
    // the two are not held together.
    std::string fileId;
    {
      auto lock = sessions_of(ctx).lock_for_command();
      if (!lock) return std::unexpected(lock.error());
      SABLEMOOR_TRY(auto* s, find_session(**lock, sessionId));
      fileId = s->fileId;
    }
    if (auto fed = feed_source_lines(ctx, fileId, maxLines, d); !fed) return std::unexpected(fed.error());
    return discovery::pattern_list_json(d.finish(minClusterSize, maxClusters));
  }

  // Another node: its rows are taken under the session lock (in memory a
  // shared reference, not a copy; spilled, an open rows file) and mined
  // after the lock is let go, a spilled node's rows streamed from disk.
  std::optional<util::UniqueFd> spilled;
  // A scratch node that is never put in the tree. It holds a share of the rows, so they stay alive
  // if the real node is changed or deleted during mining.
  model::RegexNode held = model::RegexNode::make("", std::nullopt);
  {
    auto lock = sessions_of(ctx).lock_for_command();
    if (!lock) return std::unexpected(lock.error());
    SABLEMOOR_TRY(auto* s, find_session(**lock, sessionId));
    SABLEMOOR_TRY(auto* node, find_node(s->tree, nodeId));
    if (node->spill) {
      // Opened while the lock is held: from then on the open descriptor keeps the file's content
      // readable, even if its name is removed.
      auto fd = spill::open_rows(node->spill->rows_file);
      if (!fd) return std::unexpected("Failed to load spilled results: " + fd.error());
      spilled = std::move(*fd);
    } else {
      if (node->rows().empty())
        return std::unexpected(std::string("No results on this node \u2014 run a search first, then Discover Patterns."));
      held.share_rows_from(*node);
    }
  }
  if (spilled) {
    // The callback hands on what add_line returns, the same answer that ends the loop over rows in
    // memory.
    auto read = spill::for_each_row(std::move(*spilled),
                                           [&](model::ResultLine&& row) { return d.add_line(row.displayText); });
    if (!read) return std::unexpected("Failed to load spilled results: " + read.error());
  } else {
    const model::NodeRows& rows = held.rows();
    model::RowTextReader text(rows);
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (!d.add_line(text(i).displayText)) break;
    // Reading a row's text returns no error, so the rows are asked afterwards whether their log
    // could be read. This has to come before finish, or patterns mined from incomplete texts would
    // be answered as good ones.
    if (auto readable = rows.check_log(); !readable) return std::unexpected(readable.error());
  }
  return discovery::pattern_list_json(d.finish(minClusterSize, maxClusters));
}

// Lenient readers of the pattern records the interface sends back.
std::string text_or_empty(const Json& v, const char* key) {
  // Anything that is not an object counts as having no such key, and a value that is not a string
  // reads as empty.
  if (!v.is_object()) return {};
  auto it = v.find(key);
  return it != v.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::uint64_t count_of(const Json& v) {
  if (!v.is_object()) return 0;
  auto it = v.find("count");
  // Only an unsigned integer counts; -1, 2.5 or "7" read as 0.
  return it != v.end() && it->is_number_unsigned() ? it->get<std::uint64_t>() : 0;
}

std::vector<std::string> sig_parts_of(const Json& v) {
  std::vector<std::string> out;
  if (!v.is_object()) return out;
  auto it = v.find("sigParts");
  if (it == v.end() || !it->is_array()) return out;
  for (const auto& e : *it)
    if (e.is_string()) out.push_back(e.get<std::string>());
  return out;
}

Reply merge_patterns(const Args& args, CommandContext&) {
  SABLEMOOR_TRY(auto patterns, args.required<std::vector<Json>>("patterns"));
  std::vector<discovery::MergeInput> inputs;
  inputs.reserve(patterns.size());
  // A malformed record is not skipped but goes in with whatever could be read, down to no parts,
  // count 0 and no example, so the inputs match the records sent one for one.
  for (const auto& p : patterns) inputs.push_back({sig_parts_of(p), count_of(p), text_or_empty(p, "example")});
  auto merged = discovery::merge_patterns(std::move(inputs));
  // Having nothing in common is a failure of the command, since there is no merged pattern to
  // answer.
  if (!merged) return std::unexpected(std::string(discovery::kNoCommonStructure));
  return merged->to_json();
}

// Rebuilds full results from the records and lets the discovery code merge neighbours. Unlike
// merge_patterns it leaves out a record with no "regex" text; the other fields fall back to
// defaults.
Reply auto_merge_patterns(const Args& args, CommandContext&) {
  SABLEMOOR_TRY(auto patterns, args.required<std::vector<Json>>("patterns"));
  std::vector<discovery::PatternResult> list;
  for (const auto& p : patterns) {
    if (!p.is_object()) continue;
    auto regex = p.find("regex");
    if (regex == p.end() || !regex->is_string()) continue;
    discovery::PatternResult r;
    r.regex = regex->get<std::string>();
    r.example = text_or_empty(p, "example");
    r.count = count_of(p);
    auto conf = p.find("confidence");
    // A record without a numeric confidence counts as fully confident, 1.0.
    r.confidence = conf != p.end() && conf->is_number() ? static_cast<float>(conf->get<double>()) : 1.0f;
    r.sigParts = sig_parts_of(p);
    auto merged = p.find("isMerged");
    // The type is checked before the value is read, as get<bool> throws on a value that is not a
    // boolean.
    r.isMerged = merged != p.end() && merged->is_boolean() && merged->get<bool>();
    list.push_back(std::move(r));
  }
  return discovery::pattern_list_json(discovery::auto_merge_patterns(std::move(list)));
}

// The texts a suggestion samples from the rows as a child search sees them:
// a node in memory reads only the sampled rows' texts, in its view order.
std::vector<std::string> sampled_texts(const model::RegexNode& node, std::uint64_t offset, std::uint64_t limit,
                                       std::uint64_t randomCount, std::optional<std::uint32_t> randomSeed) {
  // These nodes take the longer way: the rows a child search would get are built first, and the
  // sample is drawn from them.
  if (node.spill || node.nodeKind == model::NodeKind::llmHistory)
    return suggest::sample_lines(tables::parent_results_for_child_search(node), offset, limit, randomCount, randomSeed);
  // Holds row numbers in the order of the view. Sampling picks positions in this order, and each
  // is then mapped to its row: with the order 7, 2, 5, position 1 reads row 2. Using the position
  // itself as a row number would ignore the view.
  const auto order = tables::table_view_order(node);
  model::RowTextReader text(node.rows());
  std::vector<std::string> out;
  for (std::uint64_t i : suggest::sample_indices(order->size(), offset, limit, randomCount, randomSeed))
    out.emplace_back(text(static_cast<std::size_t>((*order)[i])).displayText);
  // The texts are copied into strings of their own, so they do not depend on the reader or the
  // node's rows.
  return out;
}

Reply suggest_searches(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  SABLEMOOR_TRY(auto nodeId, args.required<std::string>("nodeId"));
  SABLEMOOR_TRY(auto offset, args.required<std::uint64_t>("offset"));
  SABLEMOOR_TRY(auto limit, args.required<std::uint64_t>("limit"));
  SABLEMOOR_TRY(auto randomCount, args.required<std::uint64_t>("randomCount"));
  SABLEMOOR_TRY(auto randomSeed, args.optional<std::uint32_t>("randomSeed"));
  return with_node(ctx, sessionId, nodeId, [&](model::RegexNode& node) -> Reply {
    auto sample = sampled_texts(node, offset, limit, randomCount, randomSeed);
    // The test is on the sample, so it covers each way of ending up without texts before the tree
    // is built from them.
    if (sample.empty()) return std::unexpected(std::string("No results to analyse \u2014 run the parent search first."));
    return suggest::build_suggest_tree(sample).to_json();
  });
}

}  // namespace

void register_pattern_tool_commands(command_layer::CommandRegistry& r) {
  using command_layer::Mode;
  r.add("ra_discover_patterns", Mode::Sync, discover_patterns);
  r.add("ra_merge_patterns", Mode::Sync, merge_patterns);
  r.add("ra_auto_merge_patterns", Mode::Sync, auto_merge_patterns);
  r.add("ra_suggest_searches", Mode::Sync, suggest_searches);
}

}  // namespace regex_analysis::commands
