// Area lines: the names they give, skip areas, and the limit of 199 areas.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/errors.h"
#include "reader/area_table.h"
#include "reader/line_reader.h"
#include "reader/reader_support.h"
#include "support/test_support.h"

using namespace trevik;
using test::chars;

namespace {

// The area-line test in its plainest form: the trigger anywhere in the
// line, byte for byte; an empty trigger is in no line.
bool holds_trigger(const std::string& line, const Settings& settings) {
  // The emptiness test has to come first, because std::string::find reports an empty string at
  // position 0 of every line and would make each line an area line.
  return !settings.area_trigger.empty() && line.find(settings.area_trigger) != std::string::npos;
}

// What the reader asks: the trigger search of the settings' trigger.
bool is_area_line(const std::string& line, const Settings& settings) {
  // Builds a new search on each call, so a test may change settings_.area_trigger between two
  // calls and the next answer uses the new trigger.
  return AreaTriggerSearch(settings.area_trigger).in(line);
}

// Gives each test its own table, already reset, and default settings. Tests that set no trigger
// rely on the default one matching "Area : ".
class AreaTableTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_area_table(table_); }
  AreaTable table_;
  Settings settings_;
};

TEST_F(AreaTableTest, ResetLeavesOnlyTheNoAreaSlot) {
  // The count and slot 0 are spoiled first; otherwise the test would also pass on a reset that did
  // nothing to a fresh table.
  table_.area_count = 7;
  table_.slots[0] = {"old", 4};
  reset_area_table(table_);
  EXPECT_EQ(table_.area_count, 0);
  EXPECT_EQ(table_.slots[0].name, "**none**");
  EXPECT_EQ(table_.slots[0].dupes, 0);
}

// One area line with the two settings that decide its name: the trigger, and tag_length as the
// number of characters taken after it. A negative tag_length takes the line from its start
// instead.
struct NameCase {
  const char* name;
  std::string trigger;
  int tag_length;
  std::string line;
  std::string expected;
};

TEST_F(AreaTableTest, NameTakenFromTheAreaLine) {
  const std::string after50 = std::string("0123456789") + chars(40, 'n');
  const std::string line100 = std::string("Area : ") + chars(93, 'w');
  // The name begins right after the first trigger and is not trimmed: in "xx Area :  Games  " the
  // 7-byte trigger starts at 3, so the name starts at 10 and keeps its blanks. A length of 3 cuts
  // "Games" to "Gam". Whatever the setting, 80 characters is the most a name gets, so line100, 7 +
  // 93 characters long, loses its last 20.
  const std::vector<NameCase> cases{
      {"short name", "Area : ", 35, "Area : Games", "Games"},
      {"default length of 35", "Area : ", 35, "Area : " + after50, after50.substr(0, 35)},
      {"blanks kept on both sides", "Area : ", 35, "xx Area :  Games  ", " Games  "},
      {"smaller length", "Area : ", 3, "Area : Games", "Gam"},
      {"length 80", "Area : ", 80, std::string("Area : ") + chars(90, 'q'), chars(80, 'q')},
      {"length above 80 takes 80", "Area : ", 100, std::string("Area : ") + chars(90, 'q'), chars(80, 'q')},
      {"negative length takes the whole line", "Area : ", -1, "  Area : Games", "  Area : Games"},
      {"negative length cuts at 80", "Area : ", -5, line100, line100.substr(0, 80)},
      {"trigger twice", "Area : ", 35, "Area : One Area : Two", "One Area : Two"},
      {"nothing after the trigger", "Area : ", 35, "Area : ", ""},
      {"other trigger", "DIR:", 4, "-- DIR:Utilities --", "Util"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    reset_area_table(table_);
    // A leftover count in the slot about to be taken shows that a new area starts with no dupes,
    // whatever the slot held before.
    table_.slots[1].dupes = 9;
    settings_.area_trigger = c.trigger;
    settings_.area_tag_length = c.tag_length;
    // Handling is only tried on lines that hold the trigger, so a mistyped case stops here rather
    // than as a puzzling wrong name.
    ASSERT_TRUE(is_area_line(c.line, settings_));
    handle_area_line(c.line, table_, settings_);
    EXPECT_FALSE(table_.in_skip_area);
    EXPECT_EQ(table_.area_count, 1);
    EXPECT_EQ(table_.slots[1].name, c.expected);
    EXPECT_EQ(table_.slots[1].dupes, 0);
  }
}

// Areas are not looked up by name: a repeated heading opens a further slot, so the entries under
// each heading stay apart.
TEST_F(AreaTableTest, SameNameTwiceGivesTwoSlots) {
  handle_area_line("Area : Games", table_, settings_);
  handle_area_line("Area : Games", table_, settings_);
  EXPECT_EQ(table_.area_count, 2);
  EXPECT_EQ(table_.slots[1].name, "Games");
  EXPECT_EQ(table_.slots[2].name, "Games");
}

TEST_F(AreaTableTest, TriggerTestIsAByteForByteSubstring) {
  EXPECT_TRUE(is_area_line("Area : x", settings_));
  EXPECT_TRUE(is_area_line("*** Area : x ***", settings_));
  EXPECT_FALSE(is_area_line("area : x", settings_));
  EXPECT_FALSE(is_area_line("Area: x", settings_));
  EXPECT_FALSE(is_area_line("", settings_));
}

// Lines made of the trigger's own characters, so that near misses abound:
// the search must answer exactly what the plain test answers.
TEST_F(AreaTableTest, TriggerSearchAnswersAsThePlainTest) {
  // The fixed seed makes each run produce the same lines, so a failure can be repeated.
  std::mt19937 random(7);
  for (const char* trigger : {"Area : ", "path: ", "A", "::", "AAb", "Files in", "x.y-z", ""}) {
    SCOPED_TRACE(trigger);
    settings_.area_trigger = trigger;
    const AreaTriggerSearch search(trigger);
    // The two extra letters keep the alphabet from being empty for the empty trigger, where the
    // modulo below would divide by zero.
    const std::string alphabet = std::string(trigger) + "Az";
    for (int round = 0; round < 2000; ++round) {
      std::string line;
      const std::size_t length = random() % 24;
      for (std::size_t i = 0; i < length; ++i) {
        line += alphabet[random() % alphabet.size()];
      }
      // Random characters seldom spell a long trigger, so every third line gets it whole, at any
      // position from the very start to the very end. That keeps both answers well covered.
      if (round % 3 == 0) {
        line.insert(random() % (line.size() + 1), trigger);
      }
      EXPECT_EQ(search.in(line), holds_trigger(line, settings_)) << line;
    }
  }
}

TEST_F(AreaTableTest, EmptyTriggerMatchesNoLine) {
  settings_.area_trigger = "";
  EXPECT_FALSE(is_area_line("", settings_));
  EXPECT_FALSE(is_area_line("Area : Games", settings_));
  EXPECT_FALSE(is_area_line("GAME.ZIP 100", settings_));
}

// pattern_count is kept apart from the size of patterns, so that a case can fill more patterns
// than the settings count as in use.
struct SkipCase {
  const char* name;
  std::vector<std::string> patterns;
  int pattern_count;
  std::string line;
  bool skipped;
};

TEST_F(AreaTableTest, SkipAreas) {
  // Patterns are matched with case against the whole line, not just the name: ": G" is found in
  // "Area : Games" although it begins in the trigger. An empty pattern skips every area, unlike an
  // empty trigger, which matches nothing.
  const std::vector<SkipCase> cases{
      {"no patterns", {}, 0, "Area : Demos", false},
      {"pattern in the name", {"Demo"}, 1, "Area : Demos", true},
      {"case differs", {"demo"}, 1, "Area : Demos", false},
      {"pattern inside the trigger", {"Area"}, 1, "Area : Games", true},
      {"pattern across trigger and name", {": G"}, 1, "Area : Games", true},
      {"empty pattern", {""}, 1, "Area : Games", true},
      {"second pattern", {"Demo", "Game"}, 2, "Area : Games", true},
      {"patterns beyond the count are unused", {"Demo", "Game"}, 1, "Area : Games", false},
  };
  for (const SkipCase& c : cases) {
    SCOPED_TRACE(c.name);
    reset_area_table(table_);
    // Fresh settings drop the patterns of the case before, which would otherwise stay in the array
    // behind a shorter list.
    settings_ = Settings{};
    std::copy(c.patterns.begin(), c.patterns.end(), settings_.skip_areas.begin());
    settings_.skip_area_count = c.pattern_count;
    EXPECT_EQ(is_skip_area(c.line, settings_), c.skipped);
    handle_area_line(c.line, table_, settings_);
    EXPECT_EQ(table_.in_skip_area, c.skipped);
    // A skipped area takes no slot, so the count stays at 0.
    EXPECT_EQ(table_.area_count, c.skipped ? 0 : 1);
  }
}

// Skipping is a state that each area line decides anew. Demos leaves the count at 1, so Tools gets
// slot 2 and not 3.
TEST_F(AreaTableTest, NextAreaNotMatchingEndsSkipping) {
  settings_.skip_areas[0] = "Demo";
  settings_.skip_area_count = 1;
  handle_area_line("Area : Games", table_, settings_);
  handle_area_line("Area : Demos", table_, settings_);
  EXPECT_TRUE(table_.in_skip_area);
  EXPECT_EQ(table_.area_count, 1);
  handle_area_line("Area : Tools", table_, settings_);
  EXPECT_FALSE(table_.in_skip_area);
  EXPECT_EQ(table_.area_count, 2);
  EXPECT_EQ(table_.slots[2].name, "Tools");
}

// Turns the outcome into a code that can be compared, none meaning no throw. An exception other
// than PhaseError passes through and fails the test.
ErrorCode error_of_area_line(const std::string& line, AreaTable& table, const Settings& settings) {
  try {
    handle_area_line(line, table, settings);
  } catch (const PhaseError& error) {
    return error.code;
  }
  return ErrorCode::none;
}

TEST_F(AreaTableTest, At199NamedAreasTheNextOneIsTooMany) {
  settings_.skip_areas[0] = "skip";
  settings_.skip_area_count = 1;
  for (int i = 1; i <= 199; ++i) {
    ASSERT_EQ(error_of_area_line("Area : named " + std::to_string(i), table_, settings_), ErrorCode::none);
    // Skipped areas in between never count.
    ASSERT_EQ(error_of_area_line("Area : skip " + std::to_string(i), table_, settings_), ErrorCode::none);
  }
  EXPECT_EQ(table_.area_count, 199);
  EXPECT_EQ(table_.slots[199].name, "named 199");
  // Slot 0 is the no-area slot, so named areas fill slots 1 to 199 and the 200th has nowhere to
  // go.
  EXPECT_EQ(error_of_area_line("Area : named 200", table_, settings_), ErrorCode::too_many_areas);
}

TEST_F(AreaTableTest, LinesOfSkippedAreasAreNotRead) {
  settings_.skip_areas[0] = "Demos";
  settings_.skip_area_count = 1;
  LineReader reader(TextMode::os2, table_, settings_);
  std::unique_ptr<EntryText> text = new_entry_text(ENTRY_TEXT_CAPACITY);
  const auto list = test::open_list(test::data_path("reader/skip_area.lst"));
  reader.open_list_file(*list);
  std::vector<std::string> texts;
  std::vector<std::int64_t> offsets;
  std::vector<int> areas;
  while (reader.next_entry(*text)) {
    texts.push_back(text->text.get());
    offsets.push_back(text->line_offset);
    // Sampled right after each entry, since the reader moves the count on as it passes area lines;
    // at that moment it is the index of the entry's own area.
    areas.push_back(table_.area_count);
  }
  reader.close_list_file();
  // The area line that starts like a decoration still ends the skip area.
  EXPECT_EQ(texts, (std::vector<std::string>{"BEFORE.ZIP before", "GAME.ZIP game", "TOOL.ZIP tool"}));
  // Offsets count every byte of the file, skipped lines included. "BEFORE.ZIP before" and "Area :
  // Games" take 18 and 13 bytes with their line ends, which puts GAME.ZIP at 31; the jump to 141
  // spans the skipped area.
  EXPECT_EQ(offsets, (std::vector<std::int64_t>{0, 31, 141}));
  EXPECT_EQ(areas, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(table_.slots[2].name, "Tools ***");
}

TEST_F(AreaTableTest, EmptyTriggerLeavesEveryEntryInSlotZero) {
  settings_.area_trigger = "";
  LineReader reader(TextMode::os2, table_, settings_);
  std::unique_ptr<EntryText> text = new_entry_text(ENTRY_TEXT_CAPACITY);
  const auto list = test::open_list(test::data_path("reader/skip_area.lst"));
  reader.open_list_file(*list);
  std::vector<std::string> texts;
  while (reader.next_entry(*text)) {
    texts.push_back(text->text.get());
  }
  reader.close_list_file();
  // Without a trigger, area headings are read as ordinary entries and nothing is skipped, so
  // DEMO.ZIP appears with its continuation joined on. The heading of Tools is missing because its
  // start makes it pass for decoration.
  EXPECT_EQ(texts,
            (std::vector<std::string>{"BEFORE.ZIP before", "Area : Games", "GAME.ZIP game", "Area : Demos skipped",
                                      "DEMO.ZIP demo its description", "TOOL.ZIP tool"}));
  EXPECT_EQ(table_.area_count, 0);
}

}  // namespace
