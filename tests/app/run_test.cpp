// The whole run in this process: it prints what the executables print, may
// run again with the same results, and releases everything it held.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/run.h"
#include "support/console_capture.h"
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
                   SearchPhase search = find_duplicates) {
  std::vector<const char*> argv{"trevik"};
  for (const std::string& argument : arguments) {
    argv.push_back(argument.c_str());
  }
  test::ConsoleCapture console;
  const int status = run(platform::real_system(), static_cast<int>(argv.size()), argv.data(), flavour, console, search);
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

}  // namespace
