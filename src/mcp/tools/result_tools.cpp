// Agent tools that read a node's rows: `get_results` pages through them in
// the node's table-view order (memory or spill store), and `sample_results`
// draws a few rows of a node filtered by substrings, or, on the root, lines
// of the log file itself. Only the rows of a page or of a sample are copied.
#include <algorithm>
#include <memory>
#include <set>

#include "file_model/regular_file.hpp"
#include "mcp/tool_content.hpp"
#include "mcp/tools/tool_frame.hpp"
#include "mcp/tools/tool_slots.hpp"
#include "regex_analysis/commands/spill_file_ledger.hpp"
#include "regex_analysis/formats/enum_names.hpp"
#include "regex_analysis/spill/spill_reader.hpp"
#include "regex_analysis/tables/node_results.hpp"
#include "util/fd_io.hpp"
#include "util/text.hpp"

namespace mcp::tools {

namespace {

namespace model = regex_analysis::model;

// The answer of get_results for a node without a parent. sample_results does not use it, since it
// has its own path for the root.
constexpr const char* kRootHasNoRows =
    "Root is the file-loader \u2014 it has no result rows. Use sample_results(node_id='root', contains=['keyword']) "
    "to scan the raw log file directly, or call get_results on a child search node.";

// Captures are copied as one JSON value, while the scoped ones are gathered into an object by key;
// were a key to occur twice, the later value would stand.
Json row_json(const model::ResultLine& row) {
  Json out = Json::object();
  out["captures"] = row.captures;
  out["line_number"] = row.lineNumber;
  Json named = Json::object();
  for (const auto& [key, value] : row.scopedCaptures) named[key] = value;
  out["named_captures"] = std::move(named);
  out["text"] = row.displayText;
  return out;
}

// The filter terms of `contains`: an array's strings; a string's one term,
// or the elements of a bracketed list written in it.
std::vector<std::string> read_terms(const Json* contains) {
  std::vector<std::string> terms;
  // No terms means no filter: every row of an ordinary node passes, whereas sample_root declines
  // to scan.
  if (!contains) return terms;
  if (contains->is_array()) {
    // Elements that are not strings are dropped silently, so an array of numbers ends up the same
    // as no filter.
    for (const auto& e : *contains)
      if (e.is_string()) terms.push_back(e.get<std::string>());
    return terms;
  }
  if (!contains->is_string()) return terms;
  const std::string_view text = util::trim(contains->get_ref<const std::string&>());
  // A blank string still yields one term. The list is therefore not empty, and a call on the root
  // goes on to scan the file.
  if (text.empty()) return {""};
  // The length test keeps a lone "[" from being treated as a list, and makes the substr below
  // valid.
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
    // Exceptions are switched off, so malformed text gives a discarded value, which is not an
    // array, and control falls to the hand-written split.
    Json parsed = Json::parse(text, nullptr, false);
    // A mixed or numeric list also goes to the split: [1,2] becomes the terms "1" and "2". The
    // text [] passes this test and returns no terms.
    if (parsed.is_array() && std::all_of(parsed.begin(), parsed.end(), [](const Json& e) { return e.is_string(); })) {
      for (const auto& e : parsed) terms.push_back(e.get<std::string>());
      return terms;
    }
    // Handles lists that are not JSON, such as ['ERROR', WARN], which gives ERROR and WARN. Quotes
    // are stripped only from the ends of a piece and do not protect a comma inside it.
    std::string_view inner = text.substr(1, text.size() - 2);
    while (true) {
      const auto comma = inner.find(',');
      std::string_view piece = util::trim(inner.substr(0, comma));
      while (!piece.empty() && (piece.front() == '\'' || piece.front() == '"')) piece.remove_prefix(1);
      while (!piece.empty() && (piece.back() == '\'' || piece.back() == '"')) piece.remove_suffix(1);
      // Empty pieces are left out, so [a,,b] gives just a and b.
      if (!piece.empty()) terms.emplace_back(piece);
      // Must come before the remove_prefix: npos + 1 wraps to 0, which would remove nothing and
      // repeat the last piece forever.
      if (comma == std::string_view::npos) break;
      inner.remove_prefix(comma + 1);
    }
    return terms;
  }
  // Without brackets the trimmed text is one term, commas included: "a, b" looks for that exact
  // sequence.
  return {std::string(text)};
}

// Case-sensitive substring search. With no terms the answer is true, which is how an unfiltered
// sample accepts all rows.
bool has_all(std::string_view text, const std::vector<std::string>& terms) {
  return std::all_of(terms.begin(), terms.end(), [&](const std::string& t) { return text.find(t) != std::string_view::npos; });
}
// With no terms the answer is false, the opposite of has_all; sample_root returns before it gets
// here with an empty list.
bool has_any(std::string_view text, const std::vector<std::string>& terms) {
  return std::any_of(terms.begin(), terms.end(), [&](const std::string& t) { return text.find(t) != std::string_view::npos; });
}

// Positions among `passing` rows of a node: "last", evenly spaced
// "random", "sequential" from `offset`, and the first rows otherwise.
std::vector<std::uint64_t> node_selection(std::uint64_t passing, std::uint64_t count, const std::string& mode,
                                          std::uint64_t offset) {
  std::vector<std::uint64_t> out;
  if (mode == "last") {
    // Taking the smaller value keeps the unsigned subtraction from wrapping: with 3 passing rows
    // and a count of 10 the loop starts at 0, not at a huge number.
    for (std::uint64_t i = passing - std::min(passing, count); i < passing; ++i) out.push_back(i);
  } else if (mode == "random") {
    // For 10 passing rows and a count of 4 the formula gives 0, 2, 5 and 7. The product is formed
    // in 128 bits, so it cannot overflow, and a count of 0 never reaches the division. The same
    // input gives the same rows each time.
    if (count < passing) {
      for (std::uint64_t i = 0; i < count; ++i)
        out.push_back(static_cast<std::uint64_t>(static_cast<unsigned __int128>(i) * passing / count));
    } else {
      for (std::uint64_t i = 0; i < passing; ++i) out.push_back(i);
    }
  } else {
    // Only "sequential" uses the offset, clamped so that one past the end selects nothing; an
    // unrecognized mode takes the first rows. Comparing i - from with count avoids from + count,
    // which could overflow.
    const std::uint64_t from = mode == "sequential" ? std::min(offset, passing) : 0;
    for (std::uint64_t i = from; i < passing && i - from < count; ++i) out.push_back(i);
  }
  return out;
}

// Positions among `matched` file lines: all when they fit, else "first",
// "last", "sequential" or the fixed pseudo-random draw.
std::vector<std::uint64_t> file_selection(std::uint64_t matched, std::uint64_t count, const std::string& mode,
                                          std::uint64_t offset) {
  std::vector<std::uint64_t> out;
  // Mode and offset play no part here: with 8 matches and a count of 10, a sequential request at
  // offset 5 still gets all 8. The branches below can rely on count being smaller than matched.
  if (matched <= count) {
    for (std::uint64_t i = 0; i < matched; ++i) out.push_back(i);
  } else if (mode == "first") {
    for (std::uint64_t i = 0; i < count; ++i) out.push_back(i);
  } else if (mode == "last") {
    // Cannot wrap, because the first branch has taken the cases where count reaches matched.
    for (std::uint64_t i = matched - count; i < matched; ++i) out.push_back(i);
  } else if (mode == "sequential") {
    for (std::uint64_t i = offset; i < matched && i - offset < count; ++i) out.push_back(i);
  } else {
    constexpr std::uint64_t kMul = 6364136223846793005ull;
    constexpr std::uint64_t kInc = 1442695040888963407ull;
    std::set<std::uint64_t> chosen;
    // The start value depends on the number of matches alone, so repeating a call on an unchanged
    // file draws the same lines. The unsigned arithmetic is meant to wrap.
    std::uint64_t s = matched * kMul + kInc;
    // The set drops repeated draws, so the loop runs until it holds count different positions.
    // That needs count < matched, as only matched different values exist.
    while (chosen.size() < count) {
      s = s * kMul + kInc;
      chosen.insert(s % matched);
    }
    // The set iterates in ascending order, so the sample comes out in file order, not in the order
    // drawn.
    out.assign(chosen.begin(), chosen.end());
  }
  return out;
}

// Takes the text by value so that callers who are finished with a line can move it in.
Json sample_json(std::uint64_t line_number, std::string text) {
  Json out = Json::object();
  out["line_number"] = line_number;
  out["text"] = std::move(text);
  return out;
}

std::string state_title(model::NodeState state) {
  std::string name(regex_analysis::formats::name(state));
  // Expects a lower-case ASCII letter in first place; the shift would turn other characters into
  // something unrelated.
  if (!name.empty()) name[0] = static_cast<char>(name[0] - 'a' + 'A');
  return name;
}

// Names at most five children, to keep the tip short, and puts a backslash before quotes and
// backslashes: the id a"b is written as "a\"b".
std::string children_list(const std::vector<std::string>& children) {
  std::string out = "[";
  for (std::size_t i = 0; i < children.size() && i < 5; ++i) {
    if (i) out += ", ";
    out += '"';
    for (char c : children[i]) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out + "]";
}

// The parsed arguments with their defaults filled in by sample_results, shared by the root, memory
// and spill paths.
struct SampleArgs {
  std::string node_id;
  std::uint64_t count;
  std::string mode;
  std::uint64_t offset;
  std::vector<std::string> terms;
};

// Either scans the log file for lines holding at least one term, or answers with guidance. The
// caller copies the file id and children out of the session beforehand, so the scan does not touch
// the tree.
ToolResult sample_root(const McpState& state, const std::string& session_id, const SampleArgs& a,
                       const std::string& file_id, const std::vector<std::string>& children) {
  // A successful answer with no samples, used alike for missing terms, an unavailable file
  // registry and a file that is not loaded. The tip depends on whether the root has child nodes to
  // suggest.
  auto no_scan = [&] {
    Json answer = Json::object();
    answer["matched"] = 0;
    answer["node_id"] = a.node_id;
    answer["samples"] = Json::array();
    answer["session_id"] = session_id;
    answer["tip"] =
        children.empty()
            ? "Root has no direct results and no child nodes exist yet. To see log file lines, call "
              "sample_results(node_id='root', contains=['your_keyword']) \u2014 Sablemoor will scan the raw file and "
              "return matching lines directly, without you needing to create any node first. Always use a specific "
              "keyword (e.g. 'ERROR', 'Memory write', 'INFO') \u2014 NEVER create a '.' or '.*' catch-all node just to "
              "view file contents."
            : fmt::format("Root has no direct results \u2014 it is the file loader. To peek at file contents, call "
                          "sample_results with contains=['keyword'] on any of these existing child nodes: {}. The "
                          "contains filter searches within that node's results.",
                          children_list(children));
    answer["total_results"] = 0;
    return protocol::json_content(answer);
  };
  if (a.terms.empty()) return no_scan();
  std::string path;
  {
    if (!state.files) return no_scan();
    // The lock lives only as long as this block. The path is copied out so that a long scan does
    // not hold up other users of the registry.
    auto lock = state.files->lock();
    if (!lock) return no_scan();
    auto* buffer = (*lock)->get(file_id);
    if (!buffer) return no_scan();
    path = buffer->metadata().file_path;
  }
  // The log is opened again by its path: only while it is still a regular
  // file, so that a FIFO put in its place does not hold the tool.
  auto fd = file_model::regular_file::open_regular(path);
  if (!fd)
    return std::unexpected(
        fmt::format("Cannot open log file {}: {}", path, file_model::regular_file::open_error(fd.error(), true)));
  // One pass, keeping each matching line with its 1-based number; a line
  // feed at the very end starts no further line.
  std::vector<std::pair<std::uint64_t, std::string>> matches;
  // Carries an unfinished line from one chunk to the next. With the chunks "ab\ncd" and "e\n",
  // "ab" is taken first, "cd" waits here, and "cde" is taken with the second chunk.
  std::string line;
  std::uint64_t number = 0;
  auto take_line = [&] {
    // Counted before the tests, so skipped lines still advance the number and it agrees with the
    // file.
    ++number;
    // Removes one carriage return, so that files with CRLF endings yield the same text as those
    // with LF.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Lines that are not valid UTF-8 are passed over, since their text could not be put into a
    // JSON answer.
    if (util::is_valid_utf8(line) && has_any(line, a.terms)) matches.emplace_back(number, line);
    line.clear();
  };
  // A read that fails ends the scan with the lines read so far.
  util::read_all(fd->get(), [&](const char* data, std::size_t n) {
    std::string_view chunk(data, n);
    for (auto nl = chunk.find('\n'); nl != std::string_view::npos; nl = chunk.find('\n')) {
      line.append(chunk.substr(0, nl));
      take_line();
      chunk.remove_prefix(nl + 1);
    }
    line.append(chunk);
  });
  // Takes a last line that has no line feed after it.
  if (!line.empty()) take_line();
  Json samples = Json::array();
  // Moving the text out is possible because every mode selects each position at most once. The
  // vector keeps its size, so the total further down is still right.
  for (auto i : file_selection(matches.size(), a.count, a.mode, a.offset))
    samples.push_back(sample_json(matches[i].first, std::move(matches[i].second)));
  Json answer = Json::object();
  // On this path `matched` is the number of lines returned and `total_results` the number that
  // matched: 40 matching lines with a count of 10 give 10 and 40. For other nodes `matched` counts
  // all passing rows and `total_results` all stored rows.
  answer["matched"] = samples.size();
  answer["mode"] = a.mode;
  answer["node_id"] = a.node_id;
  answer["samples"] = std::move(samples);
  answer["session_id"] = session_id;
  answer["source"] = "raw_file_scan";
  answer["tip"] =
      "Lines scanned directly from the log file (OR logic \u2014 ANY filter substring matches). Note: sample_results "
      "on a non-root node uses AND logic (ALL filter terms must match the same line). Use test_regex against these "
      "lines to validate a pattern, then add_search(parent_id='root', pattern=...) to create a permanent node. The "
      "pattern should NOT include surrounding quote characters from the filter terms.";
  answer["total_results"] = matches.size();
  return protocol::json_content(answer);
}

// The answer for a node's rows, given their storage count, the storage
// positions that passed the filter and the selected rows.
Json node_sample_answer(const std::string& session_id, const SampleArgs& a, std::uint64_t total, std::uint64_t passing,
                        Json samples, model::NodeState state) {
  Json answer = Json::object();
  answer["mode"] = a.mode;
  answer["node_id"] = a.node_id;
  answer["session_id"] = session_id;
  answer["total_results"] = total;
  // Here the tip explains the empty result. A filter is named first as the cause, and only without
  // one does the node's state decide. A sequential offset beyond the last passing row does not
  // come this way: it gives an empty sample with a non-zero `matched`.
  if (passing == 0) {
    answer["matched"] = 0;
    answer["samples"] = Json::array();
    if (!a.terms.empty())
      answer["tip"] = fmt::format(
          "No results matched the contains filter(s) (total in node: {}). Consider broadening your filter or creating "
          "a scratch search node.",
          total);
    else if (state == model::NodeState::noResults)
      answer["tip"] = "This node matched 0 results \u2014 the pattern found nothing in the parent input.";
    else if (state == model::NodeState::idle || state == model::NodeState::stale)
      answer["tip"] = fmt::format("Node has not been run yet (state: {}). Call run_search with node_id='{}' first.",
                                  state_title(state), a.node_id);
    else
      answer["tip"] = fmt::format("Node state is {} but has 0 results. This is unexpected \u2014 try run_search again.",
                                  state_title(state));
    return answer;
  }
  answer["count"] = samples.size();
  answer["matched"] = passing;
  answer["samples"] = std::move(samples);
  answer["tip"] =
      a.terms.empty()
          ? "Pass these lines to test_regex to validate your pattern before calling add_search. For a more focused "
            "sample, use the 'contains' parameter to pre-filter by keywords, or create a scratch search node to narrow "
            "down the results first."
          : "Lines pre-filtered by your contains terms (AND logic \u2014 ALL terms must match the same line). Note: "
            "sample_results on node_id='root' uses OR logic instead \u2014 different semantics. Pass to test_regex to "
            "validate your pattern. For complex filtering, consider the scratch node workflow: create a temporary "
            "search node, run it, sample its results, refine your regex, then create the final node.";
  return answer;
}

// A spilled node's rows are read from its spill store, without the
// registry's lock (the caller holds the pair in the ledger): one pass for
// the positions that pass, then the chosen rows by the offset index.
ToolResult sample_spilled(const std::string& session_id, const SampleArgs& a, const model::DiskResults& spill,
                          model::NodeState state) {
  auto fd = regex_analysis::spill::open_rows(spill.rows_file);
  if (!fd) return std::unexpected(fd.error());
  // Only positions are collected in the first pass, so memory grows by one integer per passing row
  // and not by the row's text.
  std::vector<std::uint64_t> passing;
  std::uint64_t position = 0;
  auto read = regex_analysis::spill::for_each_row(std::move(*fd), [&](model::ResultLine&& row) {
    if (has_all(row.displayText, a.terms)) passing.push_back(position);
    ++position;
    return true;
  });
  if (!read) return std::unexpected(read.error());
  std::vector<std::uint64_t> chosen;
  // Translates places among the passing rows into storage positions: if rows 2, 5 and 9 passed,
  // selection 1 means row 5. Both lists ascend, so the chosen positions do too.
  for (auto i : node_selection(passing.size(), a.count, a.mode, a.offset)) chosen.push_back(passing[i]);
  Json samples = Json::array();
  // Nothing chosen means there is no need to open the store a second time.
  if (!chosen.empty()) {
    auto rows = regex_analysis::spill::read_rows(spill.rows_file, spill.index_file, chosen);
    if (!rows) return std::unexpected(rows.error());
    for (auto& row : *rows) samples.push_back(sample_json(row.lineNumber, std::move(row.displayText)));
  }
  // After the full pass `position` has counted every row, so it serves as the node's total.
  return protocol::json_content(node_sample_answer(session_id, a, position, passing.size(), std::move(samples), state));
}

}  // namespace

// Reads the count and the page in one callback, then builds the JSON from the copied rows after it
// has ended. Without arguments the page is the first 50 rows.
ToolResult get_results(const StatePtr& state, const std::string& session_id, const Json& arguments) {
  auto node_id = required_text(arguments, "node_id");
  if (!node_id) return std::unexpected(node_id.error());
  const std::uint64_t limit = count_argument(arguments, "limit").value_or(50);
  const std::uint64_t offset = count_argument(arguments, "offset").value_or(0);
  struct Page {
    std::uint64_t total;
    std::vector<model::ResultLine> rows;
  };
  auto page = with_node_read(*state, session_id, *node_id,
                        [&](const model::RegexTree& tree, const model::RegexNode& node) -> std::expected<Page, std::string> {
                          // A node without a parent is the root; this is tested first so that the
                          // caller gets advice instead of an empty page.
                          if (!node.parentId) return std::unexpected(std::string(kRootHasNoRows));
                          auto total = regex_analysis::tables::get_result_count(tree, *node_id);
                          if (!total) return std::unexpected(total.error());
                          auto rows = regex_analysis::tables::get_node_results(tree, *node_id, offset, limit);
                          if (!rows) return std::unexpected(rows.error());
                          return Page{*total, std::move(*rows)};
                        });
  if (!page) return std::unexpected(page.error());
  Json results = Json::array();
  for (const auto& row : page->rows) results.push_back(row_json(row));
  const std::uint64_t returned = page->rows.size();
  // The first test guards the unsigned subtraction. With a total of 120 and a limit of 50, offset
  // 50 gives 100, offset 100 returns 20 rows and gives 120, and offset 200 also gives 120.
  const std::uint64_t next = offset > page->total || page->total - offset < returned ? page->total : offset + returned;
  Json answer = Json::object();
  // True only while rows remain after this page: at offset 50 of 120 with 50 returned, 70 > 50
  // holds; at offset 100 with 20 returned, 20 > 20 does not. The left-hand test keeps the
  // subtraction from wrapping.
  answer["has_more"] = offset < page->total && page->total - offset > returned;
  answer["limit"] = limit;
  answer["next_offset"] = next;
  answer["node_id"] = *node_id;
  answer["offset"] = offset;
  answer["results"] = std::move(results);
  answer["session_id"] = session_id;
  answer["total"] = page->total;
  return protocol::json_content(answer);
}

// Chooses between three sources: the log file for the root, the spill store for a spilled node,
// and otherwise the rows in memory.
ToolResult sample_results(const StatePtr& state, const std::string& session_id, const Json& arguments) {
  auto node_id = required_text(arguments, "node_id");
  if (!node_id) return std::unexpected(node_id.error());
  SampleArgs a{*node_id, count_argument(arguments, "count").value_or(10),
               text_argument(arguments, "mode").value_or("random"), count_argument(arguments, "offset").value_or(0),
               read_terms(argument(arguments, "contains"))};
  // Copies of what the root path needs, so that nothing refers to the session once its callback
  // returns.
  struct Found {
    bool root;
    std::vector<std::string> children;
    std::string file_id;
  };
  auto found = with_session(*state, session_id, [&](regex_analysis::session::Session& s) -> std::expected<Found, std::string> {
    const auto* node = s.tree.node(a.node_id);
    if (!node) return std::unexpected(node_not_found(a.node_id));
    return Found{!node->parentId, node->children, s.fileId};
  });
  if (!found) return std::unexpected(found.error());
  if (found->root) return sample_root(*state, session_id, a, found->file_id, found->children);

  // Filled in by the callback and used after it. `hold` belongs to the function's scope because it
  // has to last until sample_spilled has finished reading.
  std::optional<model::DiskResults> spill;
  std::unique_ptr<regex_analysis::commands::SpillHold> hold;
  model::NodeState node_state = model::NodeState::idle;
  auto answer = with_node(*state, session_id, a.node_id, [&](model::RegexTree&, model::RegexNode& node) -> ToolResult {
    node_state = node.state;
    if (node.spill) {
      // Held from here, so the pair stays on disk while it is read without the lock.
      spill = node.spill;
      hold = std::make_unique<regex_analysis::commands::SpillHold>(
          regex_analysis::commands::spill_ledger_of(*state->registries), *node.spill);
      // A placeholder that is never sent: `spill` is set, so the answer of sample_spilled is
      // returned in its place.
      return Json(nullptr);
    }
    // Rows in memory belong to the node, so filtering, selection and copying are all completed
    // inside the callback.
    const auto& rows = node.rows();
    std::vector<std::uint64_t> passing;
    regex_analysis::model::RowReader read(rows);
    for (std::uint64_t i = 0; i < rows.size(); ++i)
      if (has_all(read(i).displayText, a.terms)) passing.push_back(i);
    Json samples = Json::array();
    for (auto i : node_selection(passing.size(), a.count, a.mode, a.offset))
      samples.push_back(sample_json(read(passing[i]).lineNumber, read(passing[i]).displayText));
    return protocol::json_content(
        node_sample_answer(session_id, a, rows.size(), passing.size(), std::move(samples), node.state));
  });
  // Checked before `spill`, so that a node which vanished after the first lookup is reported as an
  // error.
  if (!answer) return std::unexpected(answer.error());
  if (spill) return sample_spilled(session_id, a, *spill, node_state);
  return answer;
}

}  // namespace mcp::tools
