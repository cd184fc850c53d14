// Error reporting and the recovery point of a phase.
#include <gtest/gtest.h>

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
  *out << "code " << exit_status(c.code);
}

// Every code: the prefix on standard output, the message (if the code has
// one) on standard error. Reporting never ends the program, not even for a
// fatal code: the run ends where it sees the code.
std::vector<ReportCase> report_cases() {
  const std::string error = "\nERROR: ";
  return {
      {ErrorCode::no_memory, error, "not enough memory!\n"},
      {ErrorCode::open, error, "unable to open file.\n"},
      {ErrorCode::read, error, "read operation failed!\n"},
      {ErrorCode::tell, error, "fatal: tell operation failed!\n"},
      {ErrorCode::too_many_areas, error, "too many areas tags!\n"},
      {ErrorCode::bad_parameter, error, "invalid parameter found! Try -? to get help.\n"},
      {ErrorCode::create_output, error, "unable to create output file.\n"},
      {ErrorCode::write, error, "write operation failed.\n"},
      {ErrorCode::user_abort, error, "*** user abort ***\n"},
      {ErrorCode::area_length, error, "invalid length of area tag.\n"},
      {ErrorCode::no_break_handler, "\nFATAL: ", "can not install ^C handler!\n"},
      // Codes without a message print the prefix alone; from 100 on it is FATAL.
      {ErrorCode::none, error, ""},
      {static_cast<ErrorCode>(11), error, ""},
      {static_cast<ErrorCode>(99), error, ""},
      {static_cast<ErrorCode>(100), "\nFATAL: ", ""},
      {static_cast<ErrorCode>(200), "\nFATAL: ", ""},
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
                           return "Code" + std::to_string(exit_status(info.param.code));
                         });

// ---------------------------------------------------------------------------
// The recovery point every phase establishes first: a failure raised two
// calls further down reaches it, with nothing in between catching it; what
// the phase holds is released before the error is reported.

void innermost_step(std::vector<std::string>& held, ErrorCode code) {
  held.push_back("CHARLIE");
  if (code == ErrorCode::no_memory) {
    throw std::bad_alloc();  // as a failed allocation raises it
  }
  if (code != ErrorCode::none) {
    raise_phase_error(code);
  }
}

void middle_step(std::vector<std::string>& held, ErrorCode code, bool& reached_after_failure) {
  innermost_step(held, code);
  reached_after_failure = true;  // must not run after a failure below
}

struct RecoveryRun {
  ErrorCode error;
  bool reached_after_failure;
  std::vector<std::string> held;
  std::string events;  // the order of release and report
};

RecoveryRun run_phase(ErrorCode code) {
  RecoveryRun run{static_cast<ErrorCode>(255), false, {}, {}};
  test::ConsoleCapture console;
  run.error = with_recovery_point(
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
  for (const ErrorCode code : {ErrorCode::no_memory, ErrorCode::open, ErrorCode::read, ErrorCode::tell,
                               ErrorCode::too_many_areas, ErrorCode::user_abort}) {
    SCOPED_TRACE("code " + std::to_string(exit_status(code)));
    const RecoveryRun run = run_phase(code);
    EXPECT_EQ(run.error, code);
    EXPECT_FALSE(run.reached_after_failure);
    EXPECT_TRUE(run.held.empty());
    EXPECT_EQ(run.events, "released before the report;\nERROR: |" + std::string(error_message(code)));
  }
}

TEST(RecoveryPoint, SuccessKeepsWhatThePhaseHoldsAndPrintsNothing) {
  const RecoveryRun run = run_phase(ErrorCode::none);
  EXPECT_EQ(run.error, ErrorCode::none);
  EXPECT_TRUE(run.reached_after_failure);
  EXPECT_EQ(run.held, (std::vector<std::string>{"ALPHA", "BRAVO", "CHARLIE"}));
  EXPECT_EQ(run.events, "|");
}

}  // namespace
