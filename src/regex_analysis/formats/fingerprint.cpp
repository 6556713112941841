// The session fingerprint: canonical JSON of the tree's settings, hashed.
#include "regex_analysis/formats/fingerprint.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "regex_analysis/formats/record_json.hpp"
#include "regex_analysis/formats/tree_node_view_json.hpp"
#include "regex_analysis/model/regex_tree.hpp"

namespace regex_analysis::formats {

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
  out.append(v.dump(-1, ' ', false, Json::error_handler_t::replace));
}

namespace {

inline std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct SipState {
  std::uint64_t v0, v1, v2, v3;
  void round() {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  }
};

}  // namespace

std::uint64_t siphash13(std::string_view data, std::uint64_t k0, std::uint64_t k1) {
  SipState s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
             k1 ^ 0x7465646279746573ULL};
  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  const std::size_t n = data.size();
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t m = 0;
    for (int b = 0; b < 8; ++b) m |= static_cast<std::uint64_t>(p[i + b]) << (8 * b);
    s.v3 ^= m;
    s.round();
    s.v0 ^= m;
  }
  std::uint64_t last = static_cast<std::uint64_t>(n & 0xFF) << 56;
  for (std::size_t b = 0; i + b < n; ++b) last |= static_cast<std::uint64_t>(p[i + b]) << (8 * b);
  s.v3 ^= last;
  s.round();
  s.v0 ^= last;
  s.v2 ^= 0xFF;
  s.round();
  s.round();
  s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

std::uint64_t config_hash(const model::RegexTree& tree) {
  using Json = util::json::Json;
  model::SessionData d = tree.to_session_data();
  Json root = Json::object();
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
  text.push_back('\xFF');
  return siphash13(text);
}

}  // namespace regex_analysis::formats
