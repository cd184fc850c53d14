// The report as a document for scripts: JSON, CSV and names on hand-built
// groups, by every way of reading the list back, and the replacing of the
// output file, which a failure at any call leaves as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/output.h"
#include "options/settings.h"
#include "reader/entry_list.h"
#include "report/report.h"
#include "support/console_capture.h"
#include "support/faulty_system.h"
#include "support/records.h"
#include "support/test_support.h"

using namespace trevik;
using trevik::test::ConsoleCapture;
using trevik::test::FaultySystem;
using trevik::test::read_file;
using trevik::test::RunRecords;
using trevik::test::TempDir;

namespace {

// Line 1 begins at 0, line 2 at 15, line 3 (an empty line) at 37, line 4 at
// 38, line 5 at 59.
const std::string LIST =
    "GAME10.ZIP 100\n"
    "GAME11.ZIP 1,2 \"x\" \xC9\xCD\n"
    "\n"
    "GAME12.ZIP\t120 \\back\n"
    "TOOLS1.ZIP 5\n";
constexpr long long LINE_1 = 0;
constexpr long long LINE_2 = 15;
constexpr long long LINE_4 = 38;
constexpr long long LINE_5 = 59;

// Ways of taking the list's lines: mapped (or read whole where the system
// maps nothing), read whole, on two and on eight threads a piece of one
// entry at a time, and read back from the file in pieces.
struct Way {
  const char* name;
  ReportTuning tuning;
  unsigned cores = 0;  // as the system reports them; 0: the real system's
};
const ReportTuning SINGLES{ReportTuning{}.floor, ReportTuning{}.per_entry, 2, 1};
const Way WAYS[] = {
    {"mapped", {}},
    {"read whole",
     {ReportTuning{}.floor, ReportTuning{}.per_entry, ReportTuning{}.many_threads, ReportTuning{}.piece_entries,
      false}},
    {"two threads", SINGLES, 2},
    {"eight threads", SINGLES, 8},
    {"read in pieces", {0, 0, 0, ReportTuning{}.piece_entries, false}},
};

// A path as a JSON string holds it: Windows paths have backslashes.
std::string json_path(const std::string& path) {
  std::string quoted;
  for (const char c : path) {
    if (c == '\\' || c == '"') {
      quoted += '\\';
    }
    quoted += c;
  }
  return quoted;
}

class DocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    records_.settings.list_file = dir_.write("files.lst", LIST);
    list_ = platform::real_system().open_readable(records_.settings.list_file);
    ASSERT_NE(list_, nullptr);
    records_.areas.area_count = 2;
    records_.areas.slots[1].name = "Games \xBA";  // a double bar in code page 437
    records_.areas.slots[2].name = "Tools, more";
  }

  // Two groups: GAME11 and GAME12 (in another area) led by GAME10, then
  // TOOLS1 led by an entry of GAME11's line, in the first area.
  void add_groups() {
    test::add_entry(records_.pool, records_.results, "GAME11", 1, 1, LINE_2);
    test::add_entry(records_.pool, records_.results, "GAME12", 2, 120, LINE_4);
    test::add_entry(records_.pool, records_.results, "GAME10", 1, 100, LINE_1)->group_count = 2;
    test::add_entry(records_.pool, records_.results, "TOOLS1", 2, 5, LINE_5);
    test::add_entry(records_.pool, records_.results, "GAME11", 1, 1, LINE_2)->group_count = 1;
    records_.areas.slots[1].dupes = 1;
    records_.areas.slots[2].dupes = 2;
    counts_ = {5, 1, 3};
  }

  ReportInput input(platform::System& system, const ReportTuning& tuning = {}) const {
    return ReportInput{records_.results, {},     records_.areas, records_.settings, counts_, TextMode::os2,
                       system,           *list_, tuning,         "Trevik2"};
  }

  // The document on a stream, by every way of reading the list.
  void expect_document(ReportFormat format, const std::string& expected) {
    records_.settings.format = format;
    for (const Way& way : WAYS) {
      SCOPED_TRACE(way.name);
      FaultySystem system;
      system.set_core_count(way.cores);
      ConsoleCapture console;
      StringWriter document;
      EXPECT_EQ(write_document(input(system, way.tuning), console, document).error, ErrorCode::none);
      EXPECT_EQ(document.text(), expected);
      EXPECT_EQ(console.out(), "");
      EXPECT_EQ(console.err(), "");
    }
  }

  TempDir dir_;
  std::unique_ptr<platform::ReadableFile> list_;  // as the load opened it
  RunRecords records_;
  ReportCounts counts_;
};

TEST_F(DocumentTest, JsonHoldsTheFiguresTheAreasAndEachEntryOnALine) {
  add_groups();
  records_.settings.size_column = 11;
  records_.settings.max_size_difference = 40;
  expect_document(
      ReportFormat::json,
      "{\n"
      "  \"program\": \"Trevik2\",\n"
      "  \"version\": \"1.03\",\n"
      "  \"list\": \"" +
          json_path(records_.settings.list_file) +
          "\",\n"
          "  \"charset\": \"cp437\",\n"
          "  \"files_checked\": 5,\n"
          "  \"files_skipped\": 1,\n"
          "  \"area_tags\": 2,\n"
          "  \"size_column\": 11,\n"
          "  \"min_size\": 0,\n"
          "  \"max_size_difference\": 40,\n"
          "  \"possible_dupes\": 3,\n"
          "  \"areas\": [\n"
          "    {\"area\": \"Games \xE2\x95\x91\", \"possible_dupes\": 1},\n"
          "    {\"area\": \"Tools, more\", \"possible_dupes\": 2}\n"
          "  ],\n"
          "  \"groups\": [\n"
          "    {\"group\": 1, \"entries\": [\n"
          "      {\"role\": \"member\", \"area\": \"Games \xE2\x95\x91\", \"name\": \"GAME11.ZIP\", \"size\": 1, "
          "\"line\": 2, \"offset\": 15, \"text\": \"GAME11.ZIP 1,2 \\\"x\\\" \xE2\x95\x94\xE2\x95\x90\"},\n"
          "      {\"role\": \"member\", \"area\": \"Tools, more\", \"name\": \"GAME12.ZIP\", \"size\": 120, "
          "\"line\": 4, \"offset\": 38, \"text\": \"GAME12.ZIP\\t120 \\\\back\"},\n"
          "      {\"role\": \"leader\", \"area\": \"Games \xE2\x95\x91\", \"name\": \"GAME10.ZIP\", \"size\": 100, "
          "\"line\": 1, \"offset\": 0, \"text\": \"GAME10.ZIP 100\"}\n"
          "    ]},\n"
          "    {\"group\": 2, \"entries\": [\n"
          "      {\"role\": \"member\", \"area\": \"Tools, more\", \"name\": \"TOOLS1.ZIP\", \"size\": 5, "
          "\"line\": 5, \"offset\": 59, \"text\": \"TOOLS1.ZIP 5\"},\n"
          "      {\"role\": \"leader\", \"area\": \"Games \xE2\x95\x91\", \"name\": \"GAME11.ZIP\", \"size\": 1, "
          "\"line\": 2, \"offset\": 15, \"text\": \"GAME11.ZIP 1,2 \\\"x\\\" \xE2\x95\x94\xE2\x95\x90\"}\n"
          "    ]}\n"
          "  ]\n"
          "}\n");
}

TEST_F(DocumentTest, CsvQuotesOnlyWhatMustBeQuotedAndLeavesSizesEmptyWhenNotRead) {
  add_groups();
  records_.settings.charset = Charset::latin1;
  expect_document(ReportFormat::csv,
                  "group,role,area,name,size,line,offset,text\r\n"
                  "1,member,Games \xC2\xBA,GAME11.ZIP,,2,15,\"GAME11.ZIP 1,2 \"\"x\"\" \xC3\x89\xC3\x8D\"\r\n"
                  "1,member,\"Tools, more\",GAME12.ZIP,,4,38,GAME12.ZIP\t120 \\back\r\n"
                  "1,leader,Games \xC2\xBA,GAME10.ZIP,,1,0,GAME10.ZIP 100\r\n"
                  "2,member,\"Tools, more\",TOOLS1.ZIP,,5,59,TOOLS1.ZIP 5\r\n"
                  "2,leader,Games \xC2\xBA,GAME11.ZIP,,2,15,\"GAME11.ZIP 1,2 \"\"x\"\" \xC3\x89\xC3\x8D\"\r\n");
}

TEST_F(DocumentTest, NamesAreALineAGroupInReportOrder) {
  add_groups();
  expect_document(ReportFormat::names,
                  "GAME11.ZIP GAME12.ZIP GAME10.ZIP\n"
                  "TOOLS1.ZIP GAME11.ZIP\n");
}

TEST_F(DocumentTest, WithoutGroupsEachFormatIsAnEmptyDocument) {
  counts_ = {5, 1, 0};
  records_.settings.format = ReportFormat::json;
  expect_document(ReportFormat::json,
                  "{\n"
                  "  \"program\": \"Trevik2\",\n"
                  "  \"version\": \"1.03\",\n"
                  "  \"list\": \"" +
                      json_path(records_.settings.list_file) +
                      "\",\n"
                      "  \"charset\": \"cp437\",\n"
                      "  \"files_checked\": 5,\n"
                      "  \"files_skipped\": 1,\n"
                      "  \"area_tags\": 2,\n"
                      "  \"size_column\": 0,\n"
                      "  \"min_size\": 0,\n"
                      "  \"max_size_difference\": 0,\n"
                      "  \"possible_dupes\": 0,\n"
                      "  \"areas\": [],\n"
                      "  \"groups\": []\n"
                      "}\n");
  expect_document(ReportFormat::csv, "group,role,area,name,size,line,offset,text\r\n");
  expect_document(ReportFormat::names, "");
}

// A list that lost lines since the load: the document fails as the text
// report does.
TEST_F(DocumentTest, ALineThatCannotBeReadFailsTheDocument) {
  add_groups();
  test::add_entry(records_.pool, records_.results, "GAME99", 1, 0, 1000);
  test::add_entry(records_.pool, records_.results, "GAME98", 1, 0, LINE_1)->group_count = 1;
  records_.settings.format = ReportFormat::csv;
  for (const Way& way : WAYS) {
    SCOPED_TRACE(way.name);
    FaultySystem system;
    system.set_core_count(way.cores);
    ConsoleCapture console;
    StringWriter document;
    EXPECT_EQ(write_document(input(system, way.tuning), console, document).error, ErrorCode::read);
    EXPECT_EQ(console.out(), "\nERROR: ");
    EXPECT_EQ(console.err(), "read operation failed!\n");
  }
}

TEST(TemporaryName, StandsBesideTheFileAndShowsWhatItIs) {
  EXPECT_EQ(temporary_name("dupes.json", "1a"), ".dupes.json.trevik-1a");
  EXPECT_EQ(temporary_name("out/dupes.json", "1a"), "out/.dupes.json.trevik-1a");
  EXPECT_EQ(temporary_name("/srv/bbs/r.csv", "ff"), "/srv/bbs/.r.csv.trevik-ff");
}

// Every call of the document's writing fails in turn: each run either
// replaces the old file with the whole document, or fails and leaves it as
// it was; never a new file is left beside it.
TEST_F(DocumentTest, AFailureAtAnyCallLeavesTheOldFileWhole) {
  add_groups();
  records_.settings.format = ReportFormat::names;
  TempDir out_dir;
  const std::string output = (out_dir.path() / "names.txt").string();
  records_.settings.output_file = output;
  const std::string expected = test::console_text("GAME11.ZIP GAME12.ZIP GAME10.ZIP\nTOOLS1.ZIP GAME11.ZIP\n");
  bool failed_once = false;
  for (std::int64_t fail_at = 1;; ++fail_at) {
    SCOPED_TRACE("call " + std::to_string(fail_at));
    test::write_file(output, "the old report\n");
    FaultySystem system(fail_at);
    ConsoleCapture console;
    StringWriter document;
    const ErrorCode error = write_document(input(system), console, document).error;
    EXPECT_EQ(document.text(), "");
    std::vector<std::string> files;
    for (const auto& file : std::filesystem::directory_iterator(out_dir.path())) {
      files.push_back(file.path().filename().string());
    }
    EXPECT_EQ(files, std::vector<std::string>{"names.txt"});
    if (system.failed_call().empty()) {
      EXPECT_EQ(error, ErrorCode::none);
      EXPECT_EQ(read_file(output), expected);
      break;
    }
    failed_once = true;
    if (error == ErrorCode::none) {
      // A call whose failure only costs time (a mapping, a buffer).
      EXPECT_EQ(read_file(output), expected) << system.failed_call();
    } else {
      EXPECT_EQ(read_file(output), "the old report\n") << system.failed_call();
      EXPECT_EQ(console.out(), "\nERROR: ");
    }
  }
  EXPECT_TRUE(failed_once);
}

}  // namespace
