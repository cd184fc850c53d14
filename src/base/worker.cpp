#include "base/worker.h"

#include <cstdint>
#include <utility>

namespace trevik {

Worker::Worker(platform::System& system, Mutex& mutex, std::function<void(Worker&)> work)
    : system_(system),
      mutex_(mutex),
      work_(std::move(work)),
      thread_(
          system, [this] { run(); }, IfNoThread::skip) {}

Worker::~Worker() {
  stop();
  // thread_, the last member, waits for the work as it goes.
}

void Worker::run() {
  try {
    work_(*this);
  } catch (...) {
    {
      const MutexLock lock(mutex_);
      failure_ = std::current_exception();
    }
    // An owner waiting for the work would otherwise wait for good.
    changed_.notify_all();
  }
}

void Worker::wait(MutexLock& lock) {
  mutex_.assert_held();
  if (failure_ == nullptr) {
    changed_.wait(lock.native());
  }
  // Only the owner can find the work failed: the work waits no more.
  if (failure_ != nullptr) {
    std::rethrow_exception(failure_);
  }
}

void Worker::join() {
  thread_.join();  // the work lets nothing through
  const MutexLock lock(mutex_);
  if (failure_ != nullptr) {
    std::rethrow_exception(std::exchange(failure_, nullptr));
  }
}

bool Worker::wait_for_stop(MutexLock& lock, std::chrono::milliseconds interval) {
  mutex_.assert_held();
  const std::int64_t until =
      system_.now_microseconds() + std::chrono::duration_cast<std::chrono::microseconds>(interval).count();
  while (!stop_) {
    const std::int64_t left = until - system_.now_microseconds();
    if (left <= 0) {
      return false;
    }
    changed_.wait_for(lock.native(), std::chrono::microseconds(left));
  }
  return true;
}

bool Worker::stop_requested(const MutexLock& /*lock*/) const {
  mutex_.assert_held();
  return stop_;
}

void Worker::stop() {
  {
    const MutexLock lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
}

}  // namespace trevik
