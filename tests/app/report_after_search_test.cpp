// The report after a real load and search, when the list changes before the
// report reads its lines back. Here, above search and report, the two phases
// meet as the run chains them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/errors.h"
#include "options/flavour.h"
#include "reader/entry_list.h"
#include "reader/load_pass.h"
#include "report/report.h"
#include "search/find_duplicates.h"
#include "support/console_capture.h"
#include "support/records.h"
#include "support/test_support.h"

using namespace trevik;
using trevik::test::ConsoleCapture;
using trevik::test::read_console_text;

namespace {

const std::string GROUPS_HEADER = "\nFiles with similar names:\n\n";

// The report takes the entries from the order it is given, or walks the
// links of results when the order is empty: both must fail alike.
struct GivenOrder {
  const char* name;
  EntryOrder order;
};

std::vector<GivenOrder> orders_for(const EntryList& results) {
  return {{"no order: the links walked", EntryOrder(platform::real_system())},
          {"order given", test::order_of(results)}};
}

// Loads and searches a list whose first group spans two areas.
class ReportAfterSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    list_ = test::read_file(test::data_path("report/groups_across_areas.lst"));
    path_ = dir_.write("groups.lst", list_);
    records_.settings.list_file = path_;
    list_file_ = platform::real_system().open_readable(path_);
    ASSERT_NE(list_file_, nullptr);
    ConsoleCapture console;
    LoadResult loaded = load_file_list(records_.candidates, records_.pool, records_.areas, records_.settings,
                                       text_mode_, console, platform::real_system(), list_file_.get());
    ASSERT_TRUE(loaded.ok());
    const SearchContext context{records_.pool,     records_.areas,
                                loaded.file_count, records_.settings.max_size_difference,
                                console,           platform::real_system()};
    const SearchResult found = find_duplicates(records_.candidates, records_.results, context);
    ASSERT_TRUE(found.ok());
    ASSERT_EQ(found.dupe_count, 6);
    counts_ = {loaded.file_count, loaded.skipped_count, found.dupe_count};
    output_ = (dir_.path() / "report.txt").string();
    records_.settings.output_file = output_;
  }

  ReportInput input(std::span<FileEntry* const> order) const {
    return ReportInput{records_.results, order,      records_.areas,          records_.settings,
                       counts_,          text_mode_, platform::real_system(), *list_file_};
  }

  test::TempDir dir_;
  test::RunRecords records_;
  ReportCounts counts_;
  TextMode text_mode_ = TextMode::os2;
  std::string list_;
  std::string path_;
  std::unique_ptr<platform::ReadableFile> list_file_;  // opened once, for the load and the report
  std::string output_;
};

TEST_F(ReportAfterSearch, ListShortenedBehindTheFirstReportedLine) {
  // The first group reports TOOLZ.ZIP (before any area line), then
  // TOOLS.ARJ of the area Utilities. Cut the list right behind TOOLZ.ZIP.
  const std::size_t cut = list_.find("X_Y.ZIP");
  ASSERT_NE(cut, std::string::npos);
  ASSERT_EQ(truncate(path_.c_str(), static_cast<off_t>(cut)), 0);

  for (const GivenOrder& given : orders_for(records_.results)) {
    SCOPED_TRACE(given.name);
    {
      ConsoleCapture console;
      EXPECT_EQ(print_report(input(given.order), console).error, ErrorCode::read);
      EXPECT_EQ(console.out(), GROUPS_HEADER +
                                   "Area: **none**\n"
                                   "  TOOLZ.ZIP     1010  Tools, second copy\n"
                                   "Area: Utilities\n"
                                   "\nERROR: ");
      EXPECT_EQ(console.err(), "read operation failed!\n");
    }
    // A report file is put in place only when whole: the old one stays.
    test::write_file(output_, "the old report\n");
    ConsoleCapture console;
    EXPECT_EQ(write_report_file(input(given.order), console).error, ErrorCode::read);
    EXPECT_EQ(console.out(), "\nERROR: ");
    EXPECT_EQ(console.err(), "read operation failed!\n");
    EXPECT_EQ(test::read_file(output_), "the old report\n");
  }
}

// The report reads the list that the load read: removed, or renamed over by
// another list, since then, it still gives the report of the list as it was.
TEST_F(ReportAfterSearch, ListRemovedOrRenamedOver) {
  ConsoleCapture before;
  ASSERT_EQ(write_report_file(input({}), before).error, ErrorCode::none);
  const std::string whole = test::read_file(output_);
  ASSERT_NE(whole.find("TOOLS.ARJ"), std::string::npos);
  const std::string other = dir_.write("other.lst", "Area : Other\nOTHER1.ZIP  1  another list\n");
  for (const bool replace : {true, false}) {
    SCOPED_TRACE(replace ? "renamed over" : "removed");
#if defined(_WIN32)
    if (replace) {
      continue;  // Windows refuses to replace a file that is open, shared for deletion or not
    }
#endif
    if (replace) {
      std::filesystem::rename(other, path_);
    } else {
      std::filesystem::remove(path_);
    }
    for (const GivenOrder& given : orders_for(records_.results)) {
      SCOPED_TRACE(given.name);
      std::filesystem::remove(output_);
      ConsoleCapture console;
      EXPECT_EQ(write_report_file(input(given.order), console).error, ErrorCode::none);
      EXPECT_EQ(console.out(), "");
      EXPECT_EQ(console.err(), "");
      EXPECT_EQ(test::read_file(output_), whole);
    }
  }
}

}  // namespace
