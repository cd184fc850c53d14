// The file of -o is replaced whole: a new file beside it takes the report
// and is renamed over it once complete, through a symbolic link onto the
// link's target, with the old file's permission bits. A file of several
// names is written in place, so that every name shows the report.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/run_program.h"
#include "support/test_support.h"

using trevik::test::data_path;
using trevik::test::Executable;
using trevik::test::executables;
using trevik::test::ProgramResult;
using trevik::test::read_console_text;
using trevik::test::read_file;
using trevik::test::run_program;
using trevik::test::RunOptions;
using trevik::test::TempDir;

namespace {

const std::string FIXTURE = "groups_across_areas";

std::string expected_report() {
  return read_file(data_path("report/" + FIXTURE + ".report"));
}

// Runs the fixture list, its report into `output`, in `folder`.
ProgramResult run_into(const Executable& exe, const std::filesystem::path& folder, const std::string& output) {
  RunOptions options;
  options.working_directory = folder.string();
  return run_program(exe.path, {"-o" + output, FIXTURE + ".lst"}, options);
}

std::set<std::string> names_in(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& file : std::filesystem::directory_iterator(folder)) {
    names.insert(file.path().filename().string());
  }
  return names;
}

class ReportFile : public ::testing::Test {
 protected:
  void SetUp() override { dir_.write(FIXTURE + ".lst", read_file(data_path("report/" + FIXTURE + ".lst"))); }
  TempDir dir_;
};

TEST_F(ReportFile, ReplacesTheOldReportAndLeavesNothingBeside) {
  for (const Executable& exe : executables()) {
    SCOPED_TRACE(exe.name);
    dir_.write("dupes.txt", "the old report\n");
    const ProgramResult result = run_into(exe, dir_.path(), "dupes.txt");
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(read_console_text((dir_.path() / "dupes.txt").string()), expected_report());
    EXPECT_EQ(names_in(dir_.path()), (std::set<std::string>{FIXTURE + ".lst", "dupes.txt"}));
  }
}

#if !defined(_WIN32)
TEST_F(ReportFile, KeepsThePermissionBitsOfTheFileItReplaces) {
  const std::filesystem::path report = dir_.path() / "dupes.txt";
  for (const auto bits : {std::filesystem::perms(0600), std::filesystem::perms(0640), std::filesystem::perms(0664)}) {
    for (const Executable& exe : executables()) {
      dir_.write("dupes.txt", "the old report\n");
      std::filesystem::permissions(report, bits);
      EXPECT_EQ(run_into(exe, dir_.path(), "dupes.txt").exit_status, 0);
      EXPECT_EQ(std::filesystem::status(report).permissions() & std::filesystem::perms::mask, bits);
      EXPECT_EQ(read_file(report.string()), expected_report());
    }
  }
}

TEST_F(ReportFile, ThroughASymbolicLinkReplacesItsTargetAndTheLinkStays) {
  std::filesystem::create_directory(dir_.path() / "reports");
  dir_.write("reports/dupes.txt", "the old report\n");
  std::filesystem::create_symlink("reports/dupes.txt", dir_.path() / "link.txt");
  for (const Executable& exe : executables()) {
    SCOPED_TRACE(exe.name);
    EXPECT_EQ(run_into(exe, dir_.path(), "link.txt").exit_status, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(dir_.path() / "link.txt"));
    EXPECT_EQ(read_file((dir_.path() / "reports" / "dupes.txt").string()), expected_report());
    EXPECT_EQ(names_in(dir_.path() / "reports"), std::set<std::string>{"dupes.txt"});
  }
}

// Both names show the new report: a rename would part them.
TEST_F(ReportFile, OfSeveralNamesIsWrittenInPlace) {
  for (const Executable& exe : executables()) {
    SCOPED_TRACE(exe.name);
    const std::string report = dir_.write("dupes.txt", "the old report\n");
    std::filesystem::remove(dir_.path() / "other.txt");
    std::filesystem::create_hard_link(report, dir_.path() / "other.txt");
    EXPECT_EQ(run_into(exe, dir_.path(), "dupes.txt").exit_status, 0);
    EXPECT_EQ(read_file(report), expected_report());
    EXPECT_EQ(read_file((dir_.path() / "other.txt").string()), expected_report());
    EXPECT_EQ(std::filesystem::hard_link_count(report), 2u);
  }
}
#endif

// Runs that write the same report at once each write a file of their own:
// what stands there at the end is one whole report, and nothing beside it.
TEST_F(ReportFile, OverlappingRunsLeaveOneWholeReport) {
  const Executable& exe = executables().front();
  std::vector<std::thread> runs;
  std::vector<int> statuses(6, -1);
  for (std::size_t run = 0; run < statuses.size(); ++run) {
    runs.emplace_back([&, run] { statuses[run] = run_into(exe, dir_.path(), "dupes.txt").exit_status; });
  }
  for (std::thread& run : runs) {
    run.join();
  }
  EXPECT_EQ(statuses, std::vector<int>(statuses.size(), 0));
  EXPECT_EQ(read_console_text((dir_.path() / "dupes.txt").string()), expected_report());
  EXPECT_EQ(names_in(dir_.path()), (std::set<std::string>{FIXTURE + ".lst", "dupes.txt"}));
}

}  // namespace
