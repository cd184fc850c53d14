// The ignore list: which names its lines pair, read from its files through
// the system, and the entries the load pass tags with it, in one piece and
// in stretches.
#include "reader/ignore_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "options/flavour.h"
#include "options/settings.h"
#include "platform/platform.h"
#include "reader/entry_list.h"
#include "reader/load_pass.h"
#include "support/console_capture.h"
#include "support/faulty_system.h"
#include "support/records.h"
#include "support/test_support.h"

using namespace trevik;

namespace {

// Whether the list keeps `a` and `b` apart: an entry named `a` and one
// named `b` are never a pair.
bool apart(const IgnoreList& list, const std::string& a, const std::string& b) {
  const std::int32_t first = list.find(a.c_str());
  const std::int32_t second = list.find(b.c_str());
  return first >= 0 && second >= 0 && list.lines()->together(first, second);
}

struct PairCase {
  const char* name;
  std::vector<std::string> texts;  // one per file
  std::string a;                   // entry names, as name_token gives them
  std::string b;
  bool apart;
};

const std::vector<PairCase>& pair_cases() {
  static const std::vector<PairCase> cases{
      {"two names on a line", {"DOOM11.ZIP DOOM12.ZIP\n"}, "DOOM11.ZIP", "DOOM12.ZIP", true},
      {"either order", {"DOOM11.ZIP DOOM12.ZIP\n"}, "DOOM12.ZIP", "DOOM11.ZIP", true},
      {"a name not on the line", {"DOOM11.ZIP DOOM12.ZIP\n"}, "DOOM11.ZIP", "DOOM13.ZIP", false},
      {"names on different lines",
       {"DOOM11.ZIP DOOM12.ZIP\nDOOM13.ZIP DOOM14.ZIP\n"},
       "DOOM11.ZIP",
       "DOOM13.ZIP",
       false},
      {"a name once is not its own pair", {"DOOM11.ZIP DOOM12.ZIP\n"}, "DOOM11.ZIP", "DOOM11.ZIP", false},
      {"a name twice is", {"DOOM11.ZIP DOOM11.ZIP\n"}, "DOOM11.ZIP", "DOOM11.ZIP", true},
      {"twice with another name between", {"TOOLS.ZIP EDIT.ZIP TOOLS.ZIP\n"}, "TOOLS.ZIP", "TOOLS.ZIP", true},
      {"twice means on one line", {"TOOLS.ZIP EDIT.ZIP\nTOOLS.ZIP EDIT2.ZIP\n"}, "TOOLS.ZIP", "TOOLS.ZIP", false},
      {"letters without case", {"doom11.zip Doom12.Zip\n"}, "DOOM11.ZIP", "dOOM12.zIP", true},
      {"twice apart from case", {"TOOLS.ZIP tools.zip\n"}, "Tools.Zip", "TOOLS.ZIP", true},
      // Only A-Z and a-z fold: code page 437's a and A with diaeresis differ.
      {"other letters keep their case",
       {"\x84"
        "BC.ZIP \x8e"
        "BC.ZIP\n"},
       "\x84"
       "BC.ZIP",
       "\x84"
       "BC.ZIP",
       false},
      {"other letters are names of their own",
       {"\x84"
        "BC.ZIP \x8e"
        "BC.ZIP\n"},
       "\x84"
       "BC.ZIP",
       "\x8e"
       "BC.ZIP",
       true},
      {"a tab parts names", {"DOOM11.ZIP\tDOOM12.ZIP\n"}, "DOOM11.ZIP", "DOOM12.ZIP", true},
      {"runs of blanks and tabs", {"\t  DOOM11.ZIP \t \tDOOM12.ZIP  \t\n"}, "DOOM11.ZIP", "DOOM12.ZIP", true},
      {"'#' inside names", {"QM43#1.ZIP #1WHIZ.ZIP\n"}, "QM43#1.ZIP", "#1WHIZ.ZIP", true},
      {"'#' and a blank begin a comment", {"# DOOM11.ZIP DOOM12.ZIP\n"}, "DOOM11.ZIP", "DOOM12.ZIP", false},
      {"'#' and a tab begin a comment", {"#\tDOOM11.ZIP DOOM12.ZIP\n"}, "DOOM11.ZIP", "DOOM12.ZIP", false},
      {"'#' as a name of its own", {"#\nDOOM11.ZIP #\n"}, "DOOM11.ZIP", "#", true},
      {"a comment ends at its line", {"# old\nDOOM11.ZIP DOOM12.ZIP\n"}, "DOOM11.ZIP", "DOOM12.ZIP", true},
      {"a blank before '#' makes no comment", {" # DOOM11.ZIP\n"}, "#", "DOOM11.ZIP", true},
      {"no comment at the end of a line", {"DOOM11.ZIP DOOM12.ZIP # DOOM13.ZIP\n"}, "DOOM11.ZIP", "DOOM13.ZIP", true},
      {"CR LF", {"DOOM11.ZIP DOOM12.ZIP\r\nDOOM13.ZIP DOOM14.ZIP\r\n"}, "DOOM12.ZIP", "DOOM11.ZIP", true},
      {"CR LF lines stay apart",
       {"DOOM11.ZIP DOOM12.ZIP\r\nDOOM13.ZIP DOOM14.ZIP\r\n"},
       "DOOM12.ZIP",
       "DOOM13.ZIP",
       false},
      {"a CR at the end of the last line", {"DOOM11.ZIP DOOM12.ZIP\r"}, "DOOM11.ZIP", "DOOM12.ZIP", true},
      {"a comment line with CR LF", {"#\r\nDOOM11.ZIP DOOM12.ZIP\r\n"}, "DOOM11.ZIP", "DOOM12.ZIP", true},
      {"only one CR is dropped", {"DOOM11.ZIP DOOM12.ZIP\r\r\n"}, "DOOM11.ZIP", "DOOM12.ZIP", false},
      {"a CR elsewhere is part of a name", {"DOOM11.ZIP DO\rOM12.ZIP\n"}, "DOOM11.ZIP", "DO\rOM12.ZIP", true},
      {"the last line without a line end", {"DOOM11.ZIP DOOM12.ZIP"}, "DOOM11.ZIP", "DOOM12.ZIP", true},
      // An entry's name is cut at 13 characters, and so is a listed one.
      {"a long name is compared by 13 characters",
       {"VERYLONGNAME1.ZIP OTHER.ZIP\n"},
       "VERYLONGNAME1",
       "OTHER.ZIP",
       true},
      {"names alike in 13 characters are one name",
       {"VERYLONGNAME1.ZIP VERYLONGNAME1.ARJ\n"},
       "VERYLONGNAME1",
       "VERYLONGNAME1",
       true},
      {"a name of 13 characters", {"ABCDEFGHI.ZIP OTHER.ZIP\n"}, "ABCDEFGHI.ZIP", "OTHER.ZIP", true},
      // A NUL ends every entry's name before it.
      {"a name with a NUL is no entry's",
       {std::string("DOOM11\0.ZIP DOOM12.ZIP\n", 23)},
       "DOOM11",
       "DOOM12.ZIP",
       false},
      {"several files", {"DOOM11.ZIP DOOM12.ZIP\n", "TOOLS.ZIP EDIT.ZIP\n"}, "EDIT.ZIP", "TOOLS.ZIP", true},
      {"files do not run together",
       {"DOOM11.ZIP DOOM12.ZIP", "TOOLS.ZIP EDIT.ZIP\n"},
       "DOOM12.ZIP",
       "TOOLS.ZIP",
       false},
      {"a name in several files",
       {"DOOM11.ZIP DOOM12.ZIP\n", "DOOM11.ZIP DOOM13.ZIP\n"},
       "DOOM11.ZIP",
       "DOOM13.ZIP",
       true},
      {"lines of several files stay apart",
       {"DOOM11.ZIP DOOM12.ZIP\n", "DOOM11.ZIP DOOM13.ZIP\n"},
       "DOOM12.ZIP",
       "DOOM13.ZIP",
       false},
      {"a name twice over two files is not twice", {"TOOLS.ZIP\n", "TOOLS.ZIP\n"}, "TOOLS.ZIP", "TOOLS.ZIP", false},
  };
  return cases;
}

TEST(IgnoreList, PairsTheNamesOfALine) {
  for (const PairCase& c : pair_cases()) {
    SCOPED_TRACE(c.name);
    IgnoreList list;
    for (const std::string& text : c.texts) {
      list.add_text(text);
    }
    EXPECT_EQ(apart(list, c.a, c.b), c.apart);
  }
}

TEST(IgnoreList, EmptyWithoutALineOfTwoNames) {
  struct Case {
    std::string text;
    bool empty;
  };
  for (const Case& c : {Case{"", true}, Case{"\n\n", true}, Case{"  \t \n\r\n", true}, Case{"# A.ZIP B.ZIP\n", true},
                        Case{"A.ZIP\nB.ZIP\n", true}, Case{"A.ZIP A.ZIP\n", false}, Case{"A.ZIP B.ZIP", false}}) {
    SCOPED_TRACE(c.text);
    IgnoreList list;
    list.add_text(c.text);
    EXPECT_EQ(list.empty(), c.empty);
  }
  // A name alone on its line pairs with nothing: it is not even kept.
  IgnoreList list;
  list.add_text("A.ZIP\nB.ZIP C.ZIP\n");
  EXPECT_EQ(list.find("A.ZIP"), -1);
  EXPECT_GE(list.find("B.ZIP"), 0);
}

// A line of a whole group: every two of its names are apart, and none of
// them from a name of another line; a name on many lines meets a name on
// few.
TEST(IgnoreList, LongLinesAndNamesOnManyLines) {
  std::string text;
  for (int i = 0; i < 3000; ++i) {
    text += "GROUP" + std::to_string(i) + ".ZIP ";
  }
  text += "\n";
  for (int i = 0; i < 200; ++i) {
    text += "COMMON.ZIP LINE" + std::to_string(i) + ".ZIP\n";
  }
  text += "RARE.ZIP COMMON.ZIP\nRARE.ZIP LINE7.ZIP\n";
  // Names of a few characters: more names than the text's size suggests.
  const std::size_t before = text.size();
  for (int i = 0; i < 40000; ++i) {
    text += std::to_string(i) + (i % 2 == 0 ? " " : "\n");
  }
  ASSERT_GT(40000 * 8, text.size() - before);
  IgnoreList list;
  list.add_text(text);
  EXPECT_TRUE(apart(list, "0", "1"));
  EXPECT_TRUE(apart(list, "39998", "39999"));
  EXPECT_FALSE(apart(list, "1", "2"));
  EXPECT_TRUE(apart(list, "GROUP0.ZIP", "GROUP2999.ZIP"));
  EXPECT_TRUE(apart(list, "GROUP1500.ZIP", "GROUP7.ZIP"));
  EXPECT_FALSE(apart(list, "GROUP1500.ZIP", "COMMON.ZIP"));
  EXPECT_FALSE(apart(list, "GROUP1500.ZIP", "GROUP1500.ZIP"));
  EXPECT_TRUE(apart(list, "COMMON.ZIP", "LINE199.ZIP"));
  EXPECT_FALSE(apart(list, "LINE1.ZIP", "LINE2.ZIP"));
  EXPECT_TRUE(apart(list, "RARE.ZIP", "COMMON.ZIP"));
  EXPECT_TRUE(apart(list, "LINE7.ZIP", "RARE.ZIP"));
  EXPECT_FALSE(apart(list, "RARE.ZIP", "LINE8.ZIP"));
  EXPECT_FALSE(apart(list, "COMMON.ZIP", "COMMON.ZIP"));
}

// The load pass asks with name_token's buffer, whatever it held behind the
// name: names ending on either side of the buffer's eighth byte, and of 13.
TEST(IgnoreList, FindsTheNameInATokenBuffer) {
  const std::vector<std::string> names = {"ABCD",
                                          "ABCDEF7",
                                          "ABCDEF78",
                                          "ABCDEF789",
                                          "abcdef7.z",
                                          "A.Z",
                                          "ABCDEFGHIJKLM",
                                          "\x84"
                                          "BCDEFGHI"};
  std::string text;
  for (const std::string& name : names) {
    text += name + " OTHER.ZIP\n";
  }
  IgnoreList list;
  list.add_text(text);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    for (const char leftover : {'\0', 'x', '\xff'}) {
      char token[NAME_TOKEN_BYTES];
      std::fill(std::begin(token), std::end(token), leftover);
      name_token((name + " 100 description").c_str(), token);
      ASSERT_GE(list.find(token), 0);
      EXPECT_EQ(list.find(token), list.find(name));
      // An entry whose name is the start of a listed one is another name.
      name_token((name.substr(0, name.size() - 1) + " 100").c_str(), token);
      EXPECT_NE(list.find(token), list.find(name));
    }
  }
  char token[NAME_TOKEN_BYTES];
  name_token("abcdef78 1", token);
  EXPECT_EQ(list.find(token), list.find("ABCDEF78"));
  name_token("ABCDEFGHIJKLMNOP.ZIP", token);
  EXPECT_EQ(list.find(token), list.find("ABCDEFGHIJKLM"));
}

// A list handed to pairs keeps what it gave them when more is added.
TEST(IgnoreList, PairsKeepTheLinesTheyWereGiven) {
  IgnoreList list;
  list.add_text("DOOM11.ZIP DOOM12.ZIP\n");
  const auto before = list.lines();
  const std::int32_t doom11 = list.find("DOOM11.ZIP");
  const std::int32_t doom12 = list.find("DOOM12.ZIP");
  list.add_text("DOOM11.ZIP DOOM11.ZIP\n");
  EXPECT_TRUE(before->together(doom11, doom12));
  EXPECT_FALSE(before->together(doom11, doom11));
  EXPECT_TRUE(list.lines()->together(doom11, doom11));
  EXPECT_EQ(list.find("DOOM11.ZIP"), doom11);
}

// The search asks each entry's name once, walking the list in file order;
// an entry asked out of order is found too.
TEST(IgnoredPairs, WalkTellsTheNamesOfTaggedEntries) {
  IgnoreList list;
  list.add_text("A.ZIP B.ZIP C.ZIP\n");
  const std::int32_t a = list.find("A.ZIP");
  const std::int32_t b = list.find("B.ZIP");
  const std::int32_t c = list.find("C.ZIP");
  IgnoredPairs pairs(list);
  pairs.tag(10, a);
  pairs.tag(20, b);
  pairs.tag(30, c);
  IgnoredPairs::Walk walk(pairs);
  const std::vector<std::pair<std::int64_t, std::int32_t>> asked = {
      {5, -1}, {10, a}, {15, -1}, {20, b}, {20, b}, {30, c}, {10, a}, {25, -1}, {30, c}, {40, -1}, {0, -1}, {20, b}};
  for (const auto& [offset, name] : asked) {
    EXPECT_EQ(walk.name_at(offset), name) << offset;
  }
  EXPECT_TRUE(pairs.apart(a, c));
  EXPECT_FALSE(pairs.apart(a, a));
}

TEST(ReadIgnoreFiles, ReadsEveryFileInTurn) {
  test::TempDir dir;
  const std::string first = dir.write("first.txt", "DOOM11.ZIP DOOM12.ZIP\n");
  const std::string second = dir.write("second.txt", "# two\r\nTOOLS.ZIP EDIT.ZIP\r\n");
  IgnoreList list;
  std::string failed = "untouched";
  ASSERT_TRUE(read_ignore_files(platform::real_system(), {first, second}, list, failed));
  EXPECT_EQ(failed, "untouched");
  EXPECT_TRUE(apart(list, "DOOM12.ZIP", "DOOM11.ZIP"));
  EXPECT_TRUE(apart(list, "EDIT.ZIP", "TOOLS.ZIP"));
  EXPECT_FALSE(apart(list, "DOOM12.ZIP", "TOOLS.ZIP"));
}

TEST(ReadIgnoreFiles, AFileThatCannotBeOpenedOrRead) {
  test::TempDir dir;
  const std::string good = dir.write("good.txt", "DOOM11.ZIP DOOM12.ZIP\n");
  const std::string missing = (dir.path() / "missing.txt").string();
  // POSIX opens a folder, and its first read fails; Windows refuses to open it.
  const std::string folder = dir.path().string();
  for (const std::string& bad : {missing, folder}) {
    SCOPED_TRACE(bad);
    IgnoreList list;
    std::string failed;
    EXPECT_FALSE(read_ignore_files(platform::real_system(), {good, bad, good}, list, failed));
    EXPECT_EQ(failed, bad);
  }
}

// Every call that fails makes the reading fail, naming the file it was for:
// the opening of either file, and each read, the first and the ones
// midway through a file larger than one read.
TEST(ReadIgnoreFiles, EveryFailedCallNamesItsFile) {
  test::TempDir dir;
  std::string large;
  for (int i = 0; i < 20000; ++i) {
    large += "NAME" + std::to_string(i) + ".ZIP OTHER" + std::to_string(i) + ".ZIP\n";
  }
  ASSERT_GT(large.size(), std::size_t{3} << 16) << "a few reads";
  const std::string first = dir.write("first.txt", "DOOM11.ZIP DOOM12.ZIP\n");
  const std::string second = dir.write("second.txt", large);
  test::FaultySystem counting;
  {
    IgnoreList list;
    std::string failed;
    ASSERT_TRUE(read_ignore_files(counting, {first, second}, list, failed));
  }
  const std::int64_t calls = counting.calls();
  ASSERT_GE(calls, 6) << "an open of each file, a read of the first, several of the second";
  int reads = 0;
  for (std::int64_t fail_at = 1; fail_at <= calls; ++fail_at) {
    test::FaultySystem system(fail_at);
    IgnoreList list;
    std::string failed;
    const bool read = read_ignore_files(system, {first, second}, list, failed);
    const std::string call = system.failed_call();
    SCOPED_TRACE("call " + std::to_string(fail_at) + ", " + call);
    reads += call == "read_at" ? 1 : 0;
    EXPECT_FALSE(read);
    // The first file takes an open and a read.
    EXPECT_EQ(failed, fail_at <= 2 ? first : second);
  }
  EXPECT_GE(reads, 4);
}

// The entries of a list named on the lines of an ignore list: areas, case,
// the cut at 13 characters, names on several lines, entries dropped before
// they are tagged.
struct ListedEntry {
  std::string name;
  int size;
};

const std::vector<std::string> IGNORE_LINES = {
    "DOOM11.ZIP doom12.zip",  "QM43#1.ZIP #1WHIZ.ZIP VERYLONGNAME1.TXT",
    "TOOLS.ZIP TOOLS.ZIP",    "# DOOM13.ZIP DOOM11.ZIP",
    "DOOM13.ZIP PICTURE.GIF", "EDIT.ZIP BIGEDIT.ZIP",
};

// The rule spelled out for the lines above: a name is cut at 13
// characters and its letters folded; two names are apart when a line that
// is not a comment holds both, one name when a line holds it twice.
std::string compared(const std::string& name) {
  std::string cut = name.substr(0, 13);
  for (char& c : cut) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return cut;
}

bool apart_by_the_rule(const std::string& a, const std::string& b) {
  for (const std::string& line : IGNORE_LINES) {
    if (line[0] == '#') {
      continue;
    }
    int found_a = 0;
    int found_b = 0;
    std::size_t at = 0;
    while (at < line.size()) {
      const std::size_t end = std::min(line.find(' ', at), line.size());
      const std::string name = compared(line.substr(at, end - at));
      found_a += name == compared(a) ? 1 : 0;
      found_b += name == compared(b) ? 1 : 0;
      at = end + 1;
    }
    if (compared(a) == compared(b) ? found_a >= 2 : found_a >= 1 && found_b >= 1) {
      return true;
    }
  }
  return false;
}

const std::vector<std::string> ENTRY_NAMES = {
    "DOOM11.ZIP", "DOOM12.ZIP", "doom11.zip", "DOOM13.ZIP",        "QM43#1.ZIP", "#1WHIZ.ZIP",
    "TOOLS.ZIP",  "tools.zip",  "EDIT.ZIP",   "VERYLONGNAME1.ZIP", "OTHER.ZIP",  "PICTURE.GIF",
};

// A list of `areas` areas, each with every name above, the sizes telling
// the entries apart; long descriptions make it as large as `bytes`.
std::string tag_list(int areas, std::size_t bytes, std::map<std::int64_t, std::string>& names) {
  std::string list;
  const std::size_t entries = static_cast<std::size_t>(areas) * ENTRY_NAMES.size();
  const std::size_t padding = bytes / entries;
  for (int area = 0; area < areas; ++area) {
    list += "Area : Files " + std::to_string(area) + "\n";
    for (std::size_t e = 0; e < ENTRY_NAMES.size(); ++e) {
      names[static_cast<std::int64_t>(list.size())] = ENTRY_NAMES[e].substr(0, 13);
      std::string name = ENTRY_NAMES[e];
      name.resize(std::max<std::size_t>(name.size() + 1, 18), ' ');
      list += name + std::to_string(area * 100 + static_cast<int>(e)) + " a file\n";
      for (std::size_t pad = 0; pad < padding / 80; ++pad) {
        list += "  " + std::string(76, 'x') + "\n";
      }
    }
  }
  return list;
}

TEST(LoadPass, TagsTheEntriesNamedInTheIgnoreList) {
  test::TempDir dir;
  IgnoreList ignore;
  {
    std::string text;
    for (const std::string& line : IGNORE_LINES) {
      text += line + "\n";
    }
    ignore.add_text(text);
  }
  struct Case {
    const char* name;
    int areas;
    std::size_t bytes;
    LoadTuning tuning;
  };
  const Case cases[] = {
      {"one piece", 20, 0, LoadTuning{0, 1}},
      {"one piece of a large list", 20, std::size_t{3} << 20, LoadTuning{0, 1}},
      {"stretches", 60, 0, LoadTuning{1000, 4}},
      {"stretches of a large list", 60, std::size_t{3} << 20, LoadTuning{1 << 18, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<std::int64_t, std::string> names;
    const std::string path = dir.write("tags.lst", tag_list(c.areas, c.bytes, names));
    test::RunRecords records;
    records.settings.list_file = path;
    records.settings.size_column = 18;
    test::ConsoleCapture console;
    const LoadResult loaded = load_file_list(records.candidates, records.pool, records.areas, records.settings,
                                             TextMode::os2, console, platform::real_system(), c.tuning, &ignore);
    ASSERT_TRUE(loaded.ok());
    // PICTURE.GIF is skipped, every other name kept in every area.
    ASSERT_EQ(loaded.file_count, c.areas * static_cast<int>(ENTRY_NAMES.size() - 1));
    std::vector<const FileEntry*> entries;
    for (const FileEntry* entry = records.candidates.head; entry != nullptr; entry = entry->next) {
      ASSERT_EQ(names.count(entry->line_offset), 1U) << entry->line_offset;
      entries.push_back(entry);
    }
    int ignored = 0;
    for (const FileEntry* a : entries) {
      for (const FileEntry* b : entries) {
        if (a == b) {
          continue;  // never asked
        }
        const std::string& name_a = names[a->line_offset];
        const std::string& name_b = names[b->line_offset];
        const bool expected = apart_by_the_rule(name_a, name_b);
        ASSERT_EQ(loaded.ignored.ignored(*a, *b), expected)
            << name_a << " @" << a->line_offset << ", " << name_b << " @" << b->line_offset;
        ignored += expected ? 1 : 0;
      }
    }
    EXPECT_GT(ignored, 0);
  }
}

TEST(LoadPass, AListNamingNoEntryTagsNone) {
  test::TempDir dir;
  std::map<std::int64_t, std::string> names;
  const std::string path = dir.write("none.lst", tag_list(3, 0, names));
  IgnoreList ignore;
  ignore.add_text("ELSE.ZIP NOTHING.ZIP\n# DOOM11.ZIP DOOM12.ZIP\n");
  IgnoreList empty;
  empty.add_text("DOOM11.ZIP\n");
  for (const IgnoreList* list : std::vector<const IgnoreList*>{&ignore, &empty, nullptr}) {
    test::RunRecords records;
    records.settings.list_file = path;
    test::ConsoleCapture console;
    const LoadResult loaded = load_file_list(records.candidates, records.pool, records.areas, records.settings,
                                             TextMode::os2, console, platform::real_system(), LoadTuning{}, list);
    ASSERT_TRUE(loaded.ok());
    ASSERT_GT(loaded.file_count, 0);
    EXPECT_TRUE(loaded.ignored.empty());
  }
}

}  // namespace
