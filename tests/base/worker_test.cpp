// The worker helper: the owner and the work hand things over through its
// waits, the owner stops the work, and a failure of the work reaches the
// owner, also when the owner is waiting for something the work will never
// hand over. Every wait here ends by what the other side does, never by
// time.
#include <gtest/gtest.h>

#include <chrono>
#include <new>
#include <optional>
#include <vector>

#include "base/errors.h"
#include "base/locking.h"
#include "base/worker.h"

using namespace trevik;

namespace {

// What the work and the owner share in these tests.
struct Shared {
  Mutex mutex;
  std::optional<int> handed GUARDED_BY(mutex);  // from the work to the owner
  bool taken GUARDED_BY(mutex) = true;          // the owner has taken `handed`
  bool saw_stop GUARDED_BY(mutex) = false;
};

// The work: waits until it is told to stop, and notes that it was.
void wait_for_stop(Shared& shared, Worker& self) {
  MutexLock lock(shared.mutex);
  while (!self.stop_requested(lock)) {
    self.wait(lock);
  }
  shared.saw_stop = true;
}

TEST(Worker, HandsOverBothWaysInTurn) {
  Shared shared;
  std::vector<int> received;
  {
    Worker worker(platform::real_system(), shared.mutex, [&shared](Worker& self) {
      for (int i = 1; i <= 100; ++i) {
        MutexLock lock(shared.mutex);
        while (!shared.taken) {
          self.wait(lock);
        }
        shared.handed = i;
        shared.taken = false;
        self.notify();
      }
    });
    ASSERT_TRUE(worker.started());
    MutexLock lock(shared.mutex);
    while (received.size() < 100) {
      while (shared.taken) {
        worker.wait(lock);
      }
      received.push_back(*shared.handed);
      shared.taken = true;
      worker.notify();
    }
    lock.unlock();
    worker.join();
  }
  ASSERT_EQ(received.size(), 100u);
  for (int i = 1; i <= 100; ++i) {
    EXPECT_EQ(received[static_cast<std::size_t>(i - 1)], i);
  }
}

TEST(Worker, StopEndsTheWorkAndJoinWaitsForIt) {
  Shared shared;
  Worker worker(platform::real_system(), shared.mutex, [&shared](Worker& self) { wait_for_stop(shared, self); });
  ASSERT_TRUE(worker.started());
  worker.stop();
  worker.join();
  const MutexLock lock(shared.mutex);
  EXPECT_TRUE(shared.saw_stop);
}

TEST(Worker, GoingOutOfScopeStopsTheWorkAndWaitsForIt) {
  Shared shared;
  {
    const Worker worker(platform::real_system(), shared.mutex,
                        [&shared](Worker& self) { wait_for_stop(shared, self); });
    ASSERT_TRUE(worker.started());
  }
  const MutexLock lock(shared.mutex);
  EXPECT_TRUE(shared.saw_stop);
}

TEST(Worker, StopEndsAPauseOfTheWork) {
  Shared shared;
  Worker worker(platform::real_system(), shared.mutex, [&shared](Worker& self) {
    MutexLock lock(shared.mutex);
    // Far longer than any test may take: only the stop can end it.
    while (!self.wait_for_stop(lock, std::chrono::hours(1))) {
    }
    shared.saw_stop = true;
  });
  ASSERT_TRUE(worker.started());
  worker.stop();
  worker.join();
  const MutexLock lock(shared.mutex);
  EXPECT_TRUE(shared.saw_stop);
}

// The work fails before it hands anything over: the owner, waiting for it,
// gets the failure instead of waiting for good, whether the failure came
// before its wait or during it.
TEST(Worker, FailureReachesTheOwnerWaitingForTheWork) {
  Shared shared;
  Worker worker(platform::real_system(), shared.mutex, [](Worker&) { raise_phase_error(ErrorCode::read); });
  ASSERT_TRUE(worker.started());
  MutexLock lock(shared.mutex);
  try {
    while (!shared.handed) {
      worker.wait(lock);
    }
    ADD_FAILURE() << "the wait ended without the failure";
  } catch (const PhaseError& error) {
    EXPECT_EQ(error.code, ErrorCode::read);
  }
}

TEST(Worker, FailureReachesTheOwnerAtJoin) {
  Shared shared;
  Worker worker(platform::real_system(), shared.mutex, [](Worker&) { throw std::bad_alloc(); });
  ASSERT_TRUE(worker.started());
  EXPECT_THROW(worker.join(), std::bad_alloc);
  // Raised once: a second join has nothing left to raise.
  EXPECT_NO_THROW(worker.join());
}

TEST(Worker, WorkThatEndsWellRaisesNothing) {
  Shared shared;
  Worker worker(platform::real_system(), shared.mutex, [&shared](Worker&) {
    const MutexLock lock(shared.mutex);
    shared.handed = 7;
  });
  ASSERT_TRUE(worker.started());
  EXPECT_NO_THROW(worker.join());
  const MutexLock lock(shared.mutex);
  EXPECT_EQ(shared.handed, 7);
}

}  // namespace
