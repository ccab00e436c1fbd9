// Counts heap allocations made by the current thread, for the audio-thread checks.
//
//   vey::test::AllocationCounter counter;   // starts counting
//   engine.render(...);
//   EXPECT_EQ(counter.count(), 0u);
//
// The test support library replaces the global operator new/delete; every test
// executable links it, so the count covers the standard library too.
#pragma once

#include <cstddef>

namespace vey::test {

class AllocationCounter {
public:
  AllocationCounter();
  ~AllocationCounter();
  AllocationCounter(const AllocationCounter&) = delete;
  AllocationCounter& operator=(const AllocationCounter&) = delete;

  // Allocations on this thread since construction (or the last reset).
  std::size_t count() const;
  void reset();

private:
  std::size_t start_;
  bool wasCounting_;
};

// Allocations on this thread over the whole life of the thread.
std::size_t threadAllocationCount();

}  // namespace vey::test
