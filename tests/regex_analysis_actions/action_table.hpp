// A row of an action table: the value, the action's params as JSON, and the
// exact text the value becomes (no value: the value stays unchanged).
#pragma once

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "regex_analysis/actions/apply_action.hpp"

namespace action_test {

struct Row {
  const char* type;
  const char* params;  // JSON object
  std::string value;
  std::optional<std::string> want;
};

inline void run_rows(const std::vector<Row>& rows, const regex_analysis::actions::VarTable& vars = {}) {
  using namespace regex_analysis;
  for (const auto& r : rows) {
    auto type = model::action_type_from_name(r.type);
    ASSERT_TRUE(type) << r.type;
    auto doc = util::json::parse(r.params);
    ASSERT_TRUE(doc) << r.params;
    auto params = model::read_action_params(doc->root());
    ASSERT_TRUE(params) << params.error();
    auto out = actions::apply_action(*type, *params, r.value, 0, r.value.size(), vars, "START");
    EXPECT_EQ(out.text, r.want) << r.type << " " << r.params << " on '" << r.value << "'";
    EXPECT_FALSE(out.decoration) << r.type;
  }
}

}  // namespace action_test
