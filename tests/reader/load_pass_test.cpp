// The load pass: names, keys and sizes out of the entries, the order of the
// tests that drop entries, the counters, and how each failure ends the pass.
#include <gtest/gtest.h>

#include <algorithm>

#include <climits>
#include <string>
#include <vector>

#include "base/errors.h"
#include "options/flavour.h"
#include "options/settings.h"
#include "reader/area_table.h"
#include "reader/entry_list.h"
#include "reader/load_pass.h"
#include "support/console_capture.h"
#include "support/fifo.h"
#include "support/records.h"
#include "support/test_support.h"

using namespace trevik;

namespace {

// Runs the list loader on small lists and checks which entries survive, what they carry, and what
// is counted or printed. A load goes through the fixture's load(), which empties the old entries,
// runs the pass and leaves its result and console text in fields for the test to read.
// kept_entries() then turns the linked list into Kept values that compare as a whole. Settings and
// text mode persist between loads, so a table that changes them calls reset() first, then sets its
// own values, then loads. Some tests call the name, key, size and extension helpers directly.
struct Kept {
  std::string key;
  int size;
  int area;
  // Byte position in the list file at which the entry's line starts.
  std::int64_t offset;
  bool operator==(const Kept& other) const {
    return key == other.key && size == other.size && area == other.area && offset == other.offset;
  }
};

// Lets a failed EXPECT_EQ on the vectors print readable entries; it has to stay in the namespace
// of Kept, where argument-dependent lookup finds it.
std::ostream& operator<<(std::ostream& os, const Kept& kept) {
  return os << "{" << kept.key << " size " << kept.size << " area " << kept.area << " @" << kept.offset << "}";
}

class LoadPassTest : public ::testing::Test {
 protected:
  // Loads `path`, checks the console line that always comes first, and
  // returns the status the pass would end the run with.
  int load(const std::string& path) {
    // Settings and text mode are left as the test set them; only the entries go, so a second load
    // in the same test is not mixed up with the first.
    clear_entry_list(records_.pool, records_.candidates);
    records_.settings.list_file = path;
    test::ConsoleCapture console;
    loaded_ = load_file_list(records_.candidates, records_.pool, records_.areas, records_.settings, mode_, console,
                             platform::real_system());
    out_ = console.out();
    err_ = console.err();
    const std::string first_line = "Reading filelist '" + path + "' ...\n";
    // Output shorter than the expected line simply compares unequal, as substr from 0 cannot
    // throw. EXPECT is used because a fatal ASSERT does not compile in a function that returns a
    // value.
    EXPECT_EQ(out_.substr(0, first_line.size()), first_line);
    return exit_status(loaded_.error);
  }

  // Back to a run's start: default settings, the OS/2 text mode.
  void reset() {
    // The entries go first, then settings, areas and mode. Values a test wants must be set after
    // this call, or they are lost.
    clear_entry_list(records_.pool, records_.candidates);
    records_.settings = Settings{};
    records_.areas = AreaTable{};
    mode_ = TextMode::os2;
  }

  // The kept entries, in list order.
  std::vector<Kept> kept_entries() {
    std::vector<Kept> kept;
    for (const FileEntry* entry = records_.candidates.head; entry != nullptr; entry = entry->next) {
      // The stored length must agree with the terminated text of the key, and a freshly loaded
      // entry must not yet count any group members.
      EXPECT_EQ(entry->key_length, static_cast<std::int16_t>(std::string(entry->key).size()));
      EXPECT_EQ(entry->group_count, 0);
      kept.push_back({entry->key, entry->size, entry->area_index, entry->line_offset});
    }
    return kept;
  }

  test::RunRecords records_;
  // Shortcut into records_. Assigning a new Settings in reset() changes the object in place, so
  // the reference stays valid.
  Settings& settings_ = records_.settings;
  LoadResult loaded_;
  TextMode mode_ = TextMode::os2;
  std::string out_;
  std::string err_;
  test::TempDir dir_;
};

// `key` matters only when `kept` is true. `skipped` is 1 only for a name dropped by its extension;
// a name dropped for its short key is not counted.
struct NameCase {
  std::string line;
  bool kept;
  std::string key;
  int skipped;
};

TEST_F(LoadPassTest, NamesGiveKeysOrAreDropped) {
  // Keys drop characters such as '_' and '-', stop at the first dot and are cut at 8; under 4
  // characters the entry is dropped. X_Y_Z.ZIP gives XYZ, three characters, so it goes, while
  // WXYZ.ZIP stays. The extension is sought anywhere in the cut name and case counts. The literal
  // with \xE9 is split because the hex escape would otherwise take in the E and F behind it.
  const std::vector<NameCase> cases{
      {"X_Y_Z.ZIP 100", false, "", 0},
      {".PROFILE", false, "", 0},
      {"README", true, "README", 0},
      {"MY_FILE1.ZIP", true, "MYFILE1", 0},
      {"VERYLONGFILENAME.ZIP", true, "VERYLONG", 0},
      // The name is cut at 13 characters, before its extension.
      {"VERYLONGNAME1.GIF", true, "VERYLONG", 0},
      {"PICTURE.GIF", false, "", 1},
      {"PICTURE.gif", true, "PICTURE", 0},
      {"BOTH.JPG.ZIP", false, "", 1},
      {"X.GIF", false, "", 1},
      {"ABC.ZIP", false, "", 0},
      {"WXYZ.ZIP", true, "WXYZ", 0},
      {"A1B2C3D4E5.ZIP", true, "A1B2C3D4", 0},
      {"AB-CD\xE9"
       "EF.ZIP",
       true, "ABCDEF", 0},
      {"TABBED\t.GIF", true, "TABBED", 0},
      {"A.B.CDEFG.ZIP", false, "", 0},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.line);
    reset();
    ASSERT_EQ(load(dir_.write("names.lst", c.line + " 05-16-95 description\n")), 0);
    // A single line at the start of the list always has offset 0 and area 0, and without a size
    // column its size is 0.
    const std::vector<Kept> expected = c.kept ? std::vector<Kept>{{c.key, 0, 0, 0}} : std::vector<Kept>{};
    EXPECT_EQ(kept_entries(), expected);
    EXPECT_EQ(loaded_.file_count, c.kept ? 1 : 0);
    EXPECT_EQ(loaded_.skipped_count, c.skipped);
  }
}

TEST_F(LoadPassTest, GameExampleGivesKeySizeAndLength) {
  // Columns count from zero: GAME_12.ZIP fills 0 to 10, the blank is 11, and 812 starts at 12.
  settings_.size_column = 12;
  ASSERT_EQ(load(dir_.write("game.lst", "GAME_12.ZIP 812 05-16-95 A game\n")), 0);
  EXPECT_EQ(kept_entries(), (std::vector<Kept>{{"GAME12", 812, 0, 0}}));
  EXPECT_EQ(records_.candidates.head->key_length, 6);
}

TEST_F(LoadPassTest, NameTokenAndKeyEdges) {
  // One more than the longest name, for the terminating NUL.
  char name[NAME_MAX_LENGTH + 1];
  name_token("VERYLONGNAME1.GIF 100", name);
  EXPECT_STREQ(name, "VERYLONGNAME1");
  name_token("A\tB", name);
  EXPECT_STREQ(name, "A");
  name_token("", name);
  EXPECT_STREQ(name, "");

  char key[KEY_MAX_LENGTH + 1];
  // The return value is the key's length. An empty key is still terminated, so the buffer never
  // keeps what was there before.
  EXPECT_EQ(make_key(key, ""), 0);
  EXPECT_STREQ(key, "");
  EXPECT_EQ(make_key(key, ".PROFILE"), 0);
  EXPECT_STREQ(key, "");
  // Letters keep their case, the underscore is left out, and the dot ends the key before the 9:
  // three and three make 6.
  EXPECT_EQ(make_key(key, "abc_DEF.9"), 6);
  EXPECT_STREQ(key, "abcDEF");
}

struct SizeCase {
  std::string text;
  std::int32_t column;
  std::int32_t size;
};

TEST_F(LoadPassTest, SizeAtColumn) {
  const std::string game = "GAME_12.ZIP 812 05-16-95 A game";
  // Reading starts at the column, skips white space, takes an optional sign and then digits up to
  // the first other character. A sign followed by a blank gives 0, and numbers beyond 32 bits stop
  // at the nearest limit. In the F.ZIP rows column 5 is the white space right behind the name.
  const std::vector<SizeCase> cases{
      {game, 12, 812},
      {game, 11, 812},  // white space before the number is skipped
      {game, 13, 12},
      {game, 16, 5},                                      // "05" of the date
      {game, 18, -16},                                    // "-16" of the date
      {game, 1, 0},                                       // letters: no number
      {game, static_cast<std::int32_t>(game.size()), 0},  // at the end of the text
      {game, 500, 0},                                     // beyond the text
      {game, -1, 0},                                      // negative column
      {"F.ZIP +42", 5, 42},
      {"F.ZIP\t 77x", 5, 77},
      {"F.ZIP - 5", 5, 0},
      {"F.ZIP 2147483647", 5, INT32_MAX},
      {"F.ZIP -2147483648", 5, INT32_MIN},
      {"F.ZIP 99999999999", 5, INT32_MAX},
      {"F.ZIP -99999999999", 5, INT32_MIN},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.text + " at " + std::to_string(c.column));
    EXPECT_EQ(size_at_column(c.text.c_str(), c.text.size(), c.column), c.size);
  }
}

TEST_F(LoadPassTest, SizeReadFromTheAssembledText) {
  // The column reaches into the continuation line.
  settings_.size_column = 9;
  ASSERT_EQ(load(dir_.write("cont.lst", "FILE.ZIP\n  1234 bytes\n")), 0);
  EXPECT_EQ(kept_entries(), (std::vector<Kept>{{"FILE", 1234, 0, 0}}));
}

TEST_F(LoadPassTest, SizeColumnOutsideTheTextGivesZero) {
  // One column lies far behind the text, one before it. The entry is kept either way, as a missing
  // size is no reason to drop it.
  for (const std::int32_t column : {200, -3}) {
    SCOPED_TRACE(column);
    reset();
    settings_.size_column = column;
    ASSERT_EQ(load(dir_.write("outside.lst", "FILE.ZIP 1234\n")), 0);
    EXPECT_EQ(kept_entries(), (std::vector<Kept>{{"FILE", 0, 0, 0}}));
  }
}

// `empty_extension` replaces the default skip list by a single empty string. `skipped` counts
// drops by extension only, not those by size.
struct OrderCase {
  const char* name;
  std::int32_t size_column;
  std::int32_t min_size;
  bool empty_extension;
  std::vector<Kept> kept;
  int skipped;
};

// The matcher of a load pass answers as a plain search for every extension
// in the name does.
TEST_F(LoadPassTest, SkipExtensionMatcherAgreesWithTheTest) {
  // The sets cover overlapping extensions, one that is a character longer than the name TOOLONGEX,
  // an empty string and no extension at all.
  const std::vector<std::vector<std::string>> extension_sets{{".GIF", ".JPG", ".BMP"}, {"AB", "ABC", "C"}, {".ZIP"},
                                                             {"TOOLONGEXT"},           {"X", ""},          {}};
  const std::vector<std::string> names{"PICTURE.GIF", "PICTURE.gif", "A.JPGX", "ABXAB",     "XABC", "ZIP",
                                       ".ZIP",        "C",           "",       "TOOLONGEX", "GIF.", "BOTH.JPG.ZIP"};
  for (const auto& extensions : extension_sets) {
    // Slots beyond the count keep strings of earlier sets: the set with only .ZIP leaves ABC and C
    // behind it. A matcher that ignored the count would wrongly match XABC there.
    settings_.skip_extension_count = static_cast<std::int32_t>(extensions.size());
    for (std::size_t i = 0; i < extensions.size(); ++i) {
      settings_.skip_extensions[i] = extensions[i];
    }
    const SkipExtensionMatcher matcher(settings_);
    for (const std::string& name : names) {
      // An empty extension is found at position 0 of every name, even the empty one, while an
      // empty set gives false for all names.
      const bool contained = std::any_of(extensions.begin(), extensions.end(), [&](const std::string& extension) {
        return name.find(extension) != std::string::npos;
      });
      EXPECT_EQ(matcher.matches(name.c_str()), contained)
          << "'" << name << "' with " << extensions.size() << " extensions";
    }
  }
}

TEST_F(LoadPassTest, SizeTestComesBeforeExtensionTestBeforeKeyTest) {
  // size_and_extension_order.lst: SMALL.GIF 499, LARGE.GIF 600, X.GIF 600,
  // EXACT.ZIP 500, BELOW.ZIP 499, NONUM.ZIP without a number, ABOVE.ZIP 501;
  // the sizes stand at column 13, each line is 17 bytes.
  const std::vector<OrderCase> cases{
      {"minimum 500", 13, 500, false, {{"EXACT", 500, 0, 51}, {"ABOVE", 501, 0, 102}}, 2},
      {"no minimum",
       13,
       0,
       false,
       {{"EXACT", 500, 0, 51}, {"BELOW", 499, 0, 68}, {"NONUM", 0, 0, 85}, {"ABOVE", 501, 0, 102}},
       3},
      {"minimum without size column",
       0,
       500,
       false,
       {{"EXACT", 0, 0, 51}, {"BELOW", 0, 0, 68}, {"NONUM", 0, 0, 85}, {"ABOVE", 0, 0, 102}},
       3},
      // An empty extension is in every name: every entry that passes the
      // size test is skipped and counted.
      {"empty extension", 13, 500, true, {}, 4},
      {"empty extension, no size column", 0, 500, true, {}, 7},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    settings_.size_column = c.size_column;
    settings_.min_size = c.min_size;
    if (c.empty_extension) {
      settings_.skip_extensions[0] = "";
      settings_.skip_extension_count = 1;
    }
    ASSERT_EQ(load(test::data_path("reader/size_and_extension_order.lst")), 0);
    EXPECT_EQ(kept_entries(), c.kept);
    EXPECT_EQ(loaded_.file_count, static_cast<std::int32_t>(c.kept.size()));
    EXPECT_EQ(loaded_.skipped_count, c.skipped);
  }
}

TEST_F(LoadPassTest, EntriesCarryTheirAreaAndPosition) {
  settings_.skip_areas[0] = "Skipped";
  settings_.skip_area_count = 1;
  records_.areas.area_count = 50;  // left from nothing: the pass starts afresh
  const std::string path = test::data_path("reader/area_indices.lst");
  ASSERT_EQ(load(path), 0);
  // load() compares only the beginning of the output; here the whole must match, so a successful
  // pass prints nothing more.
  EXPECT_EQ(out_, "Reading filelist '" + path + "' ...\n");
  EXPECT_EQ(err_, "");
  EXPECT_EQ(kept_entries(),
            (std::vector<Kept>{{"ZERO", 0, 0, 0}, {"FIRST", 0, 1, 38}, {"SECOND", 0, 2, 103}, {"THIRD", 0, 3, 131}}));
  // Slot 0 holds the entries that stand before any area line and is not part of the count, so with
  // 3 areas slot 3 is the last one used.
  EXPECT_EQ(records_.areas.area_count, 3);
  EXPECT_EQ(records_.areas.slots[0].name, "**none**");
  EXPECT_EQ(records_.areas.slots[3].name, "Third");
  EXPECT_EQ(loaded_.file_count, 4);
  EXPECT_EQ(loaded_.skipped_count, 0);
}

// Each pass counts its own skipped entries: nothing carries over from an
// earlier one.
TEST_F(LoadPassTest, SkippedCountIsThePassOwn) {
  const std::string path = dir_.write("one.lst", "PICTURE.GIF\nREADME\n");
  // There is no reset() between the passes on purpose: a counter that carried over would show 2 in
  // the second.
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_EQ(load(path), 0);
    EXPECT_EQ(loaded_.skipped_count, 1);
    EXPECT_EQ(loaded_.file_count, 1);
  }
}

TEST_F(LoadPassTest, ListOfAreaAndDecorationLinesOnlyGivesNothing) {
  // The indented line would continue an entry, but none is open here. The area line is registered
  // even though no entry follows it.
  ASSERT_EQ(load(dir_.write("frame.lst", "*****\nArea : Games\n|  |\n  indented\n\n")), 0);
  EXPECT_EQ(records_.candidates.count, 0);
  EXPECT_EQ(loaded_.file_count, 0);
  EXPECT_EQ(loaded_.skipped_count, 0);
  EXPECT_EQ(records_.areas.area_count, 1);
}

// `code` is the exit status and `message` the text on the error stream; the "ERROR: " before it
// goes to standard output.
struct FailureCase {
  const char* name;
  std::string path;
  int code;
  const char* message;
};

TEST_F(LoadPassTest, FailuresEndThePassWithTheirCode) {
  std::string many_areas = "FIRST.ZIP\n";
  // An entry stands before the first area and behind each one, so entries have already been kept
  // when the area table runs out.
  for (int i = 1; i <= 200; ++i) {
    many_areas += "Area : A" + std::to_string(i) + "\nENTRY" + std::to_string(i) + ".ZIP\n";
  }
#if !defined(_WIN32)
  // Opening a FIFO for reading waits for a writer, so this object must live until the loop below
  // is done. The open succeeds, but a pipe has no file position, and the pass ends at tell.
  test::FifoWithWriter fifo(dir_, "list.fifo");
  fifo.write_bytes("FIFO.ZIP\n");
#endif
  const std::vector<FailureCase> cases {
    {"missing file", (dir_.path() / "missing.lst").string(), exit_status(ErrorCode::open), "unable to open file.\n"},
        {"empty name", "", exit_status(ErrorCode::open), "unable to open file.\n"},
        {"directory", dir_.path().string(), test::DIRECTORY_AS_LIST.code, test::DIRECTORY_AS_LIST.message},
#if !defined(_WIN32)
        {"pipe", fifo.path(), exit_status(ErrorCode::tell), "fatal: tell operation failed!\n"},
#endif
        {"200 areas", dir_.write("many_areas.lst", many_areas), exit_status(ErrorCode::too_many_areas),
         "too many areas tags!\n"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    EXPECT_EQ(load(c.path), c.code);
    EXPECT_EQ(out_, "Reading filelist '" + c.path + "' ...\n\nERROR: ");
    EXPECT_EQ(err_, c.message);
    // A failed pass leaves no partial list behind, not even the entries read before the failure,
    // as in the case with 200 areas.
    EXPECT_EQ(records_.candidates.head, nullptr);
    EXPECT_EQ(records_.candidates.tail, nullptr);
    EXPECT_EQ(records_.candidates.count, 0);
  }
}

// DOS: a Ctrl-Z behind an entry ends that entry only; one met while
// looking for an entry ends the list. OS/2 reads it as a character of the
// name, which the key leaves out.
TEST_F(LoadPassTest, CtrlZEndsAnEntryOrTheList) {
  // The literals are split after \x1a because the B of BRAVO would be read as another hex digit.
  const std::string behind_entry = dir_.write("behind.lst",
                                              "ALPHA.ZIP\n\x1a"
                                              "BRAVO.ZIP\n");
  const std::string after_empty = dir_.write("empty.lst",
                                             "ALPHA.ZIP\n\n\x1a"
                                             "BRAVO.ZIP\n");
  mode_ = TextMode::dos;
  ASSERT_EQ(load(behind_entry), 0);
  // ALPHA.ZIP and its line end take 10 bytes and the Ctrl-Z is byte 10. DOS consumes it as the end
  // of ALPHA, so BRAVO starts at 11.
  EXPECT_EQ(kept_entries(), (std::vector<Kept>{{"ALPHA", 0, 0, 0}, {"BRAVO", 0, 0, 11}}));
  reset();
  // Must follow reset(), which puts the mode back to OS/2.
  mode_ = TextMode::dos;
  ASSERT_EQ(load(after_empty), 0);
  // The empty line has already ended ALPHA, so the Ctrl-Z is met while looking for the next entry
  // and BRAVO is not reached.
  EXPECT_EQ(kept_entries(), (std::vector<Kept>{{"ALPHA", 0, 0, 0}}));
  reset();
  ASSERT_EQ(load(behind_entry), 0);
  // In OS/2 mode the Ctrl-Z belongs to the second line, whose offset is therefore 10 and not 11.
  EXPECT_EQ(kept_entries(), (std::vector<Kept>{{"ALPHA", 0, 0, 0}, {"BRAVO", 0, 0, 10}}));
}

}  // namespace
