// The session registry and its dirty check by fingerprint, run control,
// and the canonical text and hash under the fingerprint.
#include <gtest/gtest.h>

#include <functional>

#include "regex_analysis/formats/fingerprint.hpp"
#include "regex_analysis/model/run_control.hpp"
#include "regex_analysis/session/sessions.hpp"
#include "sample_tree.hpp"
#include "util/siphash.hpp"

namespace m = regex_analysis::model;
namespace s = regex_analysis::session;

namespace {

TEST(Fingerprint, CanonicalTextSortsKeysAndEndsEveryEntryWithAComma) {
  // Keys come out in byte order, so "a" precedes "ab", which precedes "b", and they lose their
  // quotes, while string values keep quotes and escapes. The comma closes an entry instead of
  // separating two: [true] becomes [true,], and the empty {} and [] stay without one.
  auto v = util::json::Json::parse(R"({"b":1,"a":[true],"ab":{},"s":"q\"x","n":null,"e":[]})");
  std::string out;
  regex_analysis::formats::canonicalize_json(v, out);
  EXPECT_EQ(out, R"({a:[true,],ab:{},b:1,e:[],n:null,s:"q\"x",})");
}

TEST(Fingerprint, SipHash13MatchesKnownValues) {
  // Reference values of SipHash-1-3 with both keys zero.
  EXPECT_EQ(util::siphash13("abc"), 13851880170939887858ull);
  // Seventeen bytes fill two 8-byte blocks and leave a tail of one, whereas "abc" is a tail alone.
  // The last byte is above 0x7f, so reading it as a signed char without masking would change the
  // hash.
  EXPECT_EQ(util::siphash13("{a:[true,],b:1,}\xff"), 11280189423986250458ull);
}

TEST(Sessions, IdsCountFromOneAndAreNeverReused) {
  s::RegexAnalysisSessions reg;
  EXPECT_EQ(reg.create_session("f1"), "ra_1");
  EXPECT_EQ(reg.create_session("f2"), "ra_2");
  // Neither removing the newest session nor naming an unknown one moves the counter. An id taken
  // from the number of live sessions would hand out ra_2 a second time.
  reg.remove_session("ra_2");
  reg.remove_session("ra_9");
  EXPECT_EQ(reg.create_session("f3"), "ra_3");
  EXPECT_FALSE(reg.is_dirty("ra_2"));
  EXPECT_EQ(reg.get_session("ra_3")->tree.sessionId, "ra_3");
  auto list = reg.list_sessions();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0], (std::pair<std::string, std::string>{"ra_1", "f1"}));
  EXPECT_EQ(list[1], (std::pair<std::string, std::string>{"ra_3", "f3"}));
}

TEST(Sessions, EditMakesDirtySaveCleansRunDoesNot) {
  s::RegexAnalysisSessions reg;
  auto id = reg.create_session("f");
  EXPECT_EQ(reg.is_dirty(id), false);
  // This reference points into the registry's session, so the edits and the whole-tree assignments
  // below are what is_dirty sees.
  auto& tree = reg.get_session(id)->tree;
  auto node = *tree.add_node("root", "ERROR", "", m::SearchType::pcre2);
  EXPECT_EQ(reg.is_dirty(id), true);
  // Dirtiness compares content and is no sticky flag: once the added node is gone, the tree
  // matches its starting fingerprint again, though its id counter has moved from 1 to 2.
  ASSERT_TRUE(tree.delete_node(node));
  EXPECT_EQ(reg.is_dirty(id), false) << "the id counter is not part of the fingerprint";

  // The deleted node used up node_1, so this one is node_2 and the report takes node_3 with
  // children node_4 (template) and node_5 (generated). The literal ids below depend on this order.
  node = *tree.add_node("root", "ERROR", "", m::SearchType::pcre2);
  auto rep = *tree.add_report("root", "R");
  // Saving makes the present fingerprint the new baseline; the tree itself still holds both
  // additions.
  reg.mark_saved(id);
  EXPECT_EQ(reg.is_dirty(id), false);

  // A run: the worker copies the tree, the engine writes results into the
  // copy, and the copy replaces the session's tree.
  m::RegexTree run = tree.full_clone();
  run.node(node)->set_rows(std::vector<m::ResultLine>(4));
  run.node(node)->state = m::NodeState::success;
  run.node(node)->captureMaxText["0"] = "ERROR x";
  run.node("root")->spill = regex_analysis::model::DiskResults{"a", "b", std::nullopt, 9};
  run.node("node_5")->reportGenerated->outputPath = "/tmp/r.pdf";
  // A value stored with set leaves the fingerprint alone, while one stored with set_user, as in
  // the table below, changes it.
  run.variables.set("%l:n%", "3");
  run.spillConfig = regex_analysis::model::SpillConfig{"/tmp", 10};
  run.sessionFilePath = "/tmp/x.tvfilter";
  tree = std::move(run);
  EXPECT_EQ(reg.is_dirty(id), false);

  // Settings of any kind do count.
  struct Edit {
    const char* what;
    std::function<void(m::RegexTree&)> apply;
  };
  // Every row must alter the tree for its check to mean anything. The last one moves the report
  // from second to first among root's children; an offset past either end would leave the order as
  // it was.
  const Edit edits[] = {
      {"summary", [&](m::RegexTree& t) { t.node(node)->summary = "S"; }},
      {"enabled", [&](m::RegexTree& t) { (void)t.set_node_enabled(node, false); }},
      {"marker", [&](m::RegexTree& t) { (void)t.add_marker(node, 1, std::nullopt); }},
      {"user variable", [&](m::RegexTree& t) { t.variables.set_user("%g:a%", "1"); }},
      {"regex macro", [&](m::RegexTree& t) { t.regexMacros["X"] = "x"; }},
      {"template", [&](m::RegexTree& t) { (void)t.set_template_doc("node_4", "<p>x</p>"); }},
      {"child order", [&](m::RegexTree& t) { (void)t.move_node(rep, -1); }},
  };
  for (const auto& e : edits) {
    // Restoring this copy after each edit tests the rows one at a time. Otherwise the first edit
    // would keep the session dirty and hide a later one that the fingerprint ignores.
    m::RegexTree before = tree;
    e.apply(tree);
    EXPECT_EQ(reg.is_dirty(id), true) << e.what;
    tree = before;
    EXPECT_EQ(reg.is_dirty(id), false) << e.what;
  }
}

TEST(Sessions, ClonesShareSettingsButNotResults) {
  s::RegexAnalysisSessions reg;
  auto blank = reg.create_session("f");
  auto edited = reg.create_session("g");
  auto& tree = reg.get_session(edited)->tree;
  auto node = *tree.add_node("root", "x", "", m::SearchType::pcre2);
  tree.node(node)->set_rows(std::vector<m::ResultLine>(2));
  tree.node(node)->state = m::NodeState::success;
  tree.node(node)->spill = regex_analysis::model::DiskResults{"a", "b", std::nullopt, 9};

  // A failed clone uses up no id: after ra_1 and ra_2 the two good clones get ra_3 and ra_4.
  EXPECT_EQ(reg.clone_session("ra_9").error(), "Session 'ra_9' not found");
  auto c1 = *reg.clone_session(blank);
  EXPECT_EQ(reg.is_dirty(c1), false);
  auto c2 = *reg.clone_session(edited);
  EXPECT_EQ(c2, "ra_4");
  // A clone does not start out clean by itself: the copy of the untouched session is clean, the
  // copy of the edited one is dirty.
  EXPECT_EQ(reg.is_dirty(c2), true);
  const auto& copy = reg.get_session(c2)->tree;
  EXPECT_EQ(reg.get_session(c2)->fileId, "g");
  EXPECT_EQ(copy.sessionId, "ra_4");
  EXPECT_TRUE(copy.node(node)->rows().empty());
  EXPECT_FALSE(copy.node(node)->spill);
  // The state is copied as it stands, so a clone can say success while holding neither rows nor a
  // spill handle.
  EXPECT_EQ(copy.node(node)->state, m::NodeState::success);
  EXPECT_EQ(tree.node(node)->rows().size(), 2u);
}

TEST(RunControl, FlagsAreSharedAndStatusIsOptional) {
  regex_analysis::model::run_control::RunControlState rc;
  auto f1 = rc.get_or_create("ra_1");
  auto f2 = rc.get_or_create("ra_1");
  // Both calls return a handle to one flag, so a store through either is seen by every holder. A
  // later lookup finds the flag still set and does not reset it.
  EXPECT_EQ(f1, f2);
  EXPECT_FALSE(f1->load());
  f2->store(true);
  EXPECT_TRUE(rc.get_or_create("ra_1")->load());
  // Creating a flag creates no status; the two are kept apart under the same session id.
  EXPECT_FALSE(rc.get_status("ra_1"));
  rc.set_status("ra_1", "Preparing run...");
  EXPECT_EQ(rc.get_status("ra_1"), "Preparing run...");
  rc.clear_status("ra_1");
  // Clearing a status that is already gone is allowed.
  rc.clear_status("ra_1");
  EXPECT_FALSE(rc.get_status("ra_1"));
}

}  // namespace
