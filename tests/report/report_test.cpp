// The report writer on hand-built groups: its layout, the statistics, the
// text-stream rules of the line read back, and the recovery behaviour of
// both variants.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "base/output.h"
#include "options/flavour.h"
#include "options/settings.h"
#include "platform/platform.h"
#include "reader/area_table.h"
#include "reader/entry_list.h"
#include "report/report.h"
#include "report/report_texts.h"
#include "support/console_capture.h"
#include "support/records.h"
#include "support/test_support.h"

using namespace trevik;
using trevik::test::ConsoleCapture;
using trevik::test::read_console_text;
using trevik::test::read_file;
using trevik::test::RunRecords;
using trevik::test::statistics;
using trevik::test::TempDir;

namespace {

// Five lines of 14 characters each: line n begins at offset 14 * n.
const std::string FIVE_LINES =
    "ALPHA1.ZIP  a\n"
    "ALPHA2.ZIP  b\n"
    "ALPHA3.ZIP  c\n"
    "BRAVO1.ZIP  d\n"
    "BRAVO2.ZIP  e\n";
constexpr long long LINE_A = 0;
constexpr long long LINE_B = 14;
constexpr long long LINE_C = 28;
constexpr long long LINE_D = 42;
constexpr long long LINE_E = 56;

const std::string GROUPS_HEADER = "\nFiles with similar names:\n\n";
const std::string AREAS_HEADER = "\n\nAreas with possible dupes:\n\n";

// The real system, but for the cores it reports and the threads it gives:
// at most `threads` (negative: any number), each start counted.
class ThreadsSystem final : public platform::SystemWrapper {
 public:
  ThreadsSystem() : SystemWrapper(platform::real_system()) {}
  /// `cores` 0: the real system's.
  void set(unsigned cores, int threads) {
    cores_ = cores;
    threads_left_ = threads;
    started_ = 0;
  }
  int started() const { return started_; }
  unsigned core_count() override { return cores_ != 0 ? cores_ : target().core_count(); }
  std::unique_ptr<platform::Thread> start_thread(std::function<void()> work) override {
    if (threads_left_ == 0) {
      return nullptr;
    }
    --threads_left_;
    ++started_;
    return target().start_thread(std::move(work));
  }

 private:
  // Threads are started by the report's own thread only.
  unsigned cores_ = 0;
  int threads_left_ = -1;
  int started_ = 0;
};

// The list mapped where the system can (else read whole into memory), and
// read whole into memory; in memory with the groups formatted on two
// threads a piece of one or two entries at a time, and on eight threads a
// piece of one entry at a time; and read back in pieces.
const ReportTuning WHOLE{};
const ReportTuning READ_WHOLE{WHOLE.floor, WHOLE.per_entry, WHOLE.many_threads, WHOLE.piece_entries, false};
const ReportTuning SINGLES{WHOLE.floor, WHOLE.per_entry, 2, 1};
const ReportTuning PAIRS{WHOLE.floor, WHOLE.per_entry, 2, 2};
const ReportTuning PIECES{0, 0, 0, WHOLE.piece_entries, false};

struct Way {
  const char* name;
  ReportTuning tuning;
  unsigned cores = 0;  // 0: the real system's
};
const Way EVERY_WAY[] = {
    {"list mapped", WHOLE},
    {"list read whole", READ_WHOLE},
    {"two threads, pieces of 1", SINGLES, 2},
    {"two threads, pieces of 2", PAIRS, 2},
    {"eight threads, pieces of 1", SINGLES, 8},
    {"list read in pieces", PIECES},
};

// The report takes the entries from the order it is given, or walks the
// links of results when the order is empty: both must report the same.
struct GivenOrder {
  const char* name;
  EntryOrder order;
};

std::vector<GivenOrder> orders_for(const EntryList& results) {
  return {{"no order: the links walked", EntryOrder(platform::real_system())},
          {"order given", test::order_of(results)}};
}

class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    list_file_ = dir_.write("files.lst", FIVE_LINES);
    records_.settings.list_file = list_file_;
  }

  FileEntry* add_entry(const std::string& key, int area, long long offset) {
    return test::add_entry(records_.pool, records_.results, key, area, 0, offset);
  }

  void add_leader(const std::string& key, int area, long long offset, int members) {
    add_entry(key, area, offset)->group_count = members;
  }

  void name_areas(const std::vector<std::string>& names) {
    records_.areas.area_count = static_cast<std::int32_t>(names.size());
    for (std::size_t slot = 1; slot <= names.size(); ++slot) {
      records_.areas.slots[slot].name = names[slot - 1];
      records_.areas.slots[slot].dupes = 0;
    }
  }

  // What the report reads: the records, the counts and the text mode set
  // by the test, and the list that the settings name, opened as the load
  // would have opened it, unless it is open already.
  ReportInput input(std::span<FileEntry* const> order, const Way& way) const {
    return input(order, way.tuning, way.cores);
  }

  // With `cores` as the system reports them (0: the real system's) and up
  // to `threads` threads given (negative: any number).
  ReportInput input(std::span<FileEntry* const> order, const ReportTuning& tuning = WHOLE, unsigned cores = 0,
                    int threads = -1) const {
    system_.set(cores, threads);
    if (list_ == nullptr || list_name_ != records_.settings.list_file) {
      list_ = platform::real_system().open_readable(records_.settings.list_file);
      list_name_ = records_.settings.list_file;
    }
    if (list_ == nullptr) {
      ADD_FAILURE() << "cannot open " << records_.settings.list_file;
      std::abort();
    }
    return ReportInput{records_.results, order,  records_.areas, records_.settings, counts_, text_mode_,
                       system_,          *list_, tuning};
  }

  // Runs both variants on the results, with and without their order, with
  // the list read whole and in pieces, and checks that each writes
  // `expected`: the screen one on the console's output, the file one into
  // its file with nothing on the console.
  void expect_report(const std::string& list_file, const std::string& expected) {
    TempDir out_dir;
    const std::string output = (out_dir.path() / "report.txt").string();
    records_.settings.list_file = list_file;
    records_.settings.output_file = output;
    for (const GivenOrder& given : orders_for(records_.results)) {
      SCOPED_TRACE(given.name);
      for (const Way& way : EVERY_WAY) {
        SCOPED_TRACE(way.name);
        {
          ConsoleCapture console;
          EXPECT_EQ(print_report(input(given.order, way), console).error, ErrorCode::none);
          EXPECT_EQ(console.out(), expected);
          EXPECT_EQ(console.err(), "");
        }
        {
          std::filesystem::remove(output);  // what an earlier run wrote must not pass for this one's
          ConsoleCapture console;
          EXPECT_EQ(write_report_file(input(given.order, way), console).error, ErrorCode::none);
          EXPECT_EQ(console.out(), "");
          EXPECT_EQ(console.err(), "");
          EXPECT_EQ(read_console_text(output), expected);
        }
      }
    }
  }

  TempDir dir_;
  std::string list_file_;
  mutable std::unique_ptr<platform::ReadableFile> list_;
  mutable std::string list_name_;  // the name list_ was opened under
  mutable ThreadsSystem system_;
  RunRecords records_;
  ReportCounts counts_;
  TextMode text_mode_ = TextMode::os2;
};

// Every group opens with a heading, and within a group a heading marks each
// change of area; a leader's line is followed by an empty line.
TEST_F(ReportTest, HeadingsFollowAreasWithinGroupsAndRestartWithEachGroup) {
  name_areas({"One", "Two", "Three"});
  add_entry("ALPHA2", 2, LINE_B);
  add_entry("ALPHA3", 2, LINE_C);
  add_entry("BRAVO1", 0, LINE_D);
  add_leader("ALPHA1", 2, LINE_A, 3);
  add_entry("BRAVO2", 2, LINE_E);
  add_leader("BRAVO1", 2, LINE_D, 1);
  records_.areas.slots[0].dupes = 1;
  records_.areas.slots[2].dupes = 3;
  counts_ = {6, 2, 4};

  expect_report(list_file_, GROUPS_HEADER +
                                "Area: Two\n"
                                "  ALPHA2.ZIP  b\n"
                                "  ALPHA3.ZIP  c\n"
                                "Area: **none**\n"
                                "  BRAVO1.ZIP  d\n"
                                "Area: Two\n"
                                "  ALPHA1.ZIP  a\n"
                                "\n"
                                "Area: Two\n"
                                "  BRAVO2.ZIP  e\n"
                                "  BRAVO1.ZIP  d\n"
                                "\n" +
                                AREAS_HEADER +
                                "**none**: 0001\n"
                                "Two: 0003\n" +
                                statistics(6, 2, 3, "disabled", "disabled", 4));
}

// Only slots with dupes are listed, each count with at least four digits.
TEST_F(ReportTest, AreaCountsSkipEmptySlotsAndPadToFourDigits) {
  name_areas({"Single", "Empty", "Full", "Wide", "Wider", "Last"});
  const int dupes[] = {0, 7, 0, 9999, 10000, 123456, 42};
  for (int slot = 0; slot <= 6; ++slot) {
    records_.areas.slots[static_cast<std::size_t>(slot)].dupes = dupes[slot];
  }
  add_entry("ALPHA2", 6, LINE_B);
  add_leader("ALPHA1", 6, LINE_A, 1);
  counts_ = {2, 0, 1};

  expect_report(list_file_, GROUPS_HEADER +
                                "Area: Last\n"
                                "  ALPHA2.ZIP  b\n"
                                "  ALPHA1.ZIP  a\n"
                                "\n" +
                                AREAS_HEADER +
                                "Single: 0007\n"
                                "Full: 9999\n"
                                "Wide: 10000\n"
                                "Wider: 123456\n"
                                "Last: 0042\n" +
                                statistics(2, 0, 6, "disabled", "disabled", 1));
}

struct StatisticsCase {
  const char* name;
  std::int32_t max_size_difference;
  std::int32_t min_size;
  const char* max_line;
  const char* min_line;
};

void PrintTo(const StatisticsCase& c, std::ostream* out) {
  *out << c.name;
}

class ReportStatistics : public ReportTest, public ::testing::WithParamInterface<StatisticsCase> {};

TEST_P(ReportStatistics, SizeSettingsLines) {
  const StatisticsCase& c = GetParam();
  records_.settings.max_size_difference = c.max_size_difference;
  records_.settings.min_size = c.min_size;
  add_entry("ALPHA2", 0, LINE_B);
  add_leader("ALPHA1", 0, LINE_A, 1);
  records_.areas.slots[0].dupes = 1;
  counts_ = {123456, 78, 1};

  expect_report(list_file_, GROUPS_HEADER +
                                "Area: **none**\n"
                                "  ALPHA2.ZIP  b\n"
                                "  ALPHA1.ZIP  a\n"
                                "\n" +
                                AREAS_HEADER + "**none**: 0001\n" +
                                statistics(123456, 78, 0, c.max_line, c.min_line, 1));
}

INSTANTIATE_TEST_SUITE_P(Settings, ReportStatistics,
                         ::testing::Values(StatisticsCase{"BothDisabled", 0, 0, "disabled", "disabled"},
                                           StatisticsCase{"BothSet", 25, 100, "25 %", "100"},
                                           StatisticsCase{"OnlyMaximum", 100, 0, "100 %", "disabled"},
                                           StatisticsCase{"OnlyMinimum", 0, 2147483647, "disabled", "2147483647"},
                                           StatisticsCase{"NegativeValues", -5, -3, "-5 %", "-3"}),
                         [](const ::testing::TestParamInfo<StatisticsCase>& info) {
                           return std::string(info.param.name);
                         });

// The line read back follows the text-stream rules of the running build,
// and every entry's line ends with one line end, whether the list's line
// brought one or not.
struct StreamCase {
  const char* name;
  const Flavour* flavour;
  std::string entry_line;  // the entry's line as it stands in the list, last in it
  std::string reported;    // its text in the report, without the line end
};

void PrintTo(const StreamCase& c, std::ostream* out) {
  *out << c.name;
}

class ReportLineRead : public ReportTest, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(ReportLineRead, MemberLine) {
  const StreamCase& c = GetParam();
  text_mode_ = c.flavour->text_mode;
  const std::string leader_line = "ALPHA1.ZIP  leader\r\n";
  const std::string list = dir_.write("stream.lst", leader_line + c.entry_line);
  add_entry("ALPHA2", 0, static_cast<long long>(leader_line.size()));
  add_leader("ALPHA1", 0, 0, 1);
  records_.areas.slots[0].dupes = 1;
  counts_ = {2, 0, 1};

  expect_report(list, GROUPS_HEADER + "Area: **none**\n  " + c.reported + "\n  ALPHA1.ZIP  leader\n\n" + AREAS_HEADER +
                          "**none**: 0001\n" + statistics(2, 0, 0, "disabled", "disabled", 1));
}

// A leader's line is followed by the empty line that ends its group.
TEST_P(ReportLineRead, LeaderLine) {
  const StreamCase& c = GetParam();
  text_mode_ = c.flavour->text_mode;
  const std::string member_line = "ALPHA1.ZIP  member\r\n";
  const std::string list = dir_.write("stream.lst", member_line + c.entry_line);
  add_entry("ALPHA1", 0, 0);
  add_leader("ALPHA2", 0, static_cast<long long>(member_line.size()), 1);
  records_.areas.slots[0].dupes = 1;
  counts_ = {2, 0, 1};

  expect_report(list, GROUPS_HEADER + "Area: **none**\n  ALPHA1.ZIP  member\n  " + c.reported + "\n\n" + AREAS_HEADER +
                          "**none**: 0001\n" + statistics(2, 0, 0, "disabled", "disabled", 1));
}

INSTANTIATE_TEST_SUITE_P(
    Builds, ReportLineRead,
    ::testing::Values(StreamCase{"CrLfBecomesLfOs2", &OS2_FLAVOUR, "ALPHA2.ZIP  m\r\n", "ALPHA2.ZIP  m"},
                      StreamCase{"CrLfBecomesLfDos", &DOS_FLAVOUR, "ALPHA2.ZIP  m\r\n", "ALPHA2.ZIP  m"},
                      StreamCase{"LoneCrKeptOs2", &OS2_FLAVOUR, "ALPHA2.ZIP  a\rb\n", "ALPHA2.ZIP  a\rb"},
                      StreamCase{"LoneCrDroppedDos", &DOS_FLAVOUR, "ALPHA2.ZIP  a\rb\n", "ALPHA2.ZIP  ab"},
                      StreamCase{"CtrlZInLineOs2", &OS2_FLAVOUR,
                                 "ALPHA2.ZIP  a\x1a"
                                 "b\n",
                                 "ALPHA2.ZIP  a\x1a"
                                 "b"},
                      // The DOS stream ends the read at Ctrl-Z.
                      StreamCase{"CtrlZEndsReadDos", &DOS_FLAVOUR,
                                 "ALPHA2.ZIP  a\x1a"
                                 "b\n",
                                 "ALPHA2.ZIP  a"},
                      StreamCase{"LastLineWithoutLineEnd", &OS2_FLAVOUR, "ALPHA2.ZIP  m", "ALPHA2.ZIP  m"},
                      StreamCase{"LastLineWithoutLineEndDos", &DOS_FLAVOUR, "ALPHA2.ZIP  m", "ALPHA2.ZIP  m"},
                      // A NUL ends the line's text.
                      StreamCase{"NulCutsTheLine", &OS2_FLAVOUR, std::string("ALPHA2.ZIP  a\0b\n", 16),
                                 "ALPHA2.ZIP  a"},
                      // Only the first 249 characters come back.
                      StreamCase{"LongLineCut", &OS2_FLAVOUR,
                                 "ALPHA2.ZIP  " + std::string(237, 'y') + " and what lies behind column 249\n",
                                 "ALPHA2.ZIP  " + std::string(237, 'y')},
                      StreamCase{"LineOf249", &DOS_FLAVOUR, "ALPHA2.ZIP  " + std::string(237, 'y') + "\r\n",
                                 "ALPHA2.ZIP  " + std::string(237, 'y')}),
    [](const ::testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

// An entry whose line lies at or beyond the end of the list file stops the
// report: on the screen what was written up to it, its heading included,
// stays; a report file is not put in place, and the old one stays.
class ReportReadFailure : public ReportTest, public ::testing::WithParamInterface<long long> {};

TEST_P(ReportReadFailure, StopsAtTheEntryThatCannotBeRead) {
  name_areas({"One", "Two"});
  add_entry("ALPHA2", 1, LINE_B);
  add_entry("ALPHA3", 2, GetParam());
  add_leader("ALPHA1", 1, LINE_A, 2);
  records_.areas.slots[1].dupes = 1;
  records_.areas.slots[2].dupes = 1;
  counts_ = {3, 0, 2};
  const std::string written = GROUPS_HEADER + "Area: One\n  ALPHA2.ZIP  b\nArea: Two\n";

  const std::string output = (dir_.path() / "report.txt").string();
  records_.settings.output_file = output;

  for (const GivenOrder& given : orders_for(records_.results)) {
    SCOPED_TRACE(given.name);
    for (const Way& way : EVERY_WAY) {
      SCOPED_TRACE(way.name);
      {
        ConsoleCapture console;
        EXPECT_EQ(print_report(input(given.order, way), console).error, ErrorCode::read);
        EXPECT_EQ(console.out(), written + "\nERROR: ");
        EXPECT_EQ(console.err(), "read operation failed!\n");
      }
      {
        test::write_file(output, "the old report\n");
        ConsoleCapture console;
        EXPECT_EQ(write_report_file(input(given.order, way), console).error, ErrorCode::read);
        EXPECT_EQ(console.out(), "\nERROR: ");
        EXPECT_EQ(console.err(), "read operation failed!\n");
        EXPECT_EQ(read_file(output), "the old report\n");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 2) << "a new file left";
      }
    }
  }
}

// A list changed in place while the program ran: a line that no longer
// gives its entry's key, or its size where sizes are read, fails the report
// as a line that cannot be read does. A size the line cannot show (its
// column beyond the line, or blanks up to its end) is not asked about.
TEST_F(ReportTest, ALineThatNoLongerGivesItsEntryFailsTheReport) {
  struct Case {
    const char* name;
    const char* member_key;
    int member_size;
    std::int32_t size_column;
    bool fails;
  };
  const Case cases[] = {
      {"the key it had", "ALPHA2", 0, 0, false},   {"another key", "ALPHA9", 0, 0, true},
      {"the size it had", "ALPHA2", 0, 12, false},  // "b": no number, 0
      {"another size", "ALPHA2", 7, 12, true},     {"a column beyond the line", "ALPHA2", 7, 40, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear_entry_list(records_.pool, records_.results);
    test::add_entry(records_.pool, records_.results, c.member_key, 0, c.member_size, LINE_B);
    add_leader("ALPHA1", 0, LINE_A, 1);
    records_.areas.slots[0].dupes = 1;
    records_.settings.size_column = c.size_column;
    counts_ = {2, 0, 1};
    for (const Way& way : EVERY_WAY) {
      SCOPED_TRACE(way.name);
      ConsoleCapture console;
      EXPECT_EQ(print_report(input({}, way), console).error, c.fails ? ErrorCode::read : ErrorCode::none);
      const std::string start = GROUPS_HEADER + "Area: **none**\n";
      EXPECT_EQ(console.out(), c.fails ? start + "\nERROR: "
                                       : start + "  ALPHA2.ZIP  b\n  ALPHA1.ZIP  a\n\n" + AREAS_HEADER +
                                             "**none**: 0001\n" + statistics(2, 0, 0, "disabled", "disabled", 1));
      EXPECT_EQ(console.err(), c.fails ? "read operation failed!\n" : "");
    }
  }
}

// Many groups over several areas: every way of formatting them, on one
// thread or on up to one a core (at most 8) in pieces of any size, writes
// the same report, also when an entry deep inside cannot be read back, and
// also when the system gives fewer threads or none.
TEST_F(ReportTest, PiecesOnManyThreadsWriteWhatOneThreadWrites) {
  std::string list;
  std::vector<long long> offsets;
  for (int i = 0; i < 400; ++i) {
    offsets.push_back(static_cast<long long>(list.size()));
    list += "F" + std::to_string(1000 + i) + ".ZIP  line " + std::to_string(i) + "\n";
  }
  records_.settings.list_file = dir_.write("many.lst", list);
  records_.settings.output_file = (dir_.path() / "report.txt").string();
  name_areas({"One", "Two", "Three"});
  auto build = [&](bool with_unreadable_entry) {
    clear_entry_list(records_.pool, records_.results);
    // One entry points behind the end of the list.
    auto offset_of = [&](int line) {
      return with_unreadable_entry && line == 233 ? static_cast<long long>(list.size()) + 10
                                                  : offsets[static_cast<std::size_t>(line)];
    };
    int line = 0;
    for (int group = 0; line + 5 < 400; ++group) {
      const int members = 1 + group % 4;
      const int leader_line = line++;
      for (int m = 0; m < members; ++m, ++line) {
        add_entry("F" + std::to_string(1000 + line), (line / 3) % 4, offset_of(line));
      }
      add_leader("F" + std::to_string(1000 + leader_line), leader_line % 4, offset_of(leader_line), members);
    }
  };
  struct Threads {
    unsigned cores;
    int given;  // threads the system starts; negative: any number
  };
  const Threads threads_cases[] = {{2, -1}, {8, -1}, {16, -1}, {8, 3}, {8, 0}};
  const std::string& output = records_.settings.output_file;
  for (const bool unreadable : {false, true}) {
    SCOPED_TRACE(unreadable ? "an unreadable entry" : "all entries readable");
    build(unreadable);
    const ErrorCode expected_error = unreadable ? ErrorCode::read : ErrorCode::none;
    std::string expected;
    {
      // The lines read back from the file, one thread, the links walked.
      ConsoleCapture console;
      ASSERT_EQ(print_report(input({}, PIECES), console).error, expected_error);
      expected = console.out();
    }
    ASSERT_GT(expected.size(), 5000u);
    const auto entries = static_cast<std::size_t>(records_.results.count);
    for (const GivenOrder& given : orders_for(records_.results)) {
      SCOPED_TRACE(given.name);
      for (const Threads threads : threads_cases) {
        SCOPED_TRACE(std::to_string(threads.cores) + " cores, threads given " + std::to_string(threads.given));
        for (const std::size_t piece :
             {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{64}, std::size_t{4096}}) {
          SCOPED_TRACE("pieces of " + std::to_string(piece));
          const ReportTuning tuning{WHOLE.floor, WHOLE.per_entry, 2, piece};
          {
            ConsoleCapture console;
            EXPECT_EQ(print_report(input(given.order, tuning, threads.cores, threads.given), console).error,
                      expected_error);
            EXPECT_EQ(console.out(), expected);
            // This thread and a helper for each core beyond it, at most 8
            // threads, none with no piece to take, as many as were given.
            const std::size_t pieces = (entries + piece - 1) / piece;
            int helpers = static_cast<int>(std::min<std::size_t>({threads.cores, 8, pieces})) - 1;
            if (threads.given >= 0) {
              helpers = std::min(helpers, threads.given);
            }
            EXPECT_EQ(system_.started(), helpers);
          }
          // Into the file: the same, or, when the report fails, no file.
          std::filesystem::remove(output);
          ConsoleCapture console;
          EXPECT_EQ(write_report_file(input(given.order, tuning, threads.cores, threads.given), console).error,
                    expected_error);
          if (unreadable) {
            EXPECT_FALSE(std::filesystem::exists(output));
          } else {
            EXPECT_EQ(read_console_text(output), expected);
          }
        }
      }
    }
  }
}

// Thousands of entries, enough to be taken from their order in shares on
// several threads: each in its place, whichever thread took it.
TEST_F(ReportTest, ManyEntriesEachInItsPlace) {
  constexpr int GROUPS = 5000;
  std::string list;
  std::string groups;
  for (int group = 0; group < GROUPS; ++group) {
    const std::string member = "M" + std::to_string(10000 + group) + ".ZIP  member\n";
    const std::string leader = "L" + std::to_string(10000 + group) + ".ZIP  leader\n";
    add_entry("M" + std::to_string(10000 + group), 0, static_cast<long long>(list.size()));
    add_leader("L" + std::to_string(10000 + group), 0, static_cast<long long>(list.size() + member.size()), 1);
    list += member + leader;
    groups += "Area: **none**\n  " + member + "  " + leader + "\n";
  }
  records_.areas.slots[0].dupes = GROUPS;
  counts_ = {2 * GROUPS, 0, GROUPS};
  expect_report(dir_.write("many.lst", list), GROUPS_HEADER + groups + AREAS_HEADER + "**none**: 5000\n" +
                                                  statistics(2 * GROUPS, 0, 0, "disabled", "disabled", GROUPS));
}

// With two threads the first half stops the report: nothing of the second
// half is written.
TEST_F(ReportTest, ReadFailureInTheFirstOfTwoHalves) {
  name_areas({"One", "Two"});
  add_entry("ALPHA2", 1, static_cast<long long>(FIVE_LINES.size()));
  add_entry("ALPHA3", 2, LINE_C);
  add_leader("ALPHA1", 1, LINE_A, 2);
  records_.areas.slots[1].dupes = 1;
  records_.areas.slots[2].dupes = 1;
  counts_ = {3, 0, 2};
  ConsoleCapture console;
  EXPECT_EQ(print_report(input({}, SINGLES, 2), console).error, ErrorCode::read);
  EXPECT_EQ(console.out(), GROUPS_HEADER + "Area: One\n" + "\nERROR: ");
  EXPECT_EQ(console.err(), "read operation failed!\n");
}

INSTANTIATE_TEST_SUITE_P(Offsets, ReportReadFailure,
                         ::testing::Values(static_cast<long long>(FIVE_LINES.size()),
                                           static_cast<long long>(FIVE_LINES.size()) + 1000));

// The report reads the list as it was opened for the load: a list removed,
// or renamed over by another, since then still gives its lines.
TEST_F(ReportTest, ListRemovedOrReplacedSinceItWasOpened) {
  add_entry("ALPHA2", 0, LINE_B);
  add_leader("ALPHA1", 0, LINE_A, 1);
  records_.areas.slots[0].dupes = 1;
  counts_ = {2, 0, 1};
  const std::string expected = GROUPS_HEADER +
                               "Area: **none**\n"
                               "  ALPHA2.ZIP  b\n"
                               "  ALPHA1.ZIP  a\n"
                               "\n" +
                               AREAS_HEADER + "**none**: 0001\n" + statistics(2, 0, 0, "disabled", "disabled", 1);
  const std::string other = dir_.write("other.lst", "BRAVO1.ZIP  d\nBRAVO2.ZIP  e\n");
  const std::string output = (dir_.path() / "report.txt").string();
  struct Change {
    const char* name;
    bool replace;
  };
  for (const Change change : {Change{"removed", false}, Change{"renamed over", true}}) {
    SCOPED_TRACE(change.name);
#if defined(_WIN32)
    if (change.replace) {
      continue;  // Windows refuses to replace a file that is open, shared for deletion or not
    }
#endif
    for (const Way& way : EVERY_WAY) {
      SCOPED_TRACE(way.name);
      list_.reset();
      test::write_file(list_file_, FIVE_LINES);
      records_.settings.output_file = output;
      const ReportInput report = input({}, way);  // opened, as by the load
      if (change.replace) {
        const std::string copy = dir_.write("copy.lst", read_file(other));
        ASSERT_TRUE(platform::real_system().rename_file(copy, list_file_));
      } else {
        std::filesystem::remove(list_file_);
      }
      {
        ConsoleCapture console;
        EXPECT_EQ(print_report(report, console).error, ErrorCode::none);
        EXPECT_EQ(console.out(), expected);
        EXPECT_EQ(console.err(), "");
      }
      test::write_file(output, "the old report\n");
      ConsoleCapture console;
      EXPECT_EQ(write_report_file(report, console).error, ErrorCode::none);
      EXPECT_EQ(console.err(), "");
      EXPECT_EQ(read_console_text(output), expected);
    }
  }
  // The output file is made first, so its failure is the one reported
  // even when the list is gone as well.
  {
    records_.settings.output_file = (dir_.path() / "no" / "report.txt").string();
    ConsoleCapture console;
    EXPECT_EQ(write_report_file(input({}), console).error, ErrorCode::create_output);
    EXPECT_EQ(console.out(), "\nERROR: ");
    EXPECT_EQ(console.err(), "unable to create output file.\n");
  }
}

TEST_F(ReportTest, OutputFileThatIsTheListIsRefused) {
  add_entry("ALPHA2", 0, LINE_B);
  add_leader("ALPHA1", 0, LINE_A, 1);
  records_.areas.slots[0].dupes = 1;
  counts_ = {2, 0, 1};
  std::filesystem::create_directory(dir_.path() / "sub");
  std::vector<std::string> spellings{list_file_, (dir_.path() / "sub" / ".." / "files.lst").string()};
  if (trevik::test::make_symlink(list_file_, dir_.path() / "link.lst")) {
    spellings.push_back((dir_.path() / "link.lst").string());
  }
  for (const std::string& output : spellings) {
    SCOPED_TRACE(output);
    records_.settings.output_file = output;
    ConsoleCapture console;
    EXPECT_EQ(write_report_file(input({}), console).error, ErrorCode::create_output);
    EXPECT_EQ(console.out(), "\nERROR: ");
    EXPECT_EQ(console.err(), "unable to create output file.\n");
    EXPECT_EQ(read_file(list_file_), FIVE_LINES);
  }
}

TEST_F(ReportTest, FailedWritesOfTheOutputFile) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows has no device that is always full, like /dev/full";
#else
  add_entry("ALPHA2", 0, LINE_B);
  add_leader("ALPHA1", 0, LINE_A, 1);
  records_.areas.slots[0].dupes = 1;
  counts_ = {2, 0, 1};
  records_.settings.output_file = "/dev/full";
  ConsoleCapture console;
  EXPECT_EQ(write_report_file(input({}), console).error, ErrorCode::write);
  EXPECT_EQ(console.out(), "\nERROR: ");
  EXPECT_EQ(console.err(), "write operation failed.\n");
#endif
}

// Standard output that takes nothing, like a full disk behind a redirection.
class RefusingWriter final : public Writer {
 public:
  bool write(std::string_view text) override {
    tried_.append(text);
    return false;
  }
  bool flush() override { return false; }
  const std::string& tried() const { return tried_; }

 private:
  std::string tried_;
};

// The screen report tests no single write; the failed flush at its end
// tells that the report was lost.
TEST_F(ReportTest, ScreenReportLostOnStandardOutput) {
  add_entry("ALPHA2", 0, LINE_B);
  add_leader("ALPHA1", 0, LINE_A, 1);
  records_.areas.slots[0].dupes = 1;
  counts_ = {2, 0, 1};
  RefusingWriter out;
  StringWriter err;
  EXPECT_EQ(print_report(input({}), Console{out, err}).error, ErrorCode::write);
  EXPECT_EQ(out.tried(), GROUPS_HEADER + "Area: **none**\n  ALPHA2.ZIP  b\n  ALPHA1.ZIP  a\n\n" + AREAS_HEADER +
                             "**none**: 0001\n" + statistics(2, 0, 0, "disabled", "disabled", 1) + "\nERROR: ");
  EXPECT_EQ(err.text(), "write operation failed.\n");
}

}  // namespace
