// JSON form of a proposal.
#include "regex_analysis/discovery/pattern_result.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace regex_analysis::discovery {

using util::json::Json;

Json float32_json(float value) {
  if (!std::isfinite(value)) return Json(nullptr);
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  *r.ptr = '\0';
  // The double nearest to the float's shortest text writes back as that text.
  return Json(std::strtod(buf, nullptr));
}

Json PatternResult::to_json() const {
  Json j = Json::object();
  j["regex"] = regex;
  j["example"] = example;
  j["count"] = count;
  j["confidence"] = float32_json(confidence);
  j["sigParts"] = sigParts;
  j["isMerged"] = isMerged;
  return j;
}

std::string PatternResult::serialize() const { return to_json().dump(-1, ' ', false, Json::error_handler_t::replace); }

Json pattern_list_json(const std::vector<PatternResult>& list) {
  Json out = Json::array();
  for (const auto& p : list) out.push_back(p.to_json());
  return out;
}

}  // namespace regex_analysis::discovery
