// Entry assembly: which lines start, continue and end an entry, the line
// cut at 249 characters, the entry text's capacity, and the positions kept.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/errors.h"
#include "reader/line_reader.h"
#include "reader/reader_support.h"
#include "support/fifo.h"
#include "support/test_support.h"

using namespace trevik;
using test::chars;
using namespace std::string_literals;

namespace {

struct Entry {
  std::string text;
  std::int64_t offset;
  int area;  // area_count when the entry was handed out
  bool operator==(const Entry& other) const {
    return text == other.text && offset == other.offset && area == other.area;
  }
};

std::ostream& operator<<(std::ostream& os, const Entry& entry) {
  return os << "{\"" << entry.text << "\" @" << entry.offset << " area " << entry.area << "}";
}

// Every entry of `path`, read with its own area table and settings.
std::vector<Entry> entries_of(const std::string& path, const Settings& settings = Settings{},
                              TextMode mode = TextMode::os2, AreaTable* areas_out = nullptr) {
  AreaTable areas;
  reset_area_table(areas);
  LineReader reader(mode, areas, settings);
  std::unique_ptr<EntryText> text = new_entry_text(ENTRY_TEXT_CAPACITY);
  const auto list = test::open_list(path);
  reader.open_list_file(*list);
  std::vector<Entry> entries;
  while (reader.next_entry(*text)) {
    entries.push_back({text->text.get(), text->line_offset, areas.area_count});
    EXPECT_EQ(static_cast<std::size_t>(text->length), entries.back().text.size());
  }
  reader.close_list_file();
  if (areas_out != nullptr) {
    *areas_out = areas;
  }
  return entries;
}

class LineReaderTest : public ::testing::Test {};

struct FixtureCase {
  const char* file;
  std::vector<Entry> expected;
};

TEST_F(LineReaderTest, AssemblesEntriesOfFixtureLists) {
  const std::vector<FixtureCase> cases{
      {"empty.lst", {}},
      // Continuations lose their leading blanks and tabs and are joined by
      // one blank; an entry directly behind a continuation keeps its own
      // position; the last line has no line end.
      {"continuation_lines.lst",
       {{"FIRST.ZIP  100 First file second part tab indented third fourth  part", 0, 0},
        {"NEXT.ZIP 200 next its own line", 76, 0},
        {"LAST.ZIP 300 no line end", 109, 0}}},
      // Indented, the trigger is just text of the entry; unindented it opens
      // an area.
      {"trigger_in_continuation.lst", {{"ONE.ZIP first Area : not an area", 0, 0}, {"TWO.ZIP second", 52, 1}}},
      {"indented_after_area.lst", {{"GAME.ZIP a game", 50, 1}}},
      // Blank-only continuations add nothing; the empty line ends the entry,
      // and the indented line behind it belongs to nothing.
      {"blank_and_empty_continuation.lst", {{"ENTRY.ZIP text more", 0, 0}, {"NEXT.ZIP next", 45, 0}}},
  };
  for (const FixtureCase& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(entries_of(test::data_path(std::string("reader/") + c.file)), c.expected);
  }
}

TEST_F(LineReaderTest, AreaLineInTheListNamesTheArea) {
  AreaTable areas;
  entries_of(test::data_path("reader/trigger_in_continuation.lst"), Settings{}, TextMode::os2, &areas);
  EXPECT_EQ(areas.area_count, 1);
  EXPECT_EQ(areas.slots[1].name, "Real area");
}

struct BuiltCase {
  const char* name;
  std::string bytes;
  std::vector<Entry> expected;
};

TEST_F(LineReaderTest, LongLinesNulBytesAndStrayIndents) {
  const std::string head249 = std::string("LONG.ZIP") + chars(241, 'a');
  const std::vector<BuiltCase> cases{
      {"indented line at the start of the file", "  stray at start\nA.ZIP a\n", {{"A.ZIP a", 17, 0}}},
      // A line is its first 249 characters; the rest of it, up to its line
      // end, is passed over whatever it begins with.
      {"300 characters, 250th not blank",
       head249 + std::string("X") + chars(50, 'b') + "\nNEXT.ZIP n\n",
       {{head249, 0, 0}, {"NEXT.ZIP n", 301, 0}}},
      {"300 characters, 250th a blank",
       head249 + std::string(" ") + chars(50, 'b') + "\nNEXT.ZIP n\n",
       {{head249, 0, 0}, {"NEXT.ZIP n", 301, 0}}},
      {"249 characters keep their continuation",
       head249 + "\n  cont\nNEXT.ZIP n\n",
       {{head249 + " cont", 0, 0}, {"NEXT.ZIP n", 257, 0}}},
      {"250 characters keep their continuation",
       head249 + "Z\n  more\nNEXT.ZIP n\n",
       {{head249 + " more", 0, 0}, {"NEXT.ZIP n", 258, 0}}},
      {"249 characters and CR LF",
       head249 + "\r\n  cont\r\nNEXT.ZIP n\r\n",
       {{head249 + " cont", 0, 0}, {"NEXT.ZIP n", 259, 0}}},
      {"last line of 249 characters without line end", "A.ZIP\n" + head249, {{"A.ZIP", 0, 0}, {head249, 6, 0}}},
      {"line of 600 characters",
       head249 + chars(351, 'X') + "\n  cont\nN.ZIP\n",
       {{head249 + " cont", 0, 0}, {"N.ZIP", 608, 0}}},
      {"continuation of 300 characters",
       std::string("E.ZIP\n  ") + chars(298, 'c') + "\n  d\nN.ZIP\n",
       {{std::string("E.ZIP ") + chars(247, 'c') + " d", 0, 0}, {"N.ZIP", 311, 0}}},
      {"continuation of 250 characters",
       std::string("E.ZIP\n  ") + chars(248, 'c') + "\n  d\nN.ZIP\n",
       {{std::string("E.ZIP ") + chars(247, 'c') + " d", 0, 0}, {"N.ZIP", 261, 0}}},
      // The tail of a long decorative line holds the trigger: no area.
      {"trigger behind 249 characters", chars(260, '*') + "Area : Tail\nA.ZIP a\n", {{"A.ZIP a", 272, 0}}},
      {"area line of 249 characters", "Area : " + chars(242, 'n') + "\n  x\nA.ZIP a\n", {{"A.ZIP a", 254, 1}}},
      {"area line of 300 characters", "Area : " + chars(293, 'n') + "\nA.ZIP a\n", {{"A.ZIP a", 301, 1}}},
      // A NUL ends a line's text; a line that starts with one is empty and
      // ends the entry.
      {"nul bytes",
       "NUL.ZIP\0garbage\n  cont\nA.ZIP x\n\0  hidden\n  more\nB.ZIP y\n"s,
       {{"NUL.ZIP cont", 0, 0}, {"A.ZIP x", 23, 0}, {"B.ZIP y", 48, 0}}},
      {"nul byte far into a line",
       "FAR.ZIP  1200  a description\0hidden\n  cont\nB.ZIP y\n"s,
       {{"FAR.ZIP  1200  a description cont", 0, 0}, {"B.ZIP y", 43, 0}}},
      {"nul byte in a short last line", "AB.ZIP\0x\n"s, {{"AB.ZIP", 0, 0}}},
  };
  test::TempDir dir;
  for (const BuiltCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(entries_of(dir.write("case.lst", c.bytes)), c.expected);
  }
}

TEST_F(LineReaderTest, DecorationLinesArePassedOver) {
  // Every byte a line can start with, each line followed by an indented one:
  // a decorative line is dropped with the indented line behind it, any other
  // starts an entry that the indented line continues.
  const std::string decoration = "*<>|\xC9\xBA\xCC\xC8\xD5\xD4\xC6\xB3\xC3\xD6\xC7\xD3\xDA\xC0\xB0\xB1\xB2\xDB\xDC\xDF";
  ASSERT_EQ(decoration.size(), 24u);
  std::string bytes;
  std::vector<Entry> expected;
  for (int b = 0x21; b <= 0xFF; ++b) {
    const char first = static_cast<char>(b);
    const std::int64_t offset = static_cast<std::int64_t>(bytes.size());
    bytes += std::string(1, first) + "NAME\n  more\n";
    if (decoration.find(first) == std::string::npos) {
      expected.push_back({std::string(1, first) + "NAME more", offset, 0});
    }
  }
  ASSERT_EQ(expected.size(), 0xFFu - 0x21u + 1u - 24u);
  test::TempDir dir;
  EXPECT_EQ(entries_of(dir.write("decoration.lst", bytes)), expected);
}

TEST_F(LineReaderTest, EntryOverCapacityStopsThereAndPassesOverTheRest) {
  // Nineteen characters of entry line and twenty pieces of 98 leave room for
  // 48 characters of the twenty-first piece.
  std::string expected = "BIG.ZIP 1 big entry";
  char part[16];
  for (int i = 1; i <= 20; ++i) {
    std::snprintf(part, sizeof part, " part %02d ", i);
    expected += part + chars(90, 'x');
  }
  expected += std::string(" part 21 ") + chars(40, 'x');
  ASSERT_EQ(expected.size(), 2048u);

  const std::string path = test::data_path("reader/continuation_over_capacity.lst");
  const std::int64_t next_offset = static_cast<std::int64_t>(test::read_file(path).find("NEXT.ZIP"));
  EXPECT_EQ(entries_of(path), (std::vector<Entry>{{expected, 0, 0}, {"NEXT.ZIP 2 next", next_offset, 0}}));
}

// A full text ends its entry early: the indented lines behind it are passed
// over, and an area trigger among them still opens its area.
TEST_F(LineReaderTest, TriggerBehindAFullEntryStillCounts) {
  test::TempDir dir;
  std::string list = "BIG.ZIP 1 big entry\n";
  for (int i = 0; i < 25; ++i) {
    list += "    " + chars(98, 'x') + "\n";
  }
  list += "   Area : behind a full entry\nNEXT.ZIP 2 next\n";
  const std::string path = dir.write("over_capacity_then_trigger.lst", list);
  AreaTable areas;
  const std::vector<Entry> entries = entries_of(path, Settings{}, TextMode::os2, &areas);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].offset, 0);
  EXPECT_EQ(entries[0].text.size(), static_cast<std::size_t>(ENTRY_TEXT_CAPACITY));
  EXPECT_EQ(entries[0].text.substr(0, 21), "BIG.ZIP 1 big entry x");
  EXPECT_EQ(entries[1], (Entry{"NEXT.ZIP 2 next", static_cast<std::int64_t>(list.find("NEXT.ZIP")), 1}));
  EXPECT_EQ(areas.area_count, 1);
}

TEST_F(LineReaderTest, FlavoursDifferOnLoneCarriageReturnAndCtrlZ) {
  test::TempDir dir;
  // DOS: the lone CR vanishes, and a Ctrl-Z ends the read that meets it:
  // here the entry B.ZIP, and the list goes on behind it. OS/2: both are
  // characters of the line.
  const std::string path = dir.write("flavours.lst",
                                     "A.ZIP x\ry\nB.ZIP\n\x1a"
                                     "C.ZIP z\n");
  EXPECT_EQ(entries_of(path, Settings{}, TextMode::dos),
            (std::vector<Entry>{{"A.ZIP xy", 0, 0}, {"B.ZIP", 10, 0}, {"C.ZIP z", 17, 0}}));
  EXPECT_EQ(entries_of(path, Settings{}, TextMode::os2), (std::vector<Entry>{{"A.ZIP x\ry", 0, 0},
                                                                             {"B.ZIP", 10, 0},
                                                                             {"\x1a"
                                                                              "C.ZIP z",
                                                                              16, 0}}));
}

TEST_F(LineReaderTest, DosCtrlZEndsTheReadThatMeetsIt) {
  const std::string head249 = std::string("LONG.ZIP") + chars(241, 'a');
  const std::vector<BuiltCase> cases{
      // Met while looking for an entry: the list ends there.
      {"after an empty line",
       "A.ZIP\n\n\x1a"
       "C.ZIP z\n",
       {{"A.ZIP", 0, 0}}},
      {"at the start",
       "\x1a"
       "A.ZIP\n",
       {}},
      // Met among the continuation lines: it ends the entry, and the
      // indented line behind it belongs to nothing.
      {"among continuations", "A.ZIP\n  one\n\x1a  two\nB.ZIP\n", {{"A.ZIP one", 0, 0}, {"B.ZIP", 19, 0}}},
      // Inside a line: the characters before it are a line of their own.
      {"inside an entry line", "A.ZIP one\x1a  two\nB.ZIP\n", {{"A.ZIP one two", 0, 0}, {"B.ZIP", 16, 0}}},
      {"as the last byte", "A.ZIP\n\x1a", {{"A.ZIP", 0, 0}}},
      // In the rest of a long line: it ends the passing over.
      {"in the rest of a long line",
       head249 + "tail\x1a"
                 "NEXT.ZIP n\n",
       {{head249, 0, 0}, {"NEXT.ZIP n", 254, 0}}},
  };
  test::TempDir dir;
  for (const BuiltCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(entries_of(dir.write("case.lst", c.bytes), Settings{}, TextMode::dos), c.expected);
  }
  // OS/2 passes over the whole rest of the long line.
  EXPECT_EQ(entries_of(dir.write("rest.lst", head249 + "tail\x1a"
                                                       "NEXT.ZIP n\n"),
                       Settings{}, TextMode::os2),
            (std::vector<Entry>{{head249, 0, 0}}));
}

TEST_F(LineReaderTest, ReadingOnAfterTheEnd) {
  test::TempDir dir;
  const std::string path = dir.write("after.lst",
                                     "A.ZIP\n\n\x1a"
                                     "C.ZIP z\n");
  for (const TextMode mode : {TextMode::dos, TextMode::os2}) {
    AreaTable areas;
    reset_area_table(areas);
    const Settings settings{};
    LineReader reader(mode, areas, settings);
    std::unique_ptr<EntryText> text = new_entry_text(ENTRY_TEXT_CAPACITY);
    const auto list = test::open_list(path);
    reader.open_list_file(*list);
    std::vector<std::string> got;
    for (int call = 0; call < 4; ++call) {
      got.push_back(reader.next_entry(*text) ? text->text.get() : "<none>");
    }
    // DOS: the read behind a Ctrl-Z goes on. The file's own end stays.
    if (mode == TextMode::dos) {
      EXPECT_EQ(got, (std::vector<std::string>{"A.ZIP", "<none>", "C.ZIP z", "<none>"}));
    } else {
      EXPECT_EQ(got, (std::vector<std::string>{"A.ZIP",
                                               "\x1a"
                                               "C.ZIP z",
                                               "<none>", "<none>"}));
    }
  }
}

// What reading `path` ends with, from its opening on, as the run opens it.
ErrorCode error_while_reading(const std::string& path) {
  AreaTable areas;
  const Settings settings{};
  LineReader reader(TextMode::os2, areas, settings);
  std::unique_ptr<EntryText> text = new_entry_text(ENTRY_TEXT_CAPACITY);
  const std::unique_ptr<platform::ReadableFile> list = platform::real_system().open_readable(path);
  if (list == nullptr) {
    return ErrorCode::open;
  }
  try {
    reader.open_list_file(*list);
    while (reader.next_entry(*text)) {
    }
  } catch (const PhaseError& error) {
    return error.code;
  }
  return ErrorCode::none;
}

TEST_F(LineReaderTest, FailuresRaiseTheirCodes) {
  test::TempDir dir;
  EXPECT_EQ(error_while_reading((dir.path() / "missing.lst").string()), ErrorCode::open);
  EXPECT_EQ(error_while_reading(""), ErrorCode::open);
  EXPECT_EQ(exit_status(error_while_reading(dir.path().string())), test::DIRECTORY_AS_LIST.code);
#if !defined(_WIN32)
  test::FifoWithWriter fifo(dir, "list.fifo");
  fifo.write_bytes("A.ZIP a\n");
  EXPECT_EQ(error_while_reading(fifo.path()), ErrorCode::tell);
#endif
}

struct AppendCase {
  const char* name;
  std::string before;
  std::string piece;
  bool result;
  std::string after;
  int length;
};

TEST_F(LineReaderTest, AppendTextFillsUpToCapacity) {
  constexpr int CAPACITY = 8;
  const std::vector<AppendCase> cases{
      {"first piece", "", "abc", true, "abc", 3},
      {"leading blanks and tabs dropped", "", " \t abc", true, "abc", 3},
      {"blank-only piece adds nothing", "abc", " \t  ", true, "abc", 3},
      // Long runs of blanks, as continuation lines have them.
      {"eight blanks dropped", "", "        abc", true, "abc", 3},
      {"sixteen blanks and a tab dropped", "", "                \tabc", true, "abc", 3},
      {"tab among blanks dropped", "", "   \t        abc", true, "abc", 3},
      {"a run of blanks only adds nothing", "abc", "                   ", true, "abc", 3},
      {"blanks inside stay", "", "         a   b", true, "a   b", 5},
      {"empty piece adds nothing", "abc", "", true, "abc", 3},
      {"joined by one blank", "abc", "  de", true, "abc de", 6},
      {"trailing blanks stay", "ab", "c  ", true, "ab c  ", 6},
      {"one short of capacity", "", "abcdefg", true, "abcdefg", 7},
      {"exactly capacity is full", "", "abcdefgh", false, "abcdefgh", 8},
      {"piece reaching capacity is full", "abc", "defg", false, "abc defg", 8},
      {"piece cut at capacity", "abc", "defghijk", false, "abc defg", 8},
      {"long first piece cut", "", "abcdefghijk", false, "abcdefgh", 8},
      {"blank takes the last cell", "abcdef", "xyz", false, "abcdef x", 8},
      // One short of capacity: the blank and one character still go in.
      {"capacity plus one", "abcdefg", "xyz", false, "abcdefg x", 8},
      {"blank-only piece on a nearly full text", "abcdefg", "   ", true, "abcdefg", 7},
  };
  for (const AppendCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<EntryText> text = new_entry_text(CAPACITY);
    ASSERT_EQ(text->capacity, CAPACITY);
    std::copy(c.before.begin(), c.before.end(), text->text.get());
    text->text[c.before.size()] = '\0';
    text->length = static_cast<int>(c.before.size());
    EXPECT_EQ(append_text(*text, c.piece.data(), c.piece.size()), c.result);
    EXPECT_EQ(std::string(text->text.get()), c.after);
    EXPECT_EQ(text->length, c.length);
  }
}

}  // namespace
