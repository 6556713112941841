// JSON forms of the suggestion tree.
#include "regex_analysis/discovery/suggest_node.hpp"

namespace regex_analysis::discovery::suggest {

using util::json::Json;

namespace {
// Maps an absent value to an explicit null, so the caller can assign the key unconditionally and
// it stays in the object.
Json opt(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }
}  // namespace

Json SuggestNode::to_json() const {
  Json j = Json::object();
  j["key"] = key;
  j["parentKey"] = opt(parentKey);
  j["depth"] = depth;
  j["summary"] = summary;
  j["searchPattern"] = searchPattern;
  j["clusterKey"] = clusterKey;
  j["clusterSize"] = clusterSize;
  j["sampleLines"] = sampleLines;
  Json kids = Json::array();
  // Recurses depth first and keeps the order of the children. A leaf adds nothing here and still
  // gets an empty array, not null, under its key.
  for (const auto& c : children) kids.push_back(c.to_json());
  j["children"] = std::move(kids);
  j["patternValid"] = patternValid;
  j["patternWarn"] = opt(patternWarn);
  return j;
}

Json SuggestSearchesResult::to_json() const {
  Json j = Json::object();
  j["root"] = root.to_json();
  j["notes"] = notes;
  j["sampledLineCount"] = sampledLineCount;
  return j;
}

}  // namespace regex_analysis::discovery::suggest
