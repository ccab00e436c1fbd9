// Replaced global operator new and delete that count allocations per thread.
#include "tests/support/alloc_counter.h"

#include <cstdlib>
#include <new>

namespace {
// One total per thread, so no locking is needed. It grows only while tCounting is set and never
// goes down; each AllocationCounter remembers a starting value and subtracts it.
thread_local std::size_t tAllocations = 0;
thread_local bool tCounting = false;

void* allocate(std::size_t size) {
  if (tCounting) ++tAllocations;
  // malloc(0) may return null, which would look like a failure here; one byte gives a real
  // pointer.
  if (size == 0) size = 1;
  if (void* p = std::malloc(size)) return p;
  throw std::bad_alloc();
}

// Rounds the size up to a whole multiple: 100 bytes at alignment 64 become (100 + 63) / 64 * 64 =
// 128.
void* allocateAligned(std::size_t size, std::size_t alignment) {
  if (tCounting) ++tAllocations;
  if (size == 0) size = 1;
  // aligned_alloc needs a size that is a multiple of the alignment.
  const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
#if defined(_WIN32)
  if (void* p = _aligned_malloc(rounded, alignment)) return p;
#else
  if (void* p = std::aligned_alloc(alignment, rounded)) return p;
#endif
  throw std::bad_alloc();
}

void releaseAligned(void* p) {
#if defined(_WIN32)
  // Memory from _aligned_malloc must not go to free, hence the separate release path.
  _aligned_free(p);
#else
  std::free(p);
#endif
}
}  // namespace

namespace vey::test {

// Saving the old flag lets counters nest: when an inner one ends, an outer one goes on counting,
// and its count includes the inner one's allocations.
AllocationCounter::AllocationCounter() : start_(tAllocations), wasCounting_(tCounting) {
  tCounting = true;
}
AllocationCounter::~AllocationCounter() { tCounting = wasCounting_; }
std::size_t AllocationCounter::count() const { return tAllocations - start_; }
// Moves only this counter's starting value; the shared total stays, so an enclosing counter is not
// disturbed.
void AllocationCounter::reset() { start_ = tAllocations; }
std::size_t threadAllocationCount() { return tAllocations; }

}  // namespace vey::test

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try { return allocate(size); } catch (...) { return nullptr; }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try { return allocate(size); } catch (...) { return nullptr; }
}
void* operator new(std::size_t size, std::align_val_t a) { return allocateAligned(size, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocateAligned(size, static_cast<std::size_t>(a)); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { releaseAligned(p); }
void operator delete[](void* p, std::align_val_t) noexcept { releaseAligned(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { releaseAligned(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { releaseAligned(p); }
