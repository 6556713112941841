/*
 * Checks how a buffer is lent out of the shared registry and comes back, through a guard that
 * takes it out on detach and returns it on commit or destruction. While it is out, the registry
 * holds no buffer under that id but keeps a count in detach_counts; closing the file then leaves a
 * mark in closed_while_detached, which the return consumes. Both records must be empty again once
 * the loan is over. The tests take the registry's lock afresh for single statements, so that it is
 * free whenever a guard needs it.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "file_model/in_memory_buffer_manager.hpp"
#include "file_model/session.hpp"
#include "test_support.hpp"

using file_model::in_memory_buffer_manager::InMemoryBufferManager;
using file_model::session::DetachedBufferGuard;
using file_model::session::LendError;
using file_model::session::SessionRegistry;

namespace {

std::unique_ptr<InMemoryBufferManager> memory(const std::string& id, const std::string& text) {
  return std::make_unique<InMemoryBufferManager>(InMemoryBufferManager::from_text(id, "label", text));
}

struct Registry {
  std::shared_ptr<SessionRegistry> shared = std::make_shared<SessionRegistry>();
  file_model::session::SessionState& state() { return **shared->lock(); }
  // The lock is a temporary that lasts until the end of the statement, so a later detach or commit
  // finds it free.
  void add(const std::string& id, const std::string& text) { (*shared->lock())->register_buffer(id, memory(id, text)); }
  bool has(const std::string& id) { return (*shared->lock())->get(id) != nullptr; }
};

const std::string kNotAvailable =
    "File buffer not available for 'f' (another run may be active, or the file was closed).";

}  // namespace

TEST(DetachedBufferGuard, LendAndGiveBackKeepsStoredState) {
  Registry r;
  r.add("f", "a\nb\n");
  (*r.shared->lock())->get("f")->set_search_results({{1, "b", 0, 1, {}}});
  {
    auto guard = DetachedBufferGuard::detach(r.shared, "f");
    ASSERT_TRUE(guard);
    EXPECT_FALSE(r.has("f"));
    EXPECT_EQ((*r.shared->lock())->detach_counts.at("f"), 1u);
    EXPECT_EQ((*guard)->metadata().line_count, 2u);

    // The buffer is already out, so a second loan is refused with the same text and kind as an id
    // that was never registered.
    auto second = DetachedBufferGuard::detach(r.shared, "f");
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().text, kNotAvailable);
    EXPECT_EQ(second.error().kind, LendError::Kind::NotAvailable);
    guard->commit();
    EXPECT_TRUE(r.has("f"));
    guard->commit();  // once only; the destructor gives back nothing more
  }
  EXPECT_TRUE(r.has("f"));
  // The search results were stored before the loan, so finding them here shows that the same
  // buffer came back with its state, not a fresh one.
  EXPECT_EQ((*r.shared->lock())->get("f")->get_search_results().size(), 1u);
  EXPECT_TRUE((*r.shared->lock())->detach_counts.empty());
}

// Nothing calls commit here: the guard ends with its block, and its destructor does the return.
TEST(DetachedBufferGuard, DroppedGuardGivesTheBufferBack) {
  Registry r;
  r.add("f", "x");
  { auto guard = DetachedBufferGuard::detach(r.shared, "f"); }
  EXPECT_TRUE(r.has("f"));
}

TEST(DetachedBufferGuard, ClosingALentFileDiscardsItOnReturn) {
  Registry r;
  r.add("f", "x");
  auto guard = DetachedBufferGuard::detach(r.shared, "f");
  ASSERT_TRUE(guard);
  // The buffer is with the guard, so remove has nothing to hand over and returns null. It leaves
  // the mark that tells the later return to drop the buffer.
  EXPECT_EQ((*r.shared->lock())->remove("f"), nullptr);
  EXPECT_TRUE((*r.shared->lock())->closed_while_detached.contains("f"));
  guard->commit();
  // Taken only after commit, which needs the lock itself. Being declared after the guard, it is
  // also released before the guard is destroyed.
  auto lock = *r.shared->lock();
  EXPECT_EQ(lock->get("f"), nullptr);
  EXPECT_TRUE(lock->closed_while_detached.empty());
  EXPECT_TRUE(lock->detach_counts.empty());
}

TEST(DetachedBufferGuard, ClosingARegisteredFileSetsNoMark) {
  Registry r;
  r.add("f", "x");
  // The buffer is in the registry, so remove hands it over directly and no later return has to be
  // told of the closing.
  EXPECT_NE((*r.shared->lock())->remove("f"), nullptr);
  EXPECT_TRUE((*r.shared->lock())->closed_while_detached.empty());
}

TEST(DetachedBufferGuard, ReplacedWhileLentTheLentBufferWins) {
  Registry r;
  r.add("f", "old\n");
  auto guard = DetachedBufferGuard::detach(r.shared, "f");
  ASSERT_TRUE(guard);
  // Registering under a lent id succeeds and fills the empty place with a buffer of two lines. The
  // return then overwrites it, which the line count shows by going from 2 back to 1.
  r.add("f", "new\nnew\n");
  EXPECT_EQ((*r.shared->lock())->get("f")->metadata().line_count, 2u);
  guard->commit();
  EXPECT_EQ((*r.shared->lock())->get("f")->metadata().line_count, 1u);
}

TEST(DetachedBufferGuard, UnknownIdAndPoisonedLock) {
  Registry r;
  auto none = DetachedBufferGuard::detach(r.shared, "f");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().text, kNotAvailable);
  EXPECT_EQ(none.error().kind, LendError::Kind::NotAvailable);
  // A refused loan must leave no count behind, since no guard exists that would take it back.
  EXPECT_TRUE((*r.shared->lock())->detach_counts.empty());

  r.add("f", "x");
  // Lent before the lock is poisoned, because a poisoned lock refuses new loans.
  auto guard = DetachedBufferGuard::detach(r.shared, "f");
  ASSERT_TRUE(guard);
  // A holder that fails inside the lock poisons it.
  EXPECT_THROW({ auto held = r.shared->lock(); throw std::runtime_error("inside"); }, std::runtime_error);
  // No buffer "g" was ever registered, yet the error is about the lock: its state is checked
  // before the id is looked up.
  auto poisoned = DetachedBufferGuard::detach(r.shared, "g");
  EXPECT_EQ(poisoned.error().text, "Lock error: poisoned lock: another task failed inside");
  EXPECT_EQ(poisoned.error().kind, LendError::Kind::LockPoisoned);
  guard->commit();  // still comes back
  // The plain lock now gives an error, so the registry has to be read through the call that
  // ignores the poisoning.
  EXPECT_NE(r.shared->lock_even_if_poisoned()->get("f"), nullptr);
}
