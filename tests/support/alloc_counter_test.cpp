// The allocation counter sees allocations on its own thread and nothing else.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "tests/support/alloc_counter.h"

TEST(AllocationCounter, CountsThisThreadOnly) {
  vey::test::AllocationCounter counter;
  EXPECT_EQ(counter.count(), 0u);
  auto p = std::make_unique<int>(3);
  std::vector<int> v(100);
  EXPECT_EQ(counter.count(), 2u);
  counter.reset();
  std::size_t inOther = 0;
  std::thread t([&] {
    vey::test::AllocationCounter other;
    auto q = std::make_unique<double>(1.0);
    inOther = other.count();
  });
  t.join();
  EXPECT_EQ(inOther, 1u);
  // The thread object itself may allocate its start record on this thread; nothing else does.
  EXPECT_LE(counter.count(), 1u);
}
