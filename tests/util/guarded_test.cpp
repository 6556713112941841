// The poisonable lock: a writer that leaves by an exception poisons it, a
// reader that does never does, and a poisoned value is not read either.
#include "util/guarded.hpp"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Values = util::Guarded<std::vector<int>>;

void fail_while_writing(Values& g) {
  auto lock = g.lock();
  ASSERT_TRUE(lock);
  (*lock)->push_back(2);
  throw std::runtime_error("half changed");
}

void fail_while_reading(Values& g) {
  auto lock = g.read();
  ASSERT_TRUE(lock);
  std::vector<std::string> copies((*lock)->size(), std::string(16, 'x'));
  throw std::bad_alloc();
}

}  // namespace

TEST(Guarded, AReaderThatFailsLeavesTheLockUsableAWriterPoisonsIt) {
  Values g(std::vector<int>{1});
  EXPECT_THROW(fail_while_reading(g), std::bad_alloc);
  {
    auto r = g.read_for_command();
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(**r, std::vector<int>{1});
  }
  auto w = g.lock_for_command();
  ASSERT_TRUE(w) << w.error();
  (*w)->push_back(3);
  w = std::unexpected(std::string());  // let go

  EXPECT_THROW(fail_while_writing(g), std::runtime_error);
  auto read = g.read_for_command();
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), "Lock error: poisoned lock: another task failed inside");
  auto write = g.lock_for_command();
  ASSERT_FALSE(write);
  EXPECT_EQ(write.error(), "Lock error: poisoned lock: another task failed inside");
  // What a holder had lent out is still given back.
  EXPECT_EQ(g.lock_even_if_poisoned()->size(), 3u);
}
