// Every call that a run makes to the system, made to fail in turn through a
// stand-in for the system: the run either ends with a status and the
// message of that status, or goes on to the very report of a run without
// the fault. The list is never changed, and a report cut short never ends
// with status 0.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/run.h"
#include "base/errors.h"
#include "base/output.h"
#include "support/faulty_system.h"
#include "support/test_support.h"

using namespace trevik;

namespace {

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
  std::string report;  ///< the report file, or empty when there is none
  std::string failed_call;
  std::int64_t calls = 0;
};

// What a C stream in a file took; closes it.
std::string text_of(std::FILE* file) {
  std::string text;
  std::rewind(file);
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
    text.append(buffer, got);
  }
  std::fclose(file);
  return text;
}

// Runs the program on `system` with `arguments`, its console two files in
// `dir` written through the same system, so that their writes can fail too.
Outcome run_on(test::FaultySystem& system, const std::vector<std::string>& arguments, const Flavour& flavour,
               const test::TempDir& dir, const std::string& report_path) {
  std::FILE* out_file = std::fopen((dir.path() / "out.txt").string().c_str(), "w+b");
  std::FILE* err_file = std::fopen((dir.path() / "err.txt").string().c_str(), "w+b");
  if (out_file == nullptr || err_file == nullptr) {
    ADD_FAILURE() << "no files for the console";
    return {};
  }
  Outcome outcome;
  {
    StreamWriter out(system, out_file);
    StreamWriter err(system, err_file);
    std::vector<std::string> argv{"trevik"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    outcome.status = run(system, argv, flavour, Console{out, err});
  }
  std::fflush(out_file);
  std::fflush(err_file);
  outcome.out = text_of(out_file);
  outcome.err = text_of(err_file);
  outcome.failed_call = system.failed_call();
  outcome.calls = system.calls();
  if (!report_path.empty()) {
    std::FILE* report = std::fopen(report_path.c_str(), "rb");
    if (report != nullptr) {
      outcome.report = text_of(report);
      std::remove(report_path.c_str());
    }
  }
  return outcome;
}

struct SweepCase {
  const char* name;
  std::vector<std::string> options;
  bool to_file;
  bool no_mapping;
};

void PrintTo(const SweepCase& c, std::ostream* out) {
  *out << c.name;
}

class SystemFaults : public ::testing::TestWithParam<SweepCase> {};

TEST_P(SystemFaults, EveryCallFailsInTurn) {
  const SweepCase& c = GetParam();
  test::TempDir dir;
  const std::string list_bytes = test::read_file(test::data_path("../../examples/sysop.lst"));
  const std::string list = dir.write("files.lst", list_bytes);
  const std::string report = c.to_file ? (dir.path() / "dupes.txt").string() : "";
  std::vector<std::string> arguments = c.options;
  if (c.to_file) {
    arguments.push_back("-o" + report);
  }
  arguments.push_back(list);

  for (const Flavour* flavour : {&DOS_FLAVOUR, &OS2_FLAVOUR}) {
    SCOPED_TRACE(flavour->banner_name);
    test::FaultySystem sound(0, c.no_mapping);
    const Outcome expected = run_on(sound, arguments, *flavour, dir, report);
    ASSERT_EQ(expected.status, 0) << expected.err;
    const std::size_t report_start = expected.out.find("\nFiles with similar names");
    const std::size_t report_end = expected.out.find("freeing memory..");
    ASSERT_EQ(report_start == std::string::npos, c.to_file);
    ASSERT_NE(report_end, std::string::npos);
    ASSERT_GT(expected.calls, 0);

    for (std::int64_t k = 1; k <= expected.calls; ++k) {
      test::FaultySystem faulty(k, c.no_mapping);
      const Outcome got = run_on(faulty, arguments, *flavour, dir, report);
      SCOPED_TRACE("call " + std::to_string(k) + ", " + got.failed_call + ": status " + std::to_string(got.status));
      ASSERT_FALSE(got.failed_call.empty()) << "the run made fewer calls with a fault than without";
      EXPECT_EQ(test::read_file(list), list_bytes);
      if (got.status == 0) {
        // Unharmed: the report is whole.
        EXPECT_EQ(got.report, expected.report);
        if (!c.to_file) {
          EXPECT_NE(got.out.find(expected.out.substr(report_start, report_end - report_start)), std::string::npos);
        }
      } else {
        const char* message = error_message(static_cast<ErrorCode>(got.status));
        ASSERT_NE(message, nullptr) << "no such status";
        // The message, unless the failed write is the message's own.
        if (got.failed_call != "write" && got.failed_call != "flush") {
          EXPECT_EQ(got.err, message);
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, SystemFaults,
                         ::testing::Values(SweepCase{"Screen", {}, false, false}, SweepCase{"File", {}, true, false},
                                           SweepCase{"SizeFilterToFile", {"-SAdult", "-f13,0,40"}, true, false},
                                           SweepCase{"ReadNotMappedToScreen", {"-f13,0,40"}, false, true},
                                           SweepCase{"ReadNotMappedToFile", {}, true, true}),
                         [](const ::testing::TestParamInfo<SweepCase>& info) { return std::string(info.param.name); });

}  // namespace
