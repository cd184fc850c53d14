// Error reporting and the recovery point of a phase.
#include <gtest/gtest.h>

#include <cstdio>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/output.h"
#include "support/console_capture.h"

using namespace trevik;

namespace {

struct ReportCase {
  ErrorCode code;
  std::string out;
  std::string err;
};

// Named in test listings by its code, not by its bytes.
void PrintTo(const ReportCase& c, std::ostream* out) {
  *out << "code " << static_cast<int>(c.code);
}

// Every code that does not end the program: the prefix on standard output,
// the message (if the code has one) on standard error.
std::vector<ReportCase> report_cases() {
  const std::string error = "\nERROR: ";
  return {
      {ERR_NO_MEMORY, error, "not enough memory!\n"},
      {ERR_OPEN, error, "unable to open file.\n"},
      {ERR_READ, error, "read operation failed!\n"},
      {ERR_TELL, error, "fatal: tell operation failed!\n"},
      {ERR_TOO_MANY_AREAS, error, "too many areas tags!\n"},
      {ERR_BAD_PARAMETER, error, "invalid parameter found! Try -? to get help.\n"},
      {ERR_CREATE_OUTPUT, error, "unable to create output file.\n"},
      {ERR_WRITE, error, "write operation failed.\n"},
      {ERR_USER_ABORT, error, "*** user abort ***\n"},
      {ERR_AREA_LENGTH, error, "invalid length of area tag.\n"},
      // Codes without a message print the prefix alone.
      {0, error, ""},
      {11, error, ""},
      {99, error, ""},
      // 100 is fatal but not above 100: the program goes on.
      {100, "\nFATAL: ", ""},
  };
}

class ReportError : public ::testing::TestWithParam<ReportCase> {};

TEST_P(ReportError, PrintsPrefixAndMessageAndReturns) {
  const ReportCase& c = GetParam();
  test::ConsoleCapture console;

  report_error(console, c.code);

  EXPECT_EQ(console.out(), c.out);
  EXPECT_EQ(console.err(), c.err);
}

INSTANTIATE_TEST_SUITE_P(Codes, ReportError, ::testing::ValuesIn(report_cases()),
                         [](const ::testing::TestParamInfo<ReportCase>& info) {
                           return "Code" + std::to_string(info.param.code);
                         });

TEST(ErrorMessage, FatalCodeHasItsMessage) {
  ASSERT_NE(error_message(ERR_NO_BREAK_HANDLER), nullptr);
  EXPECT_EQ(std::string(error_message(ERR_NO_BREAK_HANDLER)), "can not install ^C handler!\n");
}

// Both console streams go to standard error here, so the check sees the
// prefix and the message in the order they were written.
TEST(ReportErrorDeathTest, CodeAbove100EndsTheProgramWithIt) {
  EXPECT_EXIT(
      {
        StreamWriter both(stderr);
        report_error(Console{both, both}, ERR_NO_BREAK_HANDLER);
        std::fputs("still running\n", stderr);
      },
      ::testing::ExitedWithCode(101), "^\nFATAL: can not install \\^C handler!\n$");
}

TEST(ReportErrorDeathTest, FatalCodeWithoutMessageEndsTheProgramSilently) {
  EXPECT_EXIT(
      {
        StreamWriter both(stderr);
        report_error(Console{both, both}, 200);
        std::fputs("still running\n", stderr);
      },
      ::testing::ExitedWithCode(200), "^\nFATAL: $");
}

// ---------------------------------------------------------------------------
// The recovery point every phase establishes first: a failure raised two
// calls further down reaches it, with nothing in between catching it; what
// the phase holds is released before the error is reported.

void innermost_step(std::vector<std::string>& held, ErrorCode code) {
  held.push_back("CHARLIE");
  if (code == ERR_NO_MEMORY) {
    throw std::bad_alloc();  // as a failed allocation raises it
  }
  if (code != ERR_NONE) {
    raise_phase_error(code);
  }
}

void middle_step(std::vector<std::string>& held, ErrorCode code, bool& reached_after_failure) {
  innermost_step(held, code);
  reached_after_failure = true;  // must not run after a failure below
}

struct RecoveryRun {
  int status;
  bool reached_after_failure;
  std::vector<std::string> held;
  std::string events;  // the order of release and report
};

RecoveryRun run_phase(ErrorCode code) {
  RecoveryRun run{-1, false, {}, {}};
  test::ConsoleCapture console;
  run.status = with_recovery_point(
      console,
      [&] {
        run.held = {"ALPHA", "BRAVO"};
        middle_step(run.held, code, run.reached_after_failure);
      },
      [&] {
        run.events += console.out().empty() ? "released before the report;" : "released after the report;";
        run.held.clear();
      });
  run.events += console.out() + "|" + console.err();
  return run;
}

TEST(RecoveryPoint, FailureDeepDownReleasesReportsAndReturnsTheCode) {
  for (const ErrorCode code : {ERR_NO_MEMORY, ERR_OPEN, ERR_READ, ERR_TELL, ERR_TOO_MANY_AREAS, ERR_USER_ABORT}) {
    SCOPED_TRACE("code " + std::to_string(code));
    const RecoveryRun run = run_phase(code);
    EXPECT_EQ(run.status, code);
    EXPECT_FALSE(run.reached_after_failure);
    EXPECT_TRUE(run.held.empty());
    EXPECT_EQ(run.events, "released before the report;\nERROR: |" + std::string(error_message(code)));
  }
}

TEST(RecoveryPoint, SuccessKeepsWhatThePhaseHoldsAndPrintsNothing) {
  const RecoveryRun run = run_phase(ERR_NONE);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.reached_after_failure);
  EXPECT_EQ(run.held, (std::vector<std::string>{"ALPHA", "BRAVO", "CHARLIE"}));
  EXPECT_EQ(run.events, "|");
}

}  // namespace
