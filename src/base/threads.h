// Work beside the calling thread, with one way to wait for it and to carry
// a failure back.
#pragma once

#include "platform/platform.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

#include "base/locking.h"

namespace trevik {

/// Below this many entries, work is done before a thread would have started:
/// it is done at once instead.
inline constexpr std::size_t ENTRIES_WORTH_A_THREAD = 4096;

/// A list smaller than this has its lines counted by one thread.
inline constexpr std::uintmax_t BYTES_WORTH_A_THREAD = std::uintmax_t{1} << 20;

/// The threads a phase spreads its work over: one per core that `system`
/// lets the process use, at most 8.
inline unsigned threads_to_use(platform::System& system) {
  const unsigned cores = system.core_count();
  return cores == 0 ? 1 : cores > 8 ? 8 : cores;
}

/// What happens when the system gives no thread.
enum class IfNoThread {
  run_here,  ///< the work runs at once on the calling thread
  skip,      ///< the work does not run; the caller does its share alone
};

/// Runs `work` on a thread of its own, started by `system`. join() waits
/// for it and raises again whatever it raised. The destructor waits as
/// well, so that no work outlives what it uses; a failure nobody joined for
/// is then dropped, which happens only while another failure unwinds.
class HelperThread {
 public:
  HelperThread(platform::System& system, std::function<void()> work, IfNoThread if_no_thread) : work_(std::move(work)) {
    thread_ = system.start_thread([this] { run(); });
    if (thread_ == nullptr && if_no_thread == IfNoThread::run_here) {
      run();
    }
  }
  ~HelperThread() { wait(); }
  HelperThread(const HelperThread&) = delete;
  HelperThread& operator=(const HelperThread&) = delete;

  /// False when the work did not get a thread of its own.
  bool started() const { return thread_ != nullptr; }

  /// Waits for the work; raises what it raised.
  void join() {
    wait();
    if (failure_) {
      std::rethrow_exception(std::exchange(failure_, nullptr));
    }
  }

 private:
  void run() noexcept {
    try {
      work_();
    } catch (...) {
      failure_ = std::current_exception();
    }
  }
  void wait() {
    if (thread_ != nullptr) {
      thread_->join();  // a second join has nothing to wait for
    }
  }

  // No field needs a mutex: the thread's start hands `work_` to the work,
  // and the join hands `failure_` back; the work touches nothing else
  // here, and the caller's thread alone touches `thread_`.
  std::function<void()> work_;
  std::exception_ptr failure_;
  std::unique_ptr<platform::Thread> thread_;  // last: it starts once the rest is in place
};

/// A point where `parties` threads wait for each other, again and again:
/// everything each did before it is seen by all after it. (std::barrier of
/// the MinGW-w64 runtime can miss its wake-up and hang.)
class Barrier {
 public:
  explicit Barrier(int parties) : parties_(parties) {}

  void arrive_and_wait() {
    std::uint64_t round = 0;
    {
      const MutexLock lock(mutex_);
      round = round_;
      if (++arrived_ == parties_) {
        end_round();
        return;
      }
    }
    // The others mostly come soon: a look now and then, giving the core to
    // whoever wants it, wakes sooner than the condition would.
    for (int look = 0; look < SPINS; ++look) {
      if (ended_.load(std::memory_order_acquire) != round) {
        return;
      }
      std::this_thread::yield();
    }
    MutexLock lock(mutex_);
    while (round_ == round) {
      all_here_.wait(lock.native());
    }
  }

  /// One party will not come: this round and the later ones wait for
  /// one fewer.
  void leave() {
    MutexLock lock(mutex_);
    --parties_;
    if (arrived_ > 0 && arrived_ == parties_) {
      end_round();
    }
  }

 private:
  // Wakes the waiting while the lock is held: they take it in turn once the
  // caller lets go.
  void end_round() REQUIRES(mutex_) {
    arrived_ = 0;
    ++round_;
    ended_.store(round_, std::memory_order_release);
    all_here_.notify_all();
  }

  static constexpr int SPINS = 200;

  Mutex mutex_;
  std::condition_variable all_here_;
  int parties_ GUARDED_BY(mutex_);
  int arrived_ GUARDED_BY(mutex_) = 0;
  std::uint64_t round_ GUARDED_BY(mutex_) = 0;  // rounds completed
  std::atomic<std::uint64_t> ended_{0};         // round_, for a look without the mutex
};

}  // namespace trevik
