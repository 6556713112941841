// The session fingerprint: canonical JSON of the tree's settings, hashed.
#include "regex_analysis/formats/fingerprint.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "regex_analysis/formats/record_json.hpp"
#include "regex_analysis/formats/tree_node_view_json.hpp"
#include "regex_analysis/model/regex_tree.hpp"
#include "util/siphash.hpp"

namespace regex_analysis::formats {

// Recurses depth first and only appends, so nested values share one buffer. {"b":[1,2],"a":"x"}
// gives {a:"x",b:[1,2,],}: keys are bare, while string values keep the quotes that dump writes.
void canonicalize_json(const util::json::Json& v, std::string& out) {
  using Json = util::json::Json;
  if (v.is_array()) {
    out.push_back('[');
    for (const auto& e : v) {
      canonicalize_json(e, out);
      out.push_back(',');
    }
    out.push_back(']');
    return;
  }
  if (v.is_object()) {
    // Sorting pointers avoids copying the keys and makes the text independent of the order in
    // which the object holds them.
    std::vector<const std::string*> keys;
    keys.reserve(v.size());
    for (auto it = v.begin(); it != v.end(); ++it) keys.push_back(&it.key());
    std::sort(keys.begin(), keys.end(), [](auto* a, auto* b) { return *a < *b; });
    out.push_back('{');
    for (const auto* k : keys) {
      out.append(*k);
      out.push_back(':');
      canonicalize_json(v.at(*k), out);
      out.push_back(',');
    }
    out.push_back('}');
    return;
  }
  // With the replace handler, invalid UTF-8 in a string becomes a replacement character, where the
  // default handler would throw.
  out.append(v.dump(-1, ' ', false, Json::error_handler_t::replace));
}

std::uint64_t config_hash(const model::RegexTree& tree) {
  using Json = util::json::Json;
  model::SessionData d = tree.to_session_data();
  Json root = Json::object();
  // Arrays are not sorted later, so reordering nodes or markers changes the fingerprint, while the
  // order of object keys does not.
  Json nodesJson = Json::array();
  for (auto& v : d.nodes) {
    v.reportGenerated.reset();
    v.resultsOnDisk = false;
    nodesJson.push_back(formats::to_json(v));
  }
  root["nodes"] = std::move(nodesJson);
  Json macrosJson = Json::object();
  for (const auto& [k, m] : d.macros) macrosJson[k] = model::to_json(m);
  root["macros"] = std::move(macrosJson);
  Json rx = Json::object();
  for (const auto& [k, p] : d.regexMacros) rx[k] = p;
  root["regexMacros"] = std::move(rx);
  Json vars = Json::object();
  for (const auto& [k, val] : d.userVariables) vars[k] = val;
  root["userVariables"] = std::move(vars);
  Json markersJson = Json::array();
  for (const auto& m : d.markers) markersJson.push_back(formats::to_json(m));
  root["markers"] = std::move(markersJson);
  std::string text;
  canonicalize_json(root, text);
  // The byte 0xFF cannot occur in valid UTF-8. It is part of the hashed input, so dropping it
  // would change the fingerprints.
  text.push_back('\xFF');
  return util::siphash13(text);
}

}  // namespace regex_analysis::formats
