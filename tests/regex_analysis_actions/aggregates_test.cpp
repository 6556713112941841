// Running aggregates over rows: each case runs its actions over a series of
// row values and lists what every row's value becomes.
#include "sequence_fixture.hpp"

using namespace sequence_test;

TEST(RunningAggregates, Table) {
  struct Case {
    const char* actions;
    std::vector<std::string> values;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {R"j([{"id":"a","captureGroup":1,"actionType":"runningSum","params":{}}])j", {"5", "n/a", "7"}, {"5", "n/a", "12"}},
      // Bare hexadecimal digits are a number by the one number rule.
      {R"j([{"id":"a","captureGroup":1,"actionType":"runningSum","params":{}}])j", {"5", "ff"}, {"5", "260"}},
      {R"j([{"id":"a","captureGroup":1,"actionType":"timeDelta","params":{}}])j", {"100", "150", "160"}, {"0", "50", "10"}},
      {R"j([{"id":"a","captureGroup":1,"actionType":"timeDelta","params":{"format":"abs"}}])j", {"10", "4"}, {"0", "6"}},
      {R"j([{"id":"a","captureGroup":1,"actionType":"timeDelta","params":{}}])j", {"10", "4"}, {"0", "-6"}},
      {R"j([{"id":"a","captureGroup":1,"actionType":"runningMin","params":{"outputBase":"hex"}}])j", {"16", "8", "9"}, {"10", "8", "8"}},
      {R"j([{"id":"a","captureGroup":1,"actionType":"runningMax","params":{"outputBase":"binary"}}])j", {"2", "5", "3"}, {"10", "101", "101"}},
      {R"j([{"id":"a","captureGroup":1,"actionType":"runningSum","params":{"amount":2}}])j", {"1", "2"}, {"1.00", "3.00"}},
      {R"j([{"id":"a","captureGroup":1,"actionType":"runningSum","params":{}}])j", {"1", "1.5", "0.5"}, {"1", "2.5", "3"}},
      {R"j([{"id":"a","captureGroup":1,"actionType":"runningSum","params":{"inputBase":"hex"}}])j", {"0x10", "F", "&h1"}, {"16", "31", "32"}},
      {R"j([{"id":"a","captureGroup":1,"actionType":"timeDelta","params":{"outputBase":"hex"}}])j", {"10", "9"}, {"0", "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"}},
      {R"j([{"id":"a","captureGroup":1,"actionType":"runningSum","params":{}}])j", {"1e15", "1"}, {"1000000000000000", "1000000000000001"}},
      // Two kinds with one state name keep separate states; chained on one
      // value the second sees the first's output.
      {R"j([{"id":"a","captureGroup":1,"actionType":"timeDelta","params":{"varName":"k"}},
            {"id":"b","captureGroup":1,"actionType":"runningSum","params":{"varName":"k"}}])j",
       {"100", "130", "140"}, {"0", "30", "40"}},
  };
  for (const auto& c : cases) {
    RowRunner run;
    auto list = actions_from(c.actions);
    for (std::size_t i = 0; i < c.values.size(); ++i)
      EXPECT_EQ(run.row(list, c.values[i]), c.want[i]) << c.actions << " row " << i;
  }
}

TEST(RunningAggregates, StateLivesInAssignedGlobals) {
  RowRunner run;
  auto sum = actions_from(R"j([{"id":"a","captureGroup":1,"actionType":"runningSum","params":{"varName":"total"}}])j");
  auto sum_default = actions_from(R"j([{"id":"b","captureGroup":2,"actionType":"runningSum","params":{}}])j");
  auto delta = actions_from(R"j([{"id":"c","captureGroup":1,"actionType":"timeDelta","params":{"varName":"total"}}])j");
  run.row(sum, "5");
  run.row(sum, "n/a");
  run.row(sum, "7");
  run.row(sum_default, "2.5");
  run.row(delta, "40");
  EXPECT_EQ(run.assigned_globals.at("__agg_rsum_total"), "12");
  EXPECT_EQ(run.assigned_globals.at("__agg_rsum__"), "2.5");
  EXPECT_EQ(run.assigned_globals.at("__agg_td_total"), "40");  // the row's own number
  EXPECT_EQ(run.action_ops, 0u);                               // aggregates are not counted
  // A state that does not read as a number counts as unusable.
  run.assigned_globals["__agg_rsum_total"] = "junk";
  EXPECT_EQ(run.row(sum, "3"), "3");
}
