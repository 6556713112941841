// The table of renders in flight: removing a session stops its renders,
// deleting nodes stops the renders of those nodes, and neither reaches the
// renders of other sessions or nodes, nor one whose watch has ended.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "regex_analysis/commands/render_stops.hpp"

namespace render_stops_test {
namespace {

using regex_analysis::commands::new_stop_flag;
using regex_analysis::commands::RenderStops;

struct Render {
  std::string session;
  std::vector<std::string> nodes;
};

TEST(RenderStops, RemovalsStopOnlyTheRendersOfWhatWent) {
  const std::vector<Render> renders = {
      {"ra_1", {"node_4"}}, {"ra_1", {}}, {"ra_1", {"node_5", "node_6"}}, {"ra_2", {"node_4"}}};
  struct Case {
    const char* what;
    void (*act)(RenderStops&);
    std::vector<bool> stopped;
  };
  const Case cases[] = {
      {"session removed", [](RenderStops& s) { s.session_removed("ra_1"); }, {true, true, true, false}},
      {"report deleted", [](RenderStops& s) { s.nodes_deleted("ra_1", {"node_4"}); }, {true, false, false, false}},
      {"one node of several", [](RenderStops& s) { s.nodes_deleted("ra_1", {"node_6", "node_9"}); },
       {false, false, true, false}},
      {"another session", [](RenderStops& s) { s.session_removed("ra_3"); }, {false, false, false, false}},
  };
  for (const Case& c : cases) {
    RenderStops stops;
    std::vector<regex_analysis::commands::CancelFlag> flags;
    std::vector<RenderStops::Watch> watches;
    for (const Render& r : renders) {
      flags.push_back(new_stop_flag());
      watches.push_back(stops.watch(r.session, r.nodes, flags.back()));
    }
    c.act(stops);
    for (std::size_t i = 0; i < renders.size(); ++i) EXPECT_EQ(flags[i]->load(), c.stopped[i]) << c.what << " #" << i;
  }
}

TEST(RenderStops, AnEndedWatchIsNotStopped) {
  RenderStops stops;
  auto flag = new_stop_flag();
  { const RenderStops::Watch watch = stops.watch("ra_1", {"node_2"}, flag); }
  stops.session_removed("ra_1");
  EXPECT_FALSE(flag->load());
}

}  // namespace
}  // namespace render_stops_test
