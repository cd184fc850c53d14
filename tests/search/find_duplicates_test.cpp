#include "search/find_duplicates.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "base/errors.h"
#include "base/output.h"
#include "options/settings.h"
#include "reader/area_table.h"
#include "reader/load_pass.h"
#include "support/test_support.h"

using namespace trevik;
using trevik::test::add_entry;
using trevik::test::ConsoleCapture;
using trevik::test::keys_of;

namespace {

using SearchFunction = int (*)(EntryList&, EntryList&);

struct Search {
  const char* name;
  SearchFunction run;
};

void PrintTo(const Search& search, std::ostream* out) { *out << search.name; }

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
       {{"ARCHIVE", 0},
        {"BLAHBLAH", 1},
        {"ARCHIVE2", 2},
        {"ZZZZ", 3},
        {"ARCHVE", 4},
        {"BLAHBLA", 5},
        {"ARCHIV", 0}},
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

class FindDuplicates : public ::testing::TestWithParam<Search> {
 protected:
  void SetUp() override { start_run(); }

  void start_run() {
    test::reset_run_state();
    const char* names[] = {"GAMES", "UTILITIES", "EDITORS", "GRAPHICS", "MISC"};
    for (int slot = 1; slot <= 5; ++slot) {
      area_table.slots[static_cast<std::size_t>(slot)].name = names[slot - 1];
    }
    area_table.area_count = 5;
    capture_.clear();
  }

  int run_search() {
    file_count = candidates.count;
    return GetParam().run(candidates, results);
  }

  static std::vector<int> areas_of(const EntryList& list) {
    std::vector<int> areas;
    for (const FileEntry* entry = list.head; entry != nullptr; entry = entry->next) {
      areas.push_back(entry->area_index);
    }
    return areas;
  }

  ConsoleCapture capture_;
};

TEST_P(FindDuplicates, FormsGroupsByTheRules) {
  for (const GroupCase& c : group_cases()) {
    SCOPED_TRACE(c.name);
    start_run();
    settings.max_size_difference = c.max_size_difference;
    for (const Input& input : c.entries) {
      add_entry(candidates, input.key, input.area, input.size);
    }

    EXPECT_EQ(run_search(), 0);

    EXPECT_EQ(keys_of(results), c.keys);
    EXPECT_EQ(areas_of(results), c.areas);
    ASSERT_EQ(results.count, static_cast<std::int32_t>(c.keys.size()));
    std::size_t i = 0;
    for (const FileEntry* entry = results.head; entry != nullptr; entry = entry->next, ++i) {
      if (c.group_counts[i] == ANY_LEADER) {
        EXPECT_NE(entry->group_count, 0) << "entry " << i;
      } else {
        EXPECT_EQ(entry->group_count, c.group_counts[i]) << "entry " << i;
      }
    }
    EXPECT_EQ(dupe_count, c.dupe_count);
    for (std::size_t slot = 0; slot < c.area_dupes.size(); ++slot) {
      EXPECT_EQ(area_table.slots[slot].dupes, c.area_dupes[slot]) << "area " << slot;
    }
    // Entries without a group are gone from candidates (and freed).
    EXPECT_EQ(candidates.head, nullptr);
    EXPECT_EQ(candidates.tail, nullptr);
    EXPECT_EQ(candidates.count, 0);
    EXPECT_EQ(capture_.out(), c.out);
    EXPECT_EQ(capture_.err(), "");
  }
}

// 100 entries, each in an area of its own named after its place in the
// list; the first gathers the 2nd, 50th and 99th, so 97 pattern steps run.
TEST_P(FindDuplicates, ShowsProgressEvery25PatternSteps) {
  area_table.area_count = 100;
  for (int place = 1; place <= 100; ++place) {
    area_table.slots[static_cast<std::size_t>(place)].name = "area " + std::to_string(place);
  }
  int others = 0;
  for (int place = 1; place <= 100; ++place) {
    std::string key = "AAAA";
    if (place != 1 && place != 2 && place != 50 && place != 99) {
      key = distinct_key(others++);
    }
    add_entry(candidates, key, place);
  }

  EXPECT_EQ(run_search(), 0);

  // After step 1 four entries are out, and the next pattern is the 3rd
  // entry; then steps 26, 51 and 76 print, and none after the last.
  EXPECT_EQ(capture_.out(), "004%  (area 3)\r029%  (area 28)\r054%  (area 54)\r079%  (area 79)\r" + WIPE);
  EXPECT_EQ(keys_of(results), (std::vector<std::string>{"AAAA", "AAAA", "AAAA", "AAAA*"}));
  EXPECT_EQ(areas_of(results), (std::vector<int>{2, 50, 99, 1}));
  EXPECT_EQ(dupe_count, 3);
  EXPECT_EQ(area_table.slots[2].dupes + area_table.slots[50].dupes + area_table.slots[99].dupes, 3);
  EXPECT_EQ(area_table.slots[1].dupes, 0);
  EXPECT_EQ(candidates.count, 0);
}

// The percentage shows at least three digits and is truncated.
TEST_P(FindDuplicates, ProgressPercentIsTruncatedAndPadded) {
  struct Padding {
    int entries;
    std::string first_line;
  };
  // No groups: one entry out per step.
  const std::vector<Padding> cases{{3, "033%  (**none**)\r"}, {7, "014%  (**none**)\r"},
                                   {101, "000%  (**none**)\r"}};
  for (const Padding& c : cases) {
    SCOPED_TRACE(c.entries);
    start_run();
    for (int i = 0; i < c.entries; ++i) {
      add_entry(candidates, distinct_key(i));
    }
    EXPECT_EQ(run_search(), 0);
    EXPECT_EQ(capture_.out().substr(0, c.first_line.size()), c.first_line);
  }
}

TEST_P(FindDuplicates, BreakBeforeTheSearch) {
  struct BreakCase {
    std::vector<std::string> keys;
    int status;
    std::string out;
    std::string err;
  };
  const std::vector<BreakCase> cases{
      // Fewer than two entries: no comparison, so the flag is never read.
      {{}, 0, WIPE, ""},
      {{"TOOLS"}, 0, WIPE, ""},
      {{"TOOLS", "EDITOR"}, ERR_USER_ABORT, "\nERROR: ", "*** user abort ***\n"},
      {{"TOOLS", "TOOLS", "EDITOR", "EDITOR"}, ERR_USER_ABORT, "\nERROR: ", "*** user abort ***\n"},
  };
  for (const BreakCase& c : cases) {
    SCOPED_TRACE(c.keys.size());
    start_run();
    for (const std::string& key : c.keys) {
      add_entry(candidates, key, 1);
    }
    platform::break_requested = 1;

    EXPECT_EQ(run_search(), c.status);
    EXPECT_EQ(capture_.out(), c.out);
    EXPECT_EQ(capture_.err(), c.err);
    EXPECT_EQ(candidates.head, nullptr);
    EXPECT_EQ(candidates.count, 0);
    EXPECT_EQ(results.head, nullptr);
    EXPECT_EQ(results.count, 0);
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
  redirect_console(&out, &err);
  for (int i = 0; i < 60; ++i) {
    add_entry(candidates, distinct_key(i), 1 + i % 5);
  }
  for (const char* key : {"TOOLS", "TOOLZ", "EDITOR", "EDITOR", "EDITOR2"}) {
    add_entry(candidates, key, 2);
  }

  EXPECT_EQ(run_search(), ERR_USER_ABORT);
  redirect_console(nullptr, nullptr);

  EXPECT_EQ(out.text(), "001%  (UTILITIES)\r\nERROR: ");
  EXPECT_EQ(err.text(), "*** user abort ***\n");
  EXPECT_EQ(candidates.head, nullptr);
  EXPECT_EQ(candidates.count, 0);
  EXPECT_EQ(results.head, nullptr);
  EXPECT_EQ(results.count, 0);
}

INSTANTIATE_TEST_SUITE_P(BothSearches, FindDuplicates,
                         ::testing::Values(Search{"Indexed", find_duplicates},
                                           Search{"Pairwise", find_duplicates_pairwise}),
                         [](const ::testing::TestParamInfo<Search>& info) { return std::string(info.param.name); });

}  // namespace
