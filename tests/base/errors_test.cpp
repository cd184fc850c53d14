// Error reporting, the recovery point of a phase, and the interrupt key.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include <signal.h>
#include <unistd.h>

#include "platform/platform.h"
#include "base/errors.h"
#include "base/output.h"
#include "reader/entry_list.h"
#include "support/test_support.h"

using namespace trevik;

namespace {

struct ReportCase {
  ErrorCode code;
  std::string out;
  std::string err;
};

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
  test::reset_run_state();
  const ReportCase& c = GetParam();
  test::ConsoleCapture console;

  report_error(c.code);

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
        test::reset_run_state();
        StreamWriter both(stderr);
        redirect_console(&both, &both);
        report_error(ERR_NO_BREAK_HANDLER);
        std::fputs("still running\n", stderr);
      },
      ::testing::ExitedWithCode(101), "^\nFATAL: can not install \\^C handler!\n$");
}

TEST(ReportErrorDeathTest, FatalCodeWithoutMessageEndsTheProgramSilently) {
  EXPECT_EXIT(
      {
        test::reset_run_state();
        StreamWriter both(stderr);
        redirect_console(&both, &both);
        report_error(200);
        std::fputs("still running\n", stderr);
      },
      ::testing::ExitedWithCode(200), "^\nFATAL: $");
}

// ---------------------------------------------------------------------------
// A recovery point as every phase has one: established first, it receives a
// failure raised two calls further down, with nothing in between catching it.

bool reached_after_failure = false;

void innermost_step(ErrorCode code) {
  test::add_entry(candidates, "CHARLIE");
  if (code != ERR_NONE) {
    raise_phase_error(code);
  }
}

void middle_step(ErrorCode code) {
  innermost_step(code);
  reached_after_failure = true;  // must not run after a failure below
}

int sample_phase(ErrorCode code) {
  try {
    test::add_entry(candidates, "ALPHA");
    test::add_entry(candidates, "BRAVO");
    middle_step(code);
    return 0;
  } catch (const PhaseError& failure) {
    clear_entry_list(candidates);
    report_error(failure.code);
    return failure.code;
  }
}

TEST(RecoveryPoint, FailureDeepDownReleasesAndReturnsTheCode) {
  for (const ErrorCode code : {ERR_NO_MEMORY, ERR_OPEN, ERR_READ, ERR_TELL, ERR_TOO_MANY_AREAS}) {
    SCOPED_TRACE("code " + std::to_string(code));
    test::reset_run_state();
    reached_after_failure = false;
    test::ConsoleCapture console;

    const int status = sample_phase(code);

    EXPECT_EQ(status, code);
    EXPECT_FALSE(reached_after_failure);
    EXPECT_EQ(candidates.head, nullptr);
    EXPECT_EQ(candidates.tail, nullptr);
    EXPECT_EQ(candidates.count, 0);
    EXPECT_EQ(console.out(), "\nERROR: ");
    EXPECT_EQ(console.err(), std::string(error_message(code)));
  }
}

TEST(RecoveryPoint, SuccessKeepsTheEntriesAndPrintsNothing) {
  test::reset_run_state();
  reached_after_failure = false;
  test::ConsoleCapture console;

  EXPECT_EQ(sample_phase(ERR_NONE), 0);

  EXPECT_TRUE(reached_after_failure);
  EXPECT_EQ(test::keys_of(candidates), (std::vector<std::string>{"ALPHA", "BRAVO", "CHARLIE"}));
  EXPECT_EQ(console.out(), "");
  EXPECT_EQ(console.err(), "");
  clear_entry_list(candidates);
}

}  // namespace
