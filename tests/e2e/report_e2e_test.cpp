// The report as the user sees it: both builds run on small lists whose
// expected screen output and report file were written out by hand, and every
// way the report can fail, with its messages and exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/test_support.h"

using namespace trevik;
using trevik::test::banner;
using trevik::test::data_path;
using trevik::test::Executable;
using trevik::test::executables;
using trevik::test::ProgramResult;
using trevik::test::read_console_text;
using trevik::test::read_file;
using trevik::test::run_program;
using trevik::test::RunOptions;
using trevik::test::TempDir;
using trevik::test::WIPE;

namespace {

std::string report_dir() {
  return data_path("report");
}

// A .expected file holds the screen run's standard output after the banner,
// which differs between the builds.
std::string expected_screen(const std::string& name) {
  return read_file(data_path("report/" + name + ".expected"));
}

// What a run with -o prints before the report would begin: everything up to
// the line that wipes the progress line.
std::string console_before_report(const std::string& name) {
  const std::string screen = expected_screen(name);
  const std::size_t wipe = screen.find(WIPE);
  return wipe == std::string::npos ? "" : screen.substr(0, wipe + WIPE.size());
}

struct FixtureCase {
  const char* name;
  std::vector<std::string> options;
  const char* dupes_found;
};

void PrintTo(const FixtureCase& c, std::ostream* out) {
  *out << c.name;
}

class ReportFixture : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(ReportFixture, ScreenReportIsTheWholeStandardOutput) {
  const FixtureCase& c = GetParam();
  std::vector<std::string> arguments = c.options;
  arguments.push_back(std::string(c.name) + ".lst");
  RunOptions options;
  options.working_directory = report_dir();
  for (const Executable& exe : executables()) {
    SCOPED_TRACE(exe.name);
    const ProgramResult result = run_program(exe.path, arguments, options);
    EXPECT_EQ(result.out, banner(exe) + expected_screen(c.name));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exit_status, 0);
  }
}

TEST_P(ReportFixture, FileReportHoldsTheSameReport) {
  const FixtureCase& c = GetParam();
  for (const Executable& exe : executables()) {
    SCOPED_TRACE(exe.name);
    TempDir dir;
    const std::string output = (dir.path() / "dupes.txt").string();
    // An existing report file is overwritten.
    dir.write("dupes.txt", std::string(5000, 'x'));
    std::vector<std::string> arguments = c.options;
    arguments.push_back("-o" + output);
    arguments.push_back(std::string(c.name) + ".lst");
    RunOptions options;
    options.working_directory = report_dir();
    const ProgramResult result = run_program(exe.path, arguments, options);
    EXPECT_EQ(result.out, banner(exe) + console_before_report(c.name) + c.dupes_found + "freeing memory..\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(read_console_text(output), read_file(data_path("report/" + std::string(c.name) + ".report")));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ReportFixture,
    ::testing::Values(FixtureCase{"groups_across_areas", {}, "6 dupes found.\n"},
                      FixtureCase{"long_and_unterminated_lines", {}, "3 dupes found.\n"},
                      FixtureCase{"size_filter", {"-f14,100,25"}, "3 dupes found.\n"},
                      FixtureCase{"crlf_whole_line_areas", {"-AFiles in ", "-a-1"}, "2 dupes found.\n"}),
    [](const ::testing::TestParamInfo<FixtureCase>& info) { return std::string(info.param.name); });

// The per-area count is printed with at least four digits, not at most.
TEST(ReportCounts, CountOfFiveDigitsIsPrintedWhole) {
  TempDir dir;
  std::string list;
  char line[64];
  for (int copy = 1; copy <= 10001; ++copy) {
    std::snprintf(line, sizeof line, "SAMENAME.ZIP  copy %05d\n", copy);
    list += line;
  }
  dir.write("same.lst", list);
  // The list is named relative to the working directory, as the reading
  // line shows it.
  const std::string list_file = "same.lst";
  RunOptions options;
  options.working_directory = dir.path().string();

  // The first entry leads a group of all the others, so the search needs a
  // single pattern step and shows no progress line.
  std::string report = "\nFiles with similar names:\n\nArea: **none**\n";
  for (int copy = 2; copy <= 10001; ++copy) {
    std::snprintf(line, sizeof line, "  SAMENAME.ZIP  copy %05d\n", copy);
    report += line;
  }
  report += "  SAMENAME.ZIP  copy 00001\n\n";
  report += "\n\nAreas with possible dupes:\n\n**none**: 10000\n";
  report +=
      "\n\nStatistics:\n\n"
      "Files checked:             10001\n"
      "No. of skipped files:      0\n"
      "Areas checked for dupes:   0\n"
      "Max. filesize difference:  disabled\n"
      "Min. filesize:             disabled\n"
      "No. of possible dupes:     10000\n";
  const std::string head = "Reading filelist '" + list_file +
                           "' ...\nFound 10001 files, 0 skipped and 0 area tags.\nPress ^C to abort!\n\n" + WIPE;

  for (const Executable& exe : executables()) {
    SCOPED_TRACE(exe.name);
    const ProgramResult screen = run_program(exe.path, {list_file}, options);
    EXPECT_EQ(screen.out, banner(exe) + head + report + "freeing memory..\n");
    EXPECT_EQ(screen.exit_status, 0);

    const std::string output = (dir.path() / "report.txt").string();
    const ProgramResult file = run_program(exe.path, {"-o" + output, list_file}, options);
    EXPECT_EQ(file.out, banner(exe) + head + "10000 dupes found.\nfreeing memory..\n");
    EXPECT_EQ(file.exit_status, 0);
    EXPECT_EQ(read_console_text(output), report);
  }
}

#if !defined(_WIN32)
// Runs groups_across_areas.lst (6 dupes) with `output` as the -o argument
// and checks the console of a report that failed with `message`.
void expect_failed_file_report(const Executable& exe, const std::string& working_directory, const std::string& output,
                               const std::string& message, int status) {
  RunOptions options;
  options.working_directory = working_directory;
  const ProgramResult result = run_program(exe.path, {"-o" + output, "groups_across_areas.lst"}, options);
  EXPECT_EQ(result.out,
            banner(exe) + console_before_report("groups_across_areas") + "6 dupes found.\n\nERROR: freeing memory..\n");
  EXPECT_EQ(result.err, message);
  EXPECT_EQ(result.exit_status, status);
}
#endif

// A report file that cannot be made, or that is a folder, is refused right
// after the options, before the list is read.
TEST(ReportFailure, OutputFileInMissingFolderOrAFolder) {
  TempDir dir;
  const std::string missing = (dir.path() / "missing" / "dupes.txt").string();
  RunOptions options;
  options.working_directory = report_dir();
  for (const Executable& exe : executables()) {
    for (const std::string& output : {missing, dir.path().string()}) {
      SCOPED_TRACE(std::string(exe.name) + " -o" + output);
      const ProgramResult result = run_program(exe.path, {"-o" + output, "groups_across_areas.lst"}, options);
      EXPECT_EQ(result.out, banner(exe) + "\nERROR: ");
      EXPECT_EQ(result.err, "unable to create output file.\n");
      EXPECT_EQ(result.exit_status, 7);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  }
}

// Every way of naming the list file as the report file is refused right
// after the options, before the list is read: also a list without dupes,
// where the mistake would otherwise go unseen.
TEST(ReportFailure, OutputFileThatIsTheListItself) {
  const std::vector<std::string> lists{read_file(data_path("report/groups_across_areas.lst")),
                                       "ALPHA.ZIP  first\nBRAVO.ZIP  second\n"};
  const std::vector<std::string> spellings{"files.lst", "./sub/../files.lst", "symlink.lst", "hardlink.lst",
                                           "ABSOLUTE"};
  for (const Executable& exe : executables()) {
    for (const std::string& original : lists) {
      for (const std::string& spelling : spellings) {
        SCOPED_TRACE(std::string(exe.name) + " -o" + spelling + (original.size() < 40 ? " (no dupes)" : ""));
        TempDir dir;
        const std::string list = dir.write("files.lst", original);
        std::filesystem::create_directory(dir.path() / "sub");
        if (!trevik::test::make_symlink("files.lst", dir.path() / "symlink.lst") && spelling == "symlink.lst") {
          continue;  // Windows without symbolic links: that spelling cannot be made
        }
        std::filesystem::create_hard_link(list, dir.path() / "hardlink.lst");
        RunOptions options;
        options.working_directory = dir.path().string();
        const ProgramResult result =
            run_program(exe.path, {"-o" + (spelling == "ABSOLUTE" ? list : spelling), "files.lst"}, options);
        EXPECT_EQ(result.out, banner(exe) + "\nERROR: ");
        EXPECT_EQ(result.err, "unable to create output file.\n");
        EXPECT_EQ(result.exit_status, 7);
        EXPECT_EQ(read_file(list), original);
      }
    }
  }
}

TEST(ReportFailure, OutputFileOnFullDevice) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows has no device that is always full, like /dev/full";
#else
  for (const Executable& exe : executables()) {
    SCOPED_TRACE(exe.name);
    expect_failed_file_report(exe, report_dir(), "/dev/full", "write operation failed.\n", 8);
  }
#endif
}

TEST(ReportFailure, ScreenReportOnFullDevice) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows has no device that is always full, like /dev/full";
#else
  RunOptions options;
  options.working_directory = report_dir();
  options.stdout_path = "/dev/full";
  for (const Executable& exe : executables()) {
    SCOPED_TRACE(exe.name);
    const ProgramResult result = run_program(exe.path, {"groups_across_areas.lst"}, options);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "write operation failed.\n");
    EXPECT_EQ(result.exit_status, 8);
  }
#endif
}

TEST(ReportFailure, NoDupesLeavesTheOutputFileAlone) {
  TempDir dir;
  dir.write("unique.lst", "ALPHA.ZIP  first\nBRAVO.ZIP  second\n");
  const std::string list = "unique.lst";
  RunOptions options;
  options.working_directory = dir.path().string();
  const std::string existing = dir.write("existing.txt", "an older report\n");
  struct utimbuf old_times {};
  old_times.actime = 1000000000;
  old_times.modtime = 1000000000;
  ASSERT_EQ(utime(existing.c_str(), &old_times), 0);
  const std::string absent = (dir.path() / "absent.txt").string();

  const std::string console = "Reading filelist '" + list +
                              "' ...\nFound 2 files, 0 skipped and 0 area tags.\nPress ^C to abort!\n\n"
                              "050%  (**none**)\r" +
                              WIPE + "no dupes found.\nfreeing memory..\n";
  for (const Executable& exe : executables()) {
    SCOPED_TRACE(exe.name);
    for (const std::string& output : {existing, absent}) {
      const ProgramResult result = run_program(exe.path, {"-o" + output, list}, options);
      EXPECT_EQ(result.out, banner(exe) + console);
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(result.exit_status, 0);
    }
    EXPECT_EQ(read_file(existing), "an older report\n");
    struct stat status {};
    ASSERT_EQ(stat(existing.c_str(), &status), 0);
    EXPECT_EQ(status.st_mtime, 1000000000);
    EXPECT_FALSE(std::filesystem::exists(absent));
  }
}

// The list file changed between the load pass and the report. The search of
// this list prints far more progress text than a pipe and one read of it
// hold, so while the test sits in on_output, right after "Press ^C to
// abort!", the program is still blocked in its search: the change always
// lands before the report reads the list's lines back.
class ListChangedDuringRun : public ::testing::Test {
 protected:
  static constexpr int ENTRY_COUNT = 60000;

  // Six-character keys with a check character: any two differ in at least
  // two places, so no two of them are similar. Only the two "Dupefile"
  // entries at the start form a group.
  static std::string key_of(int number) {
    static const char symbols[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string key;
    int sum = 0;
    for (int place = 0; place < 5; ++place) {
      const int digit = number % 36;
      number /= 36;
      key += symbols[digit];
      sum += digit;
    }
    key += symbols[(36 - sum % 36) % 36];
    return key;
  }

  void SetUp() override {
    area_name_ = std::string("Area with a name of eighty characters, so that each progress line is long.")
                     .append(80, '-')
                     .substr(0, 80);
    area_line_ = "Area : " + area_name_ + "\n";
    std::string list = area_line_ + "Dupefile.ZIP  first\nDupefile.ARJ  second\n";
    for (int number = 0; number < ENTRY_COUNT - 2; ++number) {
      list += key_of(number) + ".ZIP  entry\n";
    }
    list_path_ = dir_.write("big.lst", list);
    output_ = (dir_.path() / "report.txt").string();
  }

  // The console up to the line that wipes the progress lines.
  std::string console_before_report() const {
    std::string text = "Reading filelist 'big.lst' ...\nFound " + std::to_string(ENTRY_COUNT) +
                       " files, 0 skipped and 1 area tags.\nPress ^C to abort!\n\n";
    // The first step takes both Dupefile entries; every later step one entry.
    // A progress line follows the first step and every 25th step after it.
    int processed = 2;
    while (processed < ENTRY_COUNT) {
      char percent[8];
      std::snprintf(percent, sizeof percent, "%3.3d%%", processed * 100 / ENTRY_COUNT);
      text += std::string(percent) + "  (" + area_name_ + ")\r";
      processed += 25;
    }
    return text + WIPE;
  }

  // The report of the list as it was: the two Dupefile entries, the first
  // leading.
  std::string whole_report() const {
    return "\nFiles with similar names:\n\nArea: " + area_name_ +
           "\n"
           "  Dupefile.ARJ  second\n"
           "  Dupefile.ZIP  first\n"
           "\n"
           "\n\nAreas with possible dupes:\n\n" +
           area_name_ + ": 0001\n" + trevik::test::statistics(ENTRY_COUNT, 0, 1, "disabled", "disabled", 1);
  }

  ProgramResult run_changing_list(const Executable& exe,
                                  void (*change)(const std::string& list, const std::string& area_line)) {
    bool changed = false;
    RunOptions options;
    options.on_output = [&](int, const std::string& out) {
      if (!changed && out.find("Press ^C to abort!\n\n") != std::string::npos) {
        change(list_path_, area_line_);
        changed = true;
      }
    };
    options.working_directory = dir_.path().string();
    ProgramResult result = run_program(exe.path, {"-a80", "-o" + output_, "big.lst"}, options);
    EXPECT_TRUE(changed);
    return result;
  }

  TempDir dir_;
  std::string area_name_;
  std::string area_line_;
  std::string list_path_;
  std::string output_;
};

// A report file is put in place only once it is whole: a report that fails
// leaves no file where there was none, and no new file beside it.
bool report_file_left(const std::string& output) {
  const std::filesystem::path folder = std::filesystem::path(output).parent_path();
  for (const auto& file : std::filesystem::directory_iterator(folder)) {
    const std::string name = file.path().filename().string();
    if (name == std::filesystem::path(output).filename().string() || name.find(".trevik-") != std::string::npos) {
      return true;
    }
  }
  return false;
}

// The list is read through the one open file: removed, or renamed over by
// another list, after the load, it still gives its own report.
TEST_F(ListChangedDuringRun, ListRemovedOrRenamedOverLeavesTheReportWhole) {
  struct Change {
    const char* name;
    void (*change)(const std::string& list, const std::string& area_line);
  };
  const Change changes[] = {
      {"removed", [](const std::string& list, const std::string&) { ASSERT_EQ(std::remove(list.c_str()), 0); }},
      {"renamed over",
       [](const std::string& list, const std::string& area_line) {
         const std::string other = list + ".new";
         trevik::test::write_file(other, area_line + "Otherfile.ZIP  another list\n");
         ASSERT_EQ(std::rename(other.c_str(), list.c_str()), 0);
       }},
  };
  for (const Executable& exe : executables()) {
    SCOPED_TRACE(exe.name);
    for (const Change& change : changes) {
      SCOPED_TRACE(change.name);
#if defined(_WIN32)
      if (std::string(change.name) == "renamed over") {
        continue;  // Windows refuses to replace a file that is open, shared for deletion or not
      }
#endif
      const std::string saved = read_file(list_path_);
      trevik::test::write_file(output_, "the report of an earlier run\n");
      const ProgramResult result = run_changing_list(exe, change.change);
      EXPECT_EQ(result.out, banner(exe) + console_before_report() + "1 dupes found.\nfreeing memory..\n");
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(result.exit_status, 0);
      EXPECT_EQ(read_console_text(output_), whole_report());
      trevik::test::write_file(list_path_, saved);
    }
  }
}

// A line rewritten in place with another name of the same length no longer
// gives its entry: the report fails, and the report of an earlier run stays.
TEST_F(ListChangedDuringRun, ANameChangedInPlaceFailsTheReport) {
  for (const Executable& exe : executables()) {
    SCOPED_TRACE(exe.name);
    const std::string saved = read_file(list_path_);
    trevik::test::write_file(output_, "the report of an earlier run\n");
    const ProgramResult result = run_changing_list(exe, [](const std::string& list, const std::string&) {
      std::fstream file(list, std::ios::in | std::ios::out | std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
      file.seekp(static_cast<std::streamoff>(bytes.find("Dupefile.ARJ")));
      file.write("Fakefile", 8);
    });
    EXPECT_EQ(result.out, banner(exe) + console_before_report() + "1 dupes found.\n\nERROR: freeing memory..\n");
    EXPECT_EQ(result.err, "read operation failed!\n");
    EXPECT_EQ(result.exit_status, 3);
    EXPECT_EQ(read_file(output_), "the report of an earlier run\n");
    trevik::test::write_file(list_path_, saved);
  }
}

TEST_F(ListChangedDuringRun, ListShortenedLeavesNoReportFile) {
  for (const Executable& exe : executables()) {
    SCOPED_TRACE(exe.name);
    const std::string saved = read_file(list_path_);
    // Only the area line stays: the first reported entry lies beyond the end.
    const ProgramResult result = run_changing_list(exe, [](const std::string& list, const std::string& area_line) {
      ASSERT_EQ(truncate(list.c_str(), static_cast<off_t>(area_line.size())), 0);
    });
    EXPECT_EQ(result.out, banner(exe) + console_before_report() + "1 dupes found.\n\nERROR: freeing memory..\n");
    EXPECT_EQ(result.err, "read operation failed!\n");
    EXPECT_EQ(result.exit_status, 3);
    EXPECT_FALSE(report_file_left(output_));
    trevik::test::write_file(list_path_, saved);
  }
}

}  // namespace
