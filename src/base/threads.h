// Work beside the calling thread, with one way to wait for it and to carry
// a failure back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <system_error>
#include <thread>
#include <utility>

namespace trevik {

/// Below this many entries, work is done before a thread would have started:
/// it is done at once instead.
inline constexpr std::size_t ENTRIES_WORTH_A_THREAD = 4096;

/// A list file smaller than this is read on the loading thread itself.
inline constexpr std::uintmax_t BYTES_WORTH_A_THREAD = std::uintmax_t{1} << 20;

/// What happens when the system gives no thread.
enum class IfNoThread {
  run_here,  ///< the work runs at once on the calling thread
  skip,      ///< the work does not run; the caller does its share alone
};

/// Runs `work` on a thread of its own. join() waits for it and raises again
/// whatever it raised. The destructor waits as well, so that no work outlives
/// what it uses; a failure nobody joined for is then dropped, which happens
/// only while another failure unwinds.
class Beside {
 public:
  Beside(std::function<void()> work, IfNoThread if_no_thread) : work_(std::move(work)) {
    try {
      thread_ = std::jthread([this] { run(); });
      started_ = true;
    } catch (const std::system_error&) {
      if (if_no_thread == IfNoThread::run_here) {
        run();
      }
    }
  }
  ~Beside() { wait(); }
  Beside(const Beside&) = delete;
  Beside& operator=(const Beside&) = delete;

  /// False when the work did not get a thread of its own.
  bool started() const { return started_; }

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
    if (thread_.joinable()) {
      thread_.join();
    }
  }

  std::function<void()> work_;
  std::exception_ptr failure_;
  bool started_ = false;
  std::jthread thread_;  // last: it starts once the rest is in place
};

}  // namespace trevik
