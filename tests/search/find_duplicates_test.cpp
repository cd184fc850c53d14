#include "search/find_duplicates.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "base/output.h"
#include "options/settings.h"
#include "platform/platform.h"
#include "reader/area_table.h"
#include "reader/ignore_list.h"
#include "reader/load_pass.h"
#include "support/console_capture.h"
#include "support/records.h"

using namespace trevik;
using trevik::test::add_entry;
using trevik::test::ConsoleCapture;
using trevik::test::keys_of;

namespace {

using SearchFunction = SearchResult (*)(EntryList&, EntryList&, const SearchContext&);

struct Search {
  const char* name;
  SearchFunction run;
};

void PrintTo(const Search& search, std::ostream* out) {
  *out << search.name;
}

// The carriage return, 78 blanks and carriage return that end every search.
const std::string WIPE = "\r" + std::string(78, ' ') + "\r";

constexpr int ANY_LEADER = -1;  // a group_count that only has to be non-zero

struct Input {
  std::string key;
  int area;
  int size = 0;
};

struct GroupCase {
  const char* name;
  std::vector<Input> entries;
  int max_size_difference;
  std::vector<std::string> keys;  // of results, leaders marked '*'
  std::vector<int> areas;         // of results
  std::vector<int> group_counts;  // of results
  int dupe_count;
  std::vector<int> area_dupes;  // slots 0 to 5
  std::string out;
};

const std::vector<GroupCase>& group_cases() {
  static const std::vector<GroupCase> cases{
      {"LongerKeyFirstGroups",
       {{"EDITOR12", 3}, {"EDITOR", 3}},
       0,
       {"EDITOR", "EDITOR12*"},
       {3, 3},
       {0, 1},
       1,
       {0, 0, 0, 1, 0, 0},
       WIPE},
      // The pattern's own length sets the cut-off: 2 for EDITOR, and the
      // length difference 2 is not below it.
      {"ShorterKeyFirstStaysAlone",
       {{"EDITOR", 3}, {"EDITOR12", 4}},
       0,
       {},
       {},
       {},
       0,
       {0, 0, 0, 0, 0, 0},
       "050%  (GRAPHICS)\r" + WIPE},
      {"MemberIsNoPatternOfItsOwn",
       {{"GAME1", 1}, {"GAME2", 2}, {"GAMX2", 5}},
       0,
       {"GAME2", "GAME1*"},
       {2, 1},
       {0, 1},
       1,
       {0, 0, 1, 0, 0, 0},
       "066%  (MISC)\r" + WIPE},
      {"GroupsFollowInTheOrderOfTheirLeaders",
       {{"GAME1", 1}, {"GAME2", 1}, {"GAMX2", 2}, {"GAMX3", 2}},
       0,
       {"GAME2", "GAME1*", "GAMX3", "GAMX2*"},
       {1, 1, 2, 2},
       {0, 1, 0, 1},
       2,
       {0, 1, 1, 0, 0, 0},
       "050%  (UTILITIES)\r" + WIPE},
      {"EqualKeysInThreeAreas",
       {{"TOOLS", 1}, {"TOOLS", 2}, {"TOOLS", 3}},
       0,
       {"TOOLS", "TOOLS", "TOOLS*"},
       {2, 3, 1},
       {0, 0, 2},
       2,
       {0, 0, 1, 1, 0, 0},
       WIPE},
      {"MembersInFileOrderThenLeader",
       {{"ARCHIVE", 0}, {"BLAHBLAH", 1}, {"ARCHIVE2", 2}, {"ZZZZ", 3}, {"ARCHVE", 4}, {"BLAHBLA", 5}, {"ARCHIV", 0}},
       0,
       {"ARCHIVE2", "ARCHVE", "ARCHIV", "ARCHIVE*", "BLAHBLA", "BLAHBLAH*"},
       {2, 4, 0, 0, 5, 1},
       {0, 0, 0, 3, 0, 1},
       4,
       {1, 0, 1, 0, 1, 1},
       "057%  (GAMES)\r" + WIPE},
      // Case counts inside the key: Tools and TOOLS are 4 apart.
      {"LetterCaseInsideTheKeyCounts",
       {{"Tools", 1}, {"tools", 2}, {"TOOLS", 3}},
       0,
       {"tools", "Tools*"},
       {2, 1},
       {0, 1},
       1,
       {0, 0, 1, 0, 0, 0},
       "066%  (EDITORS)\r" + WIPE},
      {"NoSizeFilterWithoutMaximum",
       {{"TOOLS", 1, 1}, {"TOOLS", 2, 1000000}},
       0,
       {"TOOLS", "TOOLS*"},
       {2, 1},
       {0, 1},
       1,
       {0, 0, 1, 0, 0, 0},
       WIPE},
      {"SizeFilterHandsTheLeadOn",
       {{"TOOLS", 1, 100}, {"TOOLS", 2, 300}, {"TOOLS", 3, 300}, {"TOOLS", 4, 300}},
       20,
       {"TOOLS", "TOOLS", "TOOLS*"},
       {2, 3, 4},
       {0, 0, 2},
       2,
       {0, 0, 1, 1, 0, 0},
       WIPE},
      {"SizeFilterDropsAMember",
       {{"TOOLS", 1, 100}, {"TOOLS", 2, 100}, {"TOOLS", 3, 100}, {"TOOLS", 4, 200}},
       25,
       {"TOOLS", "TOOLS", "TOOLS*"},
       {2, 3, 1},
       {0, 0, ANY_LEADER},
       2,
       {0, 0, 1, 1, 0, 0},
       WIPE},
      {"NegativeMaximumDropsEveryGroup",
       {{"TOOLS", 1, 100}, {"TOOLS", 2, 100}, {"EDITOR", 3, 7}, {"EDITR", 4, 7}},
       -1,
       {},
       {},
       {},
       0,
       {0, 0, 0, 0, 0, 0},
       "050%  (EDITORS)\r" + WIPE},
      {"Empty", {}, 0, {}, {}, {}, 0, {0, 0, 0, 0, 0, 0}, WIPE},
      {"EmptyWithSizeFilter", {}, 20, {}, {}, {}, 0, {0, 0, 0, 0, 0, 0}, WIPE},
      // No next pattern, so no progress line; the wiping line comes anyway.
      {"OneEntry", {{"TOOLS", 2}}, 0, {}, {}, {}, 0, {0, 0, 0, 0, 0, 0}, WIPE},
  };
  return cases;
}

// Keys that are never similar to each other nor to AAAA: B000, B111, ...,
// B999, C000, ...; equal first letters go with three differing places.
std::string distinct_key(int i) {
  return std::string(1, "BCDEFGHIJKLMNOP"[i / 10]) + std::string(3, static_cast<char>('0' + i % 10));
}

// A run's records with five named areas, and the console it prints on.
struct SearchRun {
  SearchRun() {
    const char* names[] = {"GAMES", "UTILITIES", "EDITORS", "GRAPHICS", "MISC"};
    for (int slot = 1; slot <= 5; ++slot) {
      records.areas.slots[static_cast<std::size_t>(slot)].name = names[slot - 1];
    }
    records.areas.area_count = 5;
  }

  FileEntry* add(const std::string& key, int area = 0, int size = 0) {
    return add_entry(records.pool, records.candidates, key, area, size);
  }

  test::RunRecords records;
  ConsoleCapture capture;
};

class FindDuplicates : public ::testing::TestWithParam<Search> {
 protected:
  void TearDown() override { platform::break_requested = 0; }

  // Searches the candidates as they are linked, without a load order.
  static SearchResult run_search(SearchRun& run, const Console& console) {
    test::RunRecords& records = run.records;
    const SearchContext context{
        records.pool, records.areas,          records.candidates.count, records.settings.max_size_difference,
        console,      platform::real_system()};
    return GetParam().run(records.candidates, records.results, context);
  }
  static SearchResult run_search(SearchRun& run) { return run_search(run, run.capture); }

  static std::vector<int> areas_of(const EntryList& list) {
    std::vector<int> areas;
    for (const FileEntry* entry = list.head; entry != nullptr; entry = entry->next) {
      areas.push_back(entry->area_index);
    }
    return areas;
  }
};

TEST_P(FindDuplicates, FormsGroupsByTheRules) {
  for (const GroupCase& c : group_cases()) {
    SCOPED_TRACE(c.name);
    SearchRun run;
    const test::RunRecords& records = run.records;
    run.records.settings.max_size_difference = c.max_size_difference;
    for (const Input& input : c.entries) {
      run.add(input.key, input.area, input.size);
    }

    const SearchResult found = run_search(run);

    EXPECT_TRUE(found.ok());
    EXPECT_EQ(keys_of(records.results), c.keys);
    EXPECT_EQ(areas_of(records.results), c.areas);
    ASSERT_EQ(records.results.count, static_cast<std::int32_t>(c.keys.size()));
    std::size_t i = 0;
    for (const FileEntry* entry = records.results.head; entry != nullptr; entry = entry->next, ++i) {
      if (c.group_counts[i] == ANY_LEADER) {
        EXPECT_NE(entry->group_count, 0) << "entry " << i;
      } else {
        EXPECT_EQ(entry->group_count, c.group_counts[i]) << "entry " << i;
      }
    }
    EXPECT_EQ(found.dupe_count, c.dupe_count);
    for (std::size_t slot = 0; slot < c.area_dupes.size(); ++slot) {
      EXPECT_EQ(records.areas.slots[slot].dupes, c.area_dupes[slot]) << "area " << slot;
    }
    // Entries without a group are gone from candidates (and freed).
    EXPECT_EQ(records.candidates.head, nullptr);
    EXPECT_EQ(records.candidates.tail, nullptr);
    EXPECT_EQ(records.candidates.count, 0);
    EXPECT_EQ(records.pool.live(), static_cast<std::size_t>(records.results.count));
    EXPECT_EQ(run.capture.out(), c.out);
    EXPECT_EQ(run.capture.err(), "");
  }
}

struct NamedInput {
  std::string key;
  std::string name;  // as the load pass would have taken it from the line
  int area;
};

struct IgnoreCase {
  const char* name;
  std::vector<NamedInput> entries;
  std::string ignore;             // the ignore file
  std::vector<std::string> keys;  // of results, leaders marked '*'
  std::vector<int> areas;         // of results
  int dupe_count;
  std::string out;
};

const std::vector<IgnoreCase>& ignore_cases() {
  static const std::vector<IgnoreCase> cases{
      // DOOM12 stays apart from DOOM11, becomes a pattern and finds no
      // member; DOOM13 and the second DOOM11 still join the first.
      {"PairOnALineIsApart",
       {{"DOOM11", "DOOM11.ZIP", 1},
        {"DOOM12", "DOOM12.ZIP", 1},
        {"DOOM13", "DOOM13.ZIP", 1},
        {"DOOM11", "DOOM11.ZIP", 2}},
       "DOOM11.ZIP DOOM12.ZIP\n",
       {"DOOM13", "DOOM11", "DOOM11*"},
       {1, 2, 1},
       2,
       "075%  (GAMES)\r" + WIPE},
      {"NamesWithoutCase",
       {{"DOOM11", "doom11.zip", 1}, {"DOOM12", "DOOM12.ZIP", 1}},
       "DOOM11.ZIP Doom12.Zip\n",
       {},
       {},
       0,
       "050%  (GAMES)\r" + WIPE},
      {"SameNameTwiceIsApart",
       {{"TOOLS", "TOOLS.ZIP", 1}, {"TOOLS", "TOOLS.ZIP", 2}, {"TOOLS", "tools.zip", 3}},
       "TOOLS.ZIP tools.zip\n",
       {},
       {},
       0,
       "033%  (UTILITIES)\r" + WIPE},
      {"SameNameOnceIsNot",
       {{"TOOLS", "TOOLS.ZIP", 1}, {"TOOLS", "TOOLS.ARJ", 2}, {"TOOLS", "TOOLS.ZIP", 3}},
       "TOOLS.ZIP TOOLS.ARJ\n",
       {"TOOLS", "TOOLS*"},
       {3, 1},
       1,
       "066%  (UTILITIES)\r" + WIPE},
      // GAME2 is kept from GAME1 and joins GAMX2, the next pattern.
      {"ApartEntryJoinsALaterPattern",
       {{"GAME1", "GAME1.ZIP", 1}, {"GAMX2", "GAMX2.ZIP", 5}, {"GAME2", "GAME2.ZIP", 2}},
       "GAME1.ZIP GAME2.ZIP\n",
       {"GAME2", "GAMX2*"},
       {2, 5},
       1,
       "033%  (MISC)\r" + WIPE},
      // Both DOOM12 are kept from DOOM11; the first gathers the second.
      {"ApartEntryLeadsAGroup",
       {{"DOOM11", "DOOM11.ZIP", 1}, {"DOOM12", "DOOM12.ZIP", 3}, {"DOOM12", "DOOM12.ZIP", 4}},
       "DOOM11.ZIP DOOM12.ZIP\n",
       {"DOOM12", "DOOM12*"},
       {4, 3},
       1,
       "033%  (EDITORS)\r" + WIPE},
      // Only the pairs of one line: DOOM11 and DOOM13 stand on different ones.
      {"LinesDoNotChain",
       {{"DOOM11", "DOOM11.ZIP", 1}, {"DOOM13", "DOOM13.ZIP", 2}},
       "DOOM11.ZIP DOOM12.ZIP\nDOOM12.ZIP DOOM13.ZIP\n",
       {"DOOM13", "DOOM11*"},
       {2, 1},
       1,
       WIPE},
  };
  return cases;
}

TEST_P(FindDuplicates, IgnoredPairsAreNotSimilar) {
  for (const IgnoreCase& c : ignore_cases()) {
    SCOPED_TRACE(c.name);
    SearchRun run;
    test::RunRecords& records = run.records;
    IgnoreList list;
    list.add_text(c.ignore);
    IgnoredPairs ignored(list);
    std::int64_t offset = 0;
    for (const NamedInput& input : c.entries) {
      offset += 40;
      add_entry(records.pool, records.candidates, input.key, input.area, 0, offset);
      char name[NAME_MAX_LENGTH + 1];
      name_token(input.name.c_str(), name);
      if (list.find(name) >= 0) {
        ignored.tag(offset, list.find(name));
      }
    }
    const SearchContext context{
        records.pool, records.areas, records.candidates.count, 0, run.capture, platform::real_system(), true, &ignored};

    const SearchResult found = GetParam().run(records.candidates, records.results, context);

    EXPECT_TRUE(found.ok());
    EXPECT_EQ(keys_of(records.results), c.keys);
    EXPECT_EQ(areas_of(records.results), c.areas);
    EXPECT_EQ(found.dupe_count, c.dupe_count);
    EXPECT_EQ(records.candidates.count, 0);
    EXPECT_EQ(run.capture.out(), c.out);
  }
}

// 100 entries, each in an area of its own named after its place in the
// list; the first gathers the 2nd, 50th and 99th, so 97 pattern steps run.
TEST_P(FindDuplicates, ShowsProgressEvery25PatternSteps) {
  SearchRun run;
  AreaTable& areas = run.records.areas;
  areas.area_count = 100;
  for (int place = 1; place <= 100; ++place) {
    areas.slots[static_cast<std::size_t>(place)].name = "area " + std::to_string(place);
  }
  int others = 0;
  for (int place = 1; place <= 100; ++place) {
    std::string key = "AAAA";
    if (place != 1 && place != 2 && place != 50 && place != 99) {
      key = distinct_key(others++);
    }
    run.add(key, place);
  }

  const SearchResult found = run_search(run);

  EXPECT_TRUE(found.ok());
  // After step 1 four entries are out, and the next pattern is the 3rd
  // entry; then steps 26, 51 and 76 print, and none after the last.
  EXPECT_EQ(run.capture.out(), "004%  (area 3)\r029%  (area 28)\r054%  (area 54)\r079%  (area 79)\r" + WIPE);
  EXPECT_EQ(keys_of(run.records.results), (std::vector<std::string>{"AAAA", "AAAA", "AAAA", "AAAA*"}));
  EXPECT_EQ(areas_of(run.records.results), (std::vector<int>{2, 50, 99, 1}));
  EXPECT_EQ(found.dupe_count, 3);
  EXPECT_EQ(areas.slots[2].dupes + areas.slots[50].dupes + areas.slots[99].dupes, 3);
  EXPECT_EQ(areas.slots[1].dupes, 0);
  EXPECT_EQ(run.records.candidates.count, 0);
}

// The percentage shows at least three digits and is truncated.
TEST_P(FindDuplicates, ProgressPercentIsTruncatedAndPadded) {
  struct Padding {
    int entries;
    std::string first_line;
  };
  // No groups: one entry out per step.
  const std::vector<Padding> cases{{3, "033%  (**none**)\r"}, {7, "014%  (**none**)\r"}, {101, "000%  (**none**)\r"}};
  for (const Padding& c : cases) {
    SCOPED_TRACE(c.entries);
    SearchRun run;
    for (int i = 0; i < c.entries; ++i) {
      run.add(distinct_key(i));
    }
    EXPECT_TRUE(run_search(run).ok());
    EXPECT_EQ(run.capture.out().substr(0, c.first_line.size()), c.first_line);
  }
}

TEST_P(FindDuplicates, BreakBeforeTheSearch) {
  struct BreakCase {
    std::vector<std::string> keys;
    ErrorCode error;
    std::string out;
    std::string err;
  };
  const std::vector<BreakCase> cases{
      // Fewer than two entries: no comparison, so the flag is never read.
      {{}, ErrorCode::none, WIPE, ""},
      {{"TOOLS"}, ErrorCode::none, WIPE, ""},
      {{"TOOLS", "EDITOR"}, ErrorCode::user_abort, "\nERROR: ", "*** user abort ***\n"},
      {{"TOOLS", "TOOLS", "EDITOR", "EDITOR"}, ErrorCode::user_abort, "\nERROR: ", "*** user abort ***\n"},
  };
  for (const BreakCase& c : cases) {
    SCOPED_TRACE(c.keys.size());
    SearchRun run;
    const test::RunRecords& records = run.records;
    for (const std::string& key : c.keys) {
      run.add(key, 1);
    }
    platform::break_requested = 1;

    EXPECT_EQ(run_search(run).error, c.error);
    EXPECT_EQ(run.capture.out(), c.out);
    EXPECT_EQ(run.capture.err(), c.err);
    EXPECT_EQ(records.candidates.head, nullptr);
    EXPECT_EQ(records.candidates.count, 0);
    EXPECT_EQ(records.results.head, nullptr);
    EXPECT_EQ(records.results.count, 0);
    EXPECT_EQ(records.pool.live(), 0u);
  }
}

// Sets the interrupt flag on the first line written to the console, as a
// user would who presses the key on seeing the progress line.
class BreakOnFirstLine final : public Writer {
 public:
  bool write(std::string_view text) override {
    platform::break_requested = 1;
    return text_.write(text);
  }
  bool flush() override { return true; }
  const std::string& text() const { return text_.text(); }

 private:
  StringWriter text_;
};

TEST_P(FindDuplicates, BreakAfterTheFirstProgressLine) {
  // Distinct keys, then groups at the end: the interrupt stops the search
  // before their patterns are reached, so nothing of them is printed.
  BreakOnFirstLine out;
  StringWriter err;
  const Console console{out, err};
  SearchRun run;
  const test::RunRecords& records = run.records;
  for (int i = 0; i < 60; ++i) {
    run.add(distinct_key(i), 1 + i % 5);
  }
  for (const char* key : {"TOOLS", "TOOLZ", "EDITOR", "EDITOR", "EDITOR2"}) {
    run.add(key, 2);
  }

  EXPECT_EQ(run_search(run, console).error, ErrorCode::user_abort);

  EXPECT_EQ(out.text(), "001%  (UTILITIES)\r\nERROR: ");
  EXPECT_EQ(err.text(), "*** user abort ***\n");
  EXPECT_EQ(records.candidates.head, nullptr);
  EXPECT_EQ(records.candidates.count, 0);
  EXPECT_EQ(records.results.head, nullptr);
  EXPECT_EQ(records.results.count, 0);
  EXPECT_EQ(records.pool.live(), 0u);
}

INSTANTIATE_TEST_SUITE_P(BothSearches, FindDuplicates,
                         ::testing::Values(Search{"Indexed", find_duplicates},
                                           Search{"Pairwise", find_duplicates_pairwise}),
                         [](const ::testing::TestParamInfo<Search>& info) { return std::string(info.param.name); });

}  // namespace
