// The whole run in this process: it prints what the executables print, may
// run again with the same results, and releases everything it held.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/run.h"
#include "support/console_capture.h"
#include "support/memory_system.h"
#include "support/test_support.h"

using namespace trevik;

namespace {

const std::string kList =
    "Area : Tools\n"
    "TOOLS1.ZIP  100  first\n"
    "TOOLS2.ZIP  110  second\n"
    "  continued\n"
    "OTHER.ZIP   500  alone\n"
    "Area : Games\n"
    "TOOLS3.ZIP  105  third, in another area\n";

// The screen of one run on kList, banner aside: TOOLS1 leads TOOLS2 and
// TOOLS3, whose areas differ. A progress line follows the first pattern
// step (3 of 4 entries taken out), naming the area of OTHER, the next pattern.
const std::string kScreen =
    "Found 4 files, 0 skipped and 2 area tags.\n"
    "Press ^C to abort!\n\n"
    "075%  (Tools)\r"
    "\r" +
    std::string(78, ' ') +
    "\r"
    "\nFiles with similar names:\n\n"
    "Area: Tools\n"
    "  TOOLS2.ZIP  110  second\n"
    "Area: Games\n"
    "  TOOLS3.ZIP  105  third, in another area\n"
    "Area: Tools\n"
    "  TOOLS1.ZIP  100  first\n"
    "\n"
    "\n\nAreas with possible dupes:\n\n"
    "Tools: 0001\n"
    "Games: 0001\n"
    "\n\nStatistics:\n\n"
    "Files checked:             4\n"
    "No. of skipped files:      0\n"
    "Areas checked for dupes:   2\n"
    "Max. filesize difference:  disabled\n"
    "Min. filesize:             disabled\n"
    "No. of possible dupes:     2\n"
    "freeing memory..\n";

struct RunOutput {
  int status;
  std::string out;
  std::string err;
};

RunOutput run_with(const std::vector<std::string>& arguments, const Flavour& flavour,
                   SearchPhase search = find_duplicates, platform::System& system = platform::real_system()) {
  std::vector<const char*> argv{"trevik"};
  for (const std::string& argument : arguments) {
    argv.push_back(argument.c_str());
  }
  test::ConsoleCapture console;
  const int status = run(system, static_cast<int>(argv.size()), argv.data(), flavour, console, search);
  return {status, console.out(), console.err()};
}

TEST(Run, RunsAgainWithTheSameResults) {
  test::TempDir dir;
  const std::string list = dir.write("tools.lst", kList);
  const std::string reading = "Reading filelist '" + list + "' ...\n";
  for (const Flavour* flavour : {&OS2_FLAVOUR, &DOS_FLAVOUR, &OS2_FLAVOUR}) {
    SCOPED_TRACE(flavour->banner_name);
    const RunOutput result = run_with({list}, *flavour);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, std::string(flavour->banner_name) +
                              " V1.03  Finds probable duplicates in BBS file lists.\n\n" + reading + kScreen);
    EXPECT_EQ(result.err, "");
  }
  // The reference search, in the same process, gives the same bytes.
  EXPECT_EQ(run_with({list}, OS2_FLAVOUR, find_duplicates_pairwise).out, run_with({list}, OS2_FLAVOUR).out);
}

// Options and failures of one run do not reach the next.
TEST(Run, NothingCarriesOverBetweenRuns) {
  test::TempDir dir;
  const std::string list = dir.write("tools.lst", kList);
  const std::string output = (dir.path() / "dupes.txt").string();
  const RunOutput to_file = run_with({"-o" + output, "-STools", list}, OS2_FLAVOUR);
  EXPECT_EQ(to_file.status, 0);
  EXPECT_NE(to_file.out.find("Found 1 files, 0 skipped and 1 area tags.\n"), std::string::npos) << to_file.out;
  const RunOutput missing = run_with({"no-such-list.lst"}, OS2_FLAVOUR);
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "unable to open file.\n");
  const RunOutput refused = run_with({"-f1,2"}, OS2_FLAVOUR);
  EXPECT_EQ(refused.status, 6);
  // Back to the defaults: all areas, the screen.
  const RunOutput again = run_with({list}, OS2_FLAVOUR);
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out.substr(again.out.size() - kScreen.size()), kScreen);
}

// -o naming the list stops the run before the list is read, whether or not
// the list holds dupes.
TEST(Run, ReportOverTheListIsRefusedBeforeReading) {
  test::TempDir dir;
  for (const std::string& bytes : {kList, std::string("ALPHA.ZIP\nBRAVO.ZIP\n")}) {
    const std::string list = dir.write("files.lst", bytes);
    const RunOutput result = run_with({"-o" + list, list}, DOS_FLAVOUR);
    EXPECT_EQ(result.status, 7);
    EXPECT_EQ(result.out, "Trevik V1.03  Finds probable duplicates in BBS file lists.\n\n\nERROR: ");
    EXPECT_EQ(result.err, "unable to create output file.\n");
    EXPECT_EQ(test::read_file(list), bytes);
  }
}

// A run on files held in memory prints, writes and refuses what a run on
// the disk does, with the names that the run prints as the only difference.
TEST(Run, InMemoryAsOnDisk) {
  test::TempDir dir;
  const std::string disk_list = dir.write("tools.lst", kList);
  const std::string disk_report = (dir.path() / "dupes.txt").string();
  test::MemorySystem memory;
  memory.put("tools.lst", kList);
  struct Case {
    std::vector<std::string> memory_arguments;
    std::vector<std::string> disk_arguments;
  };
  const std::vector<Case> cases{
      {{"tools.lst"}, {disk_list}},
      {{"-f10,0,5", "-odupes.txt", "/work/tools.lst"}, {"-f10,0,5", "-o" + disk_report, disk_list}},
      {{"-o./sub/../tools.lst", "tools.lst"}, {"-o" + disk_list, disk_list}},
      {{"missing.lst"}, {disk_list + ".missing"}},
      {{"/work/missing/x.lst"}, {disk_list + ".missing"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.memory_arguments.back());
    const RunOutput on_disk = run_with(c.disk_arguments, DOS_FLAVOUR);
    const RunOutput in_memory = run_with(c.memory_arguments, DOS_FLAVOUR, find_duplicates, memory);
    EXPECT_EQ(in_memory.status, on_disk.status);
    EXPECT_EQ(in_memory.err, on_disk.err);
    std::string expected = on_disk.out;
    for (const std::string& name : {disk_list + ".missing", disk_list}) {
      if (const std::size_t at = expected.find(name); at != std::string::npos) {
        expected.replace(at, name.size(), c.memory_arguments.back());
        break;
      }
    }
    EXPECT_EQ(in_memory.out, expected);
    const std::string* report = memory.find("dupes.txt");
    EXPECT_EQ(report != nullptr, std::filesystem::exists(disk_report));
    if (report != nullptr) {
      // The memory's files are not text streams: their lines end as written.
      EXPECT_EQ(*report, test::from_console_text(test::read_file(disk_report)));
      memory.remove("dupes.txt");
      std::remove(disk_report.c_str());
    }
    EXPECT_EQ(*memory.find("tools.lst"), kList);
    EXPECT_EQ(memory.files_open(), 0u);
    EXPECT_EQ(memory.blocks_held(), 0);
  }
}

// The list is read once for the load and the report: one changed in place
// between the two fails the report, and the old report stays; one removed
// or renamed over is still the list that was read.
TEST(Run, InMemoryListChangedBetweenTheLoadAndTheReport) {
  std::string changed = kList;
  changed.replace(changed.find("TOOLS3.ZIP"), 10, "BLAND3.ZIP");  // as long, another key
  struct Case {
    const char* name;
    std::function<void(test::MemorySystem&)> change;
    int status;
  };
  const std::vector<Case> cases{
      {"changed in place", [&](test::MemorySystem& memory) { memory.put("tools.lst", changed); }, 3},
      {"removed", [](test::MemorySystem& memory) { memory.remove("tools.lst"); }, 0},
      {"renamed over",
       [&](test::MemorySystem& memory) {
         memory.put("new.lst", changed);
         ASSERT_TRUE(memory.rename_file("new.lst", "tools.lst"));
       },
       0},
  };
  test::MemorySystem memory;
  memory.put("tools.lst", kList);
  const std::vector<std::string> arguments{"-odupes.txt", "tools.lst"};
  ASSERT_EQ(run_with(arguments, DOS_FLAVOUR, find_duplicates, memory).status, 0);
  const std::string whole = *memory.find("dupes.txt");
  ASSERT_NE(whole.find("TOOLS3.ZIP"), std::string::npos);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    memory.put("tools.lst", kList);
    memory.put("dupes.txt", "the old report\n");
    // The run asks whether -o names the list right after the options, and
    // again at the report.
    memory.before_call("same_file", 2, [&] { c.change(memory); });
    const RunOutput got = run_with(arguments, DOS_FLAVOUR, find_duplicates, memory);
    EXPECT_EQ(got.status, c.status);
    EXPECT_EQ(*memory.find("dupes.txt"), c.status == 0 ? whole : "the old report\n");
    if (c.status != 0) {
      EXPECT_EQ(got.err, "read operation failed!\n");
    }
    std::vector<std::string> names{"/work/dupes.txt", "/work/tools.lst"};
    if (memory.find("tools.lst") == nullptr) {
      names.pop_back();
    }
    EXPECT_EQ(memory.file_names(), names) << "nothing left beside them";
    EXPECT_EQ(memory.files_open(), 0u);
  }
}

}  // namespace
