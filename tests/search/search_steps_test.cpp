// The progress line of the pattern steps: every due line into a pipe, and on
// a terminal at most one every 40 ms, the latest state when it is drawn and
// a waiting one drawn before the wipe.
#include "search/search_steps.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "base/output.h"
#include "support/records.h"

using namespace trevik;
using namespace std::chrono_literals;

namespace {

// The real system with a clock that the test sets.
class ClockSystem final : public platform::SystemWrapper {
 public:
  ClockSystem() : SystemWrapper(platform::real_system()) {}
  std::int64_t now_microseconds() override { return now; }
  std::int64_t now = 0;
};

const std::string WIPE = "\r" + std::string(78, ' ') + "\r";

class ProgressLineTest : public ::testing::Test {
 protected:
  ProgressLineTest() {
    records_.areas.slots[1].name = "Communication programs";
    records_.areas.slots[2].name = "Games";
    // Entry k stands in area 1 up to the 60th, in area 2 after.
    for (int k = 0; k < 200; ++k) {
      entries_.push_back(
          test::add_entry(records_.pool, records_.candidates, "KEY" + std::to_string(k), k < 60 ? 1 : 2));
    }
  }

  // Runs `steps` pattern steps of one entry each, the clock at `step_time`
  // times the step's number, then wipes; returns what was written.
  std::string steps(bool terminal, int steps, std::chrono::microseconds step_time) {
    StringWriter out;
    StringWriter err;
    const Console console{out, err, terminal};
    ClockSystem system;
    const SearchContext context{records_.pool, records_.areas, 200, 0, console, system};
    ProgressLine line(context);
    for (int k = 1; k <= steps; ++k) {
      system.now = k * step_time.count();
      line.step_done(k, k < steps ? entries_[static_cast<std::size_t>(k)] : nullptr);
    }
    line.wipe();
    return out.text();
  }

  test::RunRecords records_;
  std::vector<FileEntry*> entries_;
};

TEST_F(ProgressLineTest, IntoAPipeEveryDueLine) {
  // Lines are due after the 1st step and every 25th after it; the clock
  // plays no part.
  EXPECT_EQ(steps(false, 200, 0ms),
            "000%  (Communication programs)\r"
            "013%  (Communication programs)\r"
            "025%  (Communication programs)\r"
            "038%  (Games)\r"
            "050%  (Games)\r"
            "063%  (Games)\r"
            "075%  (Games)\r"
            "088%  (Games)\r" +
                WIPE);
}

TEST_F(ProgressLineTest, OnATerminalTheFirstAndTheLatestWhenTimeStands) {
  // The later lines wait, each replacing the one before; the last waiting
  // one is drawn before the wipe, padded to the width of the first.
  EXPECT_EQ(steps(true, 199, 0ms),
            "000%  (Communication programs)\r"
            "088%  (Games)                 \r" +
                WIPE);
}

TEST_F(ProgressLineTest, OnATerminalAtMostOneLineEvery40Milliseconds) {
  // A due line every 25 ms: every second one is drawn, showing its own
  // step. The one after the 176th step waits for the wipe (the 200th step
  // has no next pattern).
  EXPECT_EQ(steps(true, 200, 1ms),
            "000%  (Communication programs)\r"
            "025%  (Communication programs)\r"
            "050%  (Games)                 \r"
            "075%  (Games)\r"
            "088%  (Games)\r" +
                WIPE);
}

}  // namespace
