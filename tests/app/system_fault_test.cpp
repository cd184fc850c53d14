// Every call that a run makes to the system, made to fail in turn through a
// stand-in for the system: the run either ends with the status of that
// failure and its message, or goes on to the very report of a run without
// the fault. The list is never changed, a report cut short never ends with
// status 0, the report of an earlier run survives every failure, and every
// block of memory taken is given back.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/run.h"
#include "base/errors.h"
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

// Runs the program on `system` with `arguments` as main() runs it, its
// console two files in `dir` written through the same system, so that
// their writes can fail too.
Outcome run_on(test::FaultySystem& system, const std::vector<std::string>& arguments, const Flavour& flavour,
               const test::TempDir& dir, const std::string& report_path) {
  const std::string out_path = (dir.path() / "out.txt").string();
  const std::string err_path = (dir.path() / "err.txt").string();
  if (!system.send_console_to(out_path, err_path)) {
    ADD_FAILURE() << "no files for the console";
    return {};
  }
  Outcome outcome;
  {
    // As main() runs, with the arguments through the system as well.
    std::vector<std::string> words{"trevik"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
      argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    outcome.status = run_program(system, static_cast<int>(words.size()), argv.data(), flavour);
  }
  system.close_console();
  outcome.out = test::read_file(out_path);
  outcome.err = test::read_file(err_path);
  outcome.failed_call = system.failed_call();
  outcome.calls = system.calls();
  if (!report_path.empty() && std::filesystem::exists(report_path)) {
    outcome.report = test::read_file(report_path);
    std::filesystem::remove(report_path);
  }
  return outcome;
}

// The statuses a failure of each call may end a run with. 0 where the run
// has another way: a list that cannot be mapped or read whole is read in
// pieces, and a console write lost while the report goes to its file
// harms no report.
const std::map<std::string, std::set<int>>& statuses_of_failures() {
  static const std::map<std::string, std::set<int>> statuses{
      {"install_break_handler", {101}},
      {"is_terminal", {0}},      // no live progress: the report is the same
      {"start_thread", {0}},     // the work is done on the threads there are
      {"is_list_path", {0, 6}},  // the list then reads as an option
      {"same_file", {0}},
      {"open_for_writing", {7}},
      {"create_new_file", {0, 7}},  // 0: another name is tried
      {"file_status", {0}},         // taken for a new name: the report replaces it as well
      {"link_target", {0}},         // the name itself is replaced
      {"set_permissions", {7}},
      {"rename_file", {0, 7}},  // 0: asked again
      {"remove_file", {0}},
      {"open_readable", {2}},  // the list or an ignore file
      // The list's own calls. 0 where the run has another way: a list that
      // cannot be cut into stretches is loaded in one, a list without an
      // image or a size is read in pieces. Without positions the load
      // cannot tell where an entry stands (4), nor the report read a line
      // back (3).
      {"read_at", {0, 2, 3}},  // 2: an ignore file
      {"size", {0}},
      {"positionable", {0, 3, 4}},
      {"map", {0}},
      {"write", {0, 8}},
      {"write_characters", {0, 8}},
      {"flush", {0, 8}},
      {"close", {0, 8}},
      {"allocate_memory", {0, 1}},
  };
  return statuses;
}

// A list of over 1 MiB, so that the load pass reads in stretches
// and the search and the report use several threads: areas of 400 entries, a
// continuation line behind every seventh entry, and one name in twenty a
// near copy of an earlier one, its size close or far.
std::string large_list() {
  std::string list;
  std::vector<std::string> names;
  std::uint32_t state = 20270103;
  auto next = [&state] {
    state = state * 1664525U + 1013904223U;
    return state >> 8;
  };
  char line[128];
  for (int i = 0; list.size() < (std::size_t{1} << 20) + 4096; ++i) {
    if (i % 400 == 0) {
      std::snprintf(line, sizeof line, "\nArea : Collection %d\n----------------------------------------\n", i / 400);
      list += line;
    }
    std::string name;
    if (i % 20 == 19) {
      name = names[next() % names.size()];
      name[name.size() - 5] = static_cast<char>('0' + next() % 10);
    } else {
      for (std::uint32_t letters = 5 + next() % 4; letters > 0; --letters) {
        name += static_cast<char>('A' + next() % 26);
      }
      name += ".ZIP";
      names.push_back(name);
    }
    std::snprintf(line, sizeof line, "%-12s%9u  01-03-27  File number %d of the collection\n", name.c_str(),
                  10000 + next() % 90000, i);
    list += line;
    if (i % 7 == 3) {
      list += "                                with a second line of text\n";
    }
  }
  return list;
}

struct SweepCase {
  const char* name;
  std::vector<std::string> options;
  bool to_file;
  bool no_mapping;
  bool large = false;  ///< large_list(), not the example list
  /// The flavours run. A large list makes over a thousand calls, most of
  /// them the same few writes of the progress lines: one flavour each.
  std::vector<const Flavour*> flavours{&DOS_FLAVOUR, &OS2_FLAVOUR};
  /// The lines of an ignore file the run reads, or null for none.
  const char* ignore_lines = nullptr;
  /// The report file has a second name, so that it is written in place:
  /// a failure then cuts it short, as it always did.
  bool in_place = false;
};

void PrintTo(const SweepCase& c, std::ostream* out) {
  *out << c.name;
}

class SystemFaults : public ::testing::TestWithParam<SweepCase> {};

TEST_P(SystemFaults, EveryCallFailsInTurn) {
  const SweepCase& c = GetParam();
#if defined(_WIN32)
  if (c.in_place) {
    GTEST_SKIP() << "the hard links of Wine's files are not counted";
  }
#endif
  test::TempDir dir;
  const std::string list_bytes = c.large ? large_list() : test::read_file(test::data_path("../../examples/sysop.lst"));
  const std::string list = dir.write("files.lst", list_bytes);
  const std::string report = c.to_file ? (dir.path() / "dupes.txt").string() : "";
  std::vector<std::string> arguments = c.options;
  if (c.ignore_lines != nullptr) {
    arguments.push_back("--ignore=" + dir.write("ignore.txt", c.ignore_lines));
  }
  const std::string old_report = "the report of an earlier run\n";
  auto before_run = [&] {
    if (c.to_file) {
      test::write_file(report, old_report);  // replaced whole, or not at all
    }
    if (c.in_place) {
      std::filesystem::remove(dir.path() / "dupes-too.txt");
      std::filesystem::create_hard_link(report, dir.path() / "dupes-too.txt");
    }
  };
  // Nothing but the list, the console, the ignore file and the report.
  auto no_stray_file = [&] {
    for (const auto& file : std::filesystem::directory_iterator(dir.path())) {
      const std::string name = file.path().filename().string();
      EXPECT_TRUE(name == "files.lst" || name == "out.txt" || name == "err.txt" || name == "ignore.txt" ||
                  name == "dupes.txt" || (c.in_place && name == "dupes-too.txt"))
          << name;
    }
  };
  if (c.to_file) {
    arguments.push_back("-o" + report);
  }
  arguments.push_back(list);

  for (const Flavour* flavour : c.flavours) {
    SCOPED_TRACE(flavour->banner_name);
    test::FaultySystem sound(0, c.no_mapping);
    before_run();
    const Outcome expected = run_on(sound, arguments, *flavour, dir, report);
    ASSERT_EQ(expected.status, 0) << expected.err;
    const std::size_t report_start = expected.out.find("\nFiles with similar names");
    const std::size_t report_end = expected.out.find("freeing memory..");
    ASSERT_EQ(report_start == std::string::npos, c.to_file);
    ASSERT_NE(report_end, std::string::npos);
    ASSERT_GT(expected.calls, 0);
    ASSERT_EQ(sound.blocks_held(), 0);

    std::int64_t injected = 0;
    std::set<std::string> failed_kinds;
    for (std::int64_t k = 1; k <= expected.calls; ++k) {
      test::FaultySystem faulty(k, c.no_mapping);
      before_run();
      const Outcome got = run_on(faulty, arguments, *flavour, dir, report);
      SCOPED_TRACE("call " + std::to_string(k) + ", " + got.failed_call + ": status " + std::to_string(got.status));
      EXPECT_EQ(test::read_file(list), list_bytes);
      no_stray_file();
      if (c.to_file && !c.in_place && got.status != 0) {
        EXPECT_EQ(got.report, old_report) << "the old report lost";
      }
      EXPECT_EQ(faulty.blocks_held(), 0) << "memory kept";
      if (got.failed_call.empty()) {
        // The threads that share the search take its parts in any order,
        // and a table grows as far as the parts it had before: a run may
        // ask for memory fewer times than the run without the fault did.
        EXPECT_LT(got.calls, k);
        EXPECT_EQ(got.status, 0);
        EXPECT_EQ(got.report, expected.report);
        continue;
      }
      ++injected;
      failed_kinds.insert(got.failed_call);
      ASSERT_EQ(statuses_of_failures().count(got.failed_call), 1u) << "a call of no known kind";
      EXPECT_EQ(statuses_of_failures().at(got.failed_call).count(got.status), 1u) << "not a status of that failure";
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
        const std::string ignore_failed =
            "cannot read the ignore file \"" + (dir.path() / "ignore.txt").string() + "\".\n";
        if (got.failed_call != "write" && got.failed_call != "flush") {
          EXPECT_TRUE(got.err == message || (c.ignore_lines != nullptr && got.status == 2 && got.err == ignore_failed))
              << got.err;
        }
      }
    }
    // Nearly every call of the run without the fault was made to fail.
    EXPECT_GT(injected, expected.calls * 9 / 10);
    if (c.large) {
      // The load, the search and the report each start threads.
      EXPECT_EQ(failed_kinds.count("start_thread"), 1u);
    }
    if (c.in_place) {
      EXPECT_EQ(failed_kinds.count("open_for_writing"), 1u);
    }
    RecordProperty(flavour == &DOS_FLAVOUR ? "faults_dos" : "faults_os2", std::to_string(injected));
  }
}

// The list is opened once for the whole run: by the load on several
// threads, a list of over 1 MiB cut into stretches, and by the report.
TEST(ListFile, OpenedOnceForTheLoadInStretchesAndTheReport) {
  test::TempDir dir;
  const std::string list = dir.write("files.lst", large_list());
  for (const bool no_mapping : {false, true}) {
    SCOPED_TRACE(no_mapping ? "read" : "mapped");
    test::FaultySystem system(0, no_mapping);
    const Outcome got = run_on(system, {"-o" + (dir.path() / "dupes.txt").string(), list}, DOS_FLAVOUR, dir,
                               (dir.path() / "dupes.txt").string());
    ASSERT_EQ(got.status, 0) << got.err;
    EXPECT_NE(got.report.find("Files with similar names"), std::string::npos);
    EXPECT_EQ(system.files_opened(), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SystemFaults,
    ::testing::Values(SweepCase{"Screen", {}, false, false}, SweepCase{"File", {}, true, false},
                      SweepCase{"SizeFilterToFile", {"-SAdult", "-f13,0,40"}, true, false},
                      SweepCase{"ReadNotMappedToScreen", {"-f13,0,40"}, false, true},
                      SweepCase{"ReadNotMappedToFile", {}, true, true},
                      SweepCase{"LargeWithSizeFilterToFile", {"-f13,0,40"}, true, false, true, {&DOS_FLAVOUR}},
                      SweepCase{"LargeReadNotMappedToFile", {}, true, true, true, {&OS2_FLAVOUR}},
                      SweepCase{"JsonToFile", {"-f13,0,0", "--format=json"}, true, false, false},
                      SweepCase{"CsvNotMappedToFile", {"--format=csv"}, true, true, false, {&OS2_FLAVOUR}},
                      SweepCase{"LargeNamesToFile", {"--format=names"}, true, false, true, {&DOS_FLAVOUR}},
                      SweepCase{"IgnoreToFile",
                                {},
                                true,
                                false,
                                false,
                                {&DOS_FLAVOUR, &OS2_FLAVOUR},
                                "# pairs looked at\nDOOM11.ZIP DOOM12.ZIP\nqedit21.zip QEDIT25.ZIP\n"},
                      SweepCase{"InPlaceToFile", {}, true, false, false, {&DOS_FLAVOUR}, nullptr, true}),
    [](const ::testing::TestParamInfo<SweepCase>& info) { return std::string(info.param.name); });

}  // namespace
