// HelperThread and Barrier on their own: the work runs beside the caller
// and what it did, or raised, reaches the caller at the join; threads that
// meet at a barrier see everything each did before it, round after round.
// The values handed over are plain, not atomic: under ThreadSanitizer these
// tests also show that the join and the barrier order them.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#include "base/errors.h"
#include "base/threads.h"

using namespace trevik;

namespace {

TEST(HelperThread, RunsTheWorkOnAnotherThreadAndJoinHandsOverWhatItDid) {
  std::thread::id ran_on;
  std::vector<int> made;
  HelperThread helper(
      platform::real_system(),
      [&] {
        ran_on = std::this_thread::get_id();
        for (int i = 0; i < 1000; ++i) {
          made.push_back(i);
        }
      },
      IfNoThread::run_here);
  ASSERT_TRUE(helper.started());
  EXPECT_NO_THROW(helper.join());
  EXPECT_NE(ran_on, std::this_thread::get_id());
  ASSERT_EQ(made.size(), 1000u);
  EXPECT_EQ(made.back(), 999);
}

TEST(HelperThread, JoinRaisesWhatTheWorkRaisedOnce) {
  HelperThread helper(
      platform::real_system(), [] { raise_phase_error(ErrorCode::read); }, IfNoThread::skip);
  ASSERT_TRUE(helper.started());
  try {
    helper.join();
    ADD_FAILURE() << "the join raised nothing";
  } catch (const PhaseError& error) {
    EXPECT_EQ(error.code, ErrorCode::read);
  }
  EXPECT_NO_THROW(helper.join());
}

TEST(HelperThread, JoinRaisesAnyKindOfFailure) {
  HelperThread helper(
      platform::real_system(), [] { throw std::bad_alloc(); }, IfNoThread::skip);
  ASSERT_TRUE(helper.started());
  EXPECT_THROW(helper.join(), std::bad_alloc);
}

// Nobody joins: going out of scope still waits for the work, which can
// then fail without ending the process.
TEST(HelperThread, GoingOutOfScopeWaitsForTheWorkAndDropsItsFailure) {
  std::atomic<bool> go{false};
  bool finished = false;
  {
    const HelperThread helper(
        platform::real_system(),
        [&] {
          while (!go.load()) {
            std::this_thread::yield();
          }
          finished = true;
          throw std::runtime_error("nobody joins for this");
        },
        IfNoThread::skip);
    ASSERT_TRUE(helper.started());
    go = true;
  }
  EXPECT_TRUE(finished);
}

// A system that gives no thread, as one out of them would.
class NoThreads final : public platform::SystemWrapper {
 public:
  NoThreads() : SystemWrapper(platform::real_system()) {}
  std::unique_ptr<platform::Thread> start_thread(std::function<void()>) override { return nullptr; }
};

TEST(HelperThread, WithoutAThreadTheWorkRunsHereOrNotAtAll) {
  NoThreads system;
  std::thread::id ran_on;
  HelperThread here(
      system, [&] { ran_on = std::this_thread::get_id(); }, IfNoThread::run_here);
  EXPECT_FALSE(here.started());
  EXPECT_EQ(ran_on, std::this_thread::get_id());
  bool ran = false;
  HelperThread skipped(
      system, [&] { ran = true; }, IfNoThread::skip);
  EXPECT_FALSE(skipped.started());
  EXPECT_NO_THROW(skipped.join());
  EXPECT_FALSE(ran);
  // Run here, a failure still waits for the join.
  HelperThread failing(
      system, [] { raise_phase_error(ErrorCode::read); }, IfNoThread::run_here);
  EXPECT_THROW(failing.join(), PhaseError);
}

// Every party writes its own cell, meets the others, checks every cell,
// and meets again before the next round's writes, as the search's threads
// do with a block. Of the parties the barrier is made for, `leaving` never
// come: they leave once the others have started.
void meet_in_rounds(int parties, int leaving = 0) {
  constexpr int ROUNDS = 200;
  Barrier barrier(parties + leaving);
  std::vector<int> cells(static_cast<std::size_t>(parties), -1);
  std::vector<int> mismatches(static_cast<std::size_t>(parties), 0);
  auto party = [&](int which) {
    const auto own = static_cast<std::size_t>(which);
    for (int round = 0; round < ROUNDS; ++round) {
      cells[own] = round;
      barrier.arrive_and_wait();
      for (const int cell : cells) {
        if (cell != round) {
          ++mismatches[own];
        }
      }
      barrier.arrive_and_wait();
    }
  };
  {
    std::vector<std::jthread> others;
    for (int which = 0; which < parties; ++which) {
      others.emplace_back(party, which);
    }
    for (int left = 0; left < leaving; ++left) {
      barrier.leave();
    }
  }
  for (int which = 0; which < parties; ++which) {
    EXPECT_EQ(mismatches[static_cast<std::size_t>(which)], 0) << "party " << which;
  }
  for (const int cell : cells) {
    EXPECT_EQ(cell, ROUNDS - 1);
  }
}

TEST(Barrier, TwoPartiesSeeEachOthersWorkRoundAfterRound) {
  meet_in_rounds(2);
}

TEST(Barrier, FourPartiesSeeEachOthersWorkRoundAfterRound) {
  meet_in_rounds(4);
}

TEST(Barrier, PartiesThatLeaveAreNotWaitedFor) {
  meet_in_rounds(1, 1);
  meet_in_rounds(2, 1);
  meet_in_rounds(3, 2);
}

}  // namespace
