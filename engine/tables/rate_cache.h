// A process-wide cache of immutable per-sample-rate objects (wavetables, filter tables).
// Every engine instance at one rate shares one object; entries live until process exit.
#pragma once

#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

namespace vey::tv {

// T has a public `double sampleRate` and a constructor from the rate.
template <class T>
class RateCache {
public:
  // The entry whose rate equals `rate` exactly (a NaN never matches), built on a miss. The lock is held
  // while building, so a second caller for the same rate waits and then finds the first one's object.
  // An allocation failure propagates; nothing is added then.
  static std::shared_ptr<const T> get(double rate) {
    RateCache& cache = instance();
    std::lock_guard<std::mutex> lock(cache.mutex_);
    for (const auto& entry : cache.entries_)
      if (entry->sampleRate == rate) return entry;
    std::shared_ptr<const T> made = std::make_shared<T>(rate);
    cache.entries_.push_back(made);
    return made;
  }

  // Process-exit release. It runs under the loader lock when the module unloads, and threads killed at
  // exit may have left the mutex taken, so it never waits: without the lock the OS reclaims the memory.
  static void release() {
    RateCache& cache = instance();
    std::unique_lock<std::mutex> lock(cache.mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return;
    std::vector<std::shared_ptr<const T>>().swap(cache.entries_);
  }

  // Number of cached rates, for tests and diagnostics.
  static std::size_t size() {
    RateCache& cache = instance();
    std::lock_guard<std::mutex> lock(cache.mutex_);
    return cache.entries_.size();
  }

private:
  // Never destroyed: a static destructor running after release() must still find a valid mutex.
  static RateCache& instance() {
    static RateCache* cache = [] {
      auto* made = new RateCache;
      std::atexit(&RateCache::release);
      return made;
    }();
    return *cache;
  }

  std::mutex mutex_;
  std::vector<std::shared_ptr<const T>> entries_;
};

}  // namespace vey::tv
