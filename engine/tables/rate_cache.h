// A process-wide cache of immutable per-sample-rate objects (wavetables, filter tables).
// Every engine at one rate shares one object. An object lives while an engine holds it, and the cache
// itself holds only the one asked for last: an instance made again at the host's rate finds it built,
// and a host that goes through many rates keeps no more than the ones in use.
#pragma once

#include <cstdlib>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace vey::tv {

// T has a public `double sampleRate` and a constructor from the rate.
template <class T>
class RateCache {
public:
  // The object whose rate equals `rate` exactly (a NaN never matches), built on a miss. The lock is
  // held while building, so a second caller for the same rate waits and then finds the first one's
  // object. An allocation failure propagates; the cache is unchanged then.
  static std::shared_ptr<const T> get(double rate) {
    RateCache& cache = instance();
    std::shared_ptr<const T> previous;  // the one asked for before: if nobody holds it, freed after the lock
    std::lock_guard<std::mutex> lock(cache.mutex_);
    std::erase_if(cache.entries_, [](const std::weak_ptr<const T>& entry) { return entry.expired(); });
    std::shared_ptr<const T> found;
    for (const auto& entry : cache.entries_) {
      std::shared_ptr<const T> held = entry.lock();
      if (held && held->sampleRate == rate) {
        found = std::move(held);
        break;
      }
    }
    if (!found) {
      cache.entries_.reserve(cache.entries_.size() + 1);
      // Its own allocation, apart from the reference count: the cache's weak entry must not keep the
      // tables' memory once the last holder lets go.
      found = std::shared_ptr<const T>(new T(rate));
      cache.entries_.push_back(found);
    }
    previous = std::exchange(cache.recent_, found);
    return found;
  }

  // Process-exit release. It runs under the loader lock when the module unloads, and threads killed at
  // exit may have left the mutex taken, so it never waits: without the lock the OS reclaims the memory.
  static void release() {
    RateCache& cache = instance();
    std::unique_lock<std::mutex> lock(cache.mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return;
    cache.recent_.reset();
    std::vector<std::weak_ptr<const T>>().swap(cache.entries_);
  }

  // Number of rates whose objects are alive (held by an engine or kept as the last asked for), for
  // tests and diagnostics.
  static std::size_t size() {
    RateCache& cache = instance();
    std::lock_guard<std::mutex> lock(cache.mutex_);
    std::size_t alive = 0;
    for (const auto& entry : cache.entries_) alive += entry.expired() ? 0 : 1;
    return alive;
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
  std::vector<std::weak_ptr<const T>> entries_;
  std::shared_ptr<const T> recent_;
};

}  // namespace vey::tv
