// A worker: work on a thread of its own that shares state with its owner
// under the owner's Mutex. Both sides wait for each other through it, the
// owner can tell the work to stop, and a failure of the work reaches the
// owner: a wait of the owner raises it instead of waiting for what the work
// will never hand over, and join() raises it at the end. Work that shares
// nothing while it runs needs only HelperThread (base/threads.h).
#pragma once

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>

#include "base/locking.h"
#include "base/threads.h"

namespace trevik {

class Worker {
 public:
  /// Starts `work` on a thread of `system`'s and hands it this worker.
  /// `mutex` guards what the work and its owner share, and the worker's
  /// own state. When the system gives no thread, the work does not run:
  /// started() is false and the owner does the work's share itself.
  Worker(platform::System& system, Mutex& mutex, std::function<void(Worker&)> work);
  /// Tells the work to stop and waits for it. A failure nobody joined for is
  /// dropped, which happens only while another failure unwinds.
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  bool started() const { return thread_.started(); }

  /// Wakes whoever waits on this worker.
  void notify() { changed_.notify_all(); }

  /// Lets go of `lock`, a lock of the mutex, until a notify(), a stop(), the
  /// failure of the work or a spurious wake-up, then takes it again: the
  /// caller checks what it waits for in a loop. Once the work has failed,
  /// raises the failure instead.
  void wait(MutexLock& lock);

  /// The work's pause: lets go of `lock` for up to `interval`, by the
  /// system's clock, or until stop(). True when stopped.
  bool wait_for_stop(MutexLock& lock, std::chrono::milliseconds interval);

  /// True once stop() was called. `lock` holds the mutex.
  bool stop_requested(const MutexLock& lock) const;

  /// Tells the work to stop and wakes it. It stops at its next look.
  void stop();

  /// Waits for the work to end (stop() first to end it early); raises what
  /// it raised, once.
  void join();

 private:
  void run();

  platform::System& system_;
  Mutex& mutex_;
  std::condition_variable changed_;  // safe to use from any thread
  bool stop_ GUARDED_BY(mutex_) = false;
  std::exception_ptr failure_ GUARDED_BY(mutex_);
  std::function<void(Worker&)> work_;  // the work's alone, handed over by the thread's start
  HelperThread thread_;                // last: it starts once the rest is in place
};

}  // namespace trevik
