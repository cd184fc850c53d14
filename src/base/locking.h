// A mutex and its scoped lock that Clang's thread-safety analysis can follow
// (-Wthread-safety), and the annotations that say which fields a mutex
// guards. The standard library's own mutex carries no annotations in
// libstdc++, so the analysis would see nothing through it. Under any other
// compiler the annotations are empty and the types are plain wrappers.
#pragma once

#include <mutex>

#if defined(__clang__)
#define TREVIK_THREAD_ATTRIBUTE(x) __attribute__((x))
#else
#define TREVIK_THREAD_ATTRIBUTE(x)
#endif

#define CAPABILITY(x) TREVIK_THREAD_ATTRIBUTE(capability(x))
#define SCOPED_CAPABILITY TREVIK_THREAD_ATTRIBUTE(scoped_lockable)
#define GUARDED_BY(x) TREVIK_THREAD_ATTRIBUTE(guarded_by(x))
#define REQUIRES(...) TREVIK_THREAD_ATTRIBUTE(requires_capability(__VA_ARGS__))
#define ACQUIRE(...) TREVIK_THREAD_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define RELEASE(...) TREVIK_THREAD_ATTRIBUTE(release_capability(__VA_ARGS__))
#define ASSERT_CAPABILITY(x) TREVIK_THREAD_ATTRIBUTE(assert_capability(x))

namespace trevik {

class MutexLock;

/// A std::mutex the analysis knows as a capability.
class CAPABILITY("mutex") Mutex {
 public:
  void lock() ACQUIRE() { mutex_.lock(); }
  void unlock() RELEASE() { mutex_.unlock(); }
  /// Tells the analysis that the caller holds the mutex, where it cannot
  /// see it: inside a wait that was handed the lock. Checks nothing.
  void assert_held() const ASSERT_CAPABILITY(this) {}

 private:
  friend class MutexLock;
  std::mutex mutex_;
};

/// Holds a Mutex for its scope; may let it go and take it again in between.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : lock_(mutex.mutex_) {}
  ~MutexLock() RELEASE() {}
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

  void unlock() RELEASE() { lock_.unlock(); }
  void lock() ACQUIRE() { lock_.lock(); }

  /// What a std::condition_variable waits with.
  std::unique_lock<std::mutex>& native() { return lock_; }

 private:
  std::unique_lock<std::mutex> lock_;
};

}  // namespace trevik
