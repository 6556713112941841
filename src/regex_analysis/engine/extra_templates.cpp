/*
 * Turns each row into one output row per template, the primary first and then the extras, keeping
 * the order of the input rows. Values for the placeholders come from the row's captures and from a
 * lookup chosen by the kind of row. With no extras the rows go back untouched, and not even the
 * primary is applied.
 */
#include "regex_analysis/engine/extra_templates.hpp"

#include "regex_analysis/engine/replacement_template.hpp"
#include "util/text.hpp"

namespace regex_analysis::engine {

namespace {

// Index of the template of a multi-pattern row: its scope letter (a = 0).
std::size_t scope_index(const model::ResultLine& row) {
  // The first key of the form letter, dot, name decides: "c.id" gives 2. Without such a key the
  // row falls to the primary template.
  for (const auto& [name, value] : row.scopedCaptures)
    if (name.size() >= 2 && name[1] == '.' && name[0] >= 'a' && name[0] <= 'z')
      return static_cast<std::size_t>(name[0] - 'a');
  return 0;
}

}  // namespace

std::vector<model::ResultLine> apply_extra_templates(std::vector<model::ResultLine> rows, const std::string& primary,
                                                     const std::vector<std::string>& extras) {
  if (extras.empty()) return rows;
  std::vector<const std::string*> templates{&primary};
  for (const auto& e : extras) templates.push_back(&e);
  const std::vector<std::optional<std::string>> no_names;
  const Compositions no_compositions;

  std::vector<model::ResultLine> out;
  out.reserve(rows.size() * templates.size());
  NamedValues aliases;
  for (auto& row : rows) {
    // Rows of a multi-pattern search carry scoped captures and no captures;
    // they take the template of their pattern's letter alone.
    const bool scoped_row = row.captures.empty() && !row.scopedCaptures.empty();
    std::size_t first = 0, last = templates.size();
    if (scoped_row) {
      // A letter past the last template takes the last one: with three templates, "e" gives min(4,
      // 2) = 2.
      first = std::min(scope_index(row), templates.size() - 1);
      last = first + 1;
    }
    NamedLookup lookup;
    if (scoped_row) {
      lookup = lookup_in(row.scopedCaptures);
    } else {
      // The map is reused between rows, and a row with fewer groups must not see the values of the
      // one before.
      aliases.clear();
      for (std::size_t i = 0; i < row.captures.size(); ++i) aliases["a." + std::to_string(i)] = row.captures[i];
      // A scoped capture wins over the numbered alias of the same key, such as "a.1" for group 1.
      lookup = [&](std::string_view key) -> const std::string* {
        if (auto it = row.scopedCaptures.find(std::string(key)); it != row.scopedCaptures.end()) return &it->second;
        if (auto it = aliases.find(std::string(key)); it != aliases.end()) return &it->second;
        return nullptr;
      };
    }
    for (std::size_t t = first; t < last; ++t) {
      const std::string& tmpl = *templates[t];
      // The marker counts anywhere in the template; the rest of that template is then ignored.
      if (tmpl.find(kForcedBlankMarker) != std::string::npos) {
        model::ResultLine copy = row;
        copy.displayText.clear();
        out.push_back(std::move(copy));
        continue;
      }
      std::string text = tmpl.empty()
                             ? row.displayText
                             : substitute_with_positions(tmpl, row.captures, no_names, no_compositions, lookup,
                                                         row.displayText)
                                   .text;
      if (util::trim(text).empty()) continue;
      model::ResultLine copy = row;
      copy.displayText = std::move(text);
      out.push_back(std::move(copy));
    }
  }
  return out;
}

}  // namespace regex_analysis::engine
