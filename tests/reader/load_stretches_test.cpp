// The load pass in stretches side by side: where a list is cut, and that a
// list loaded so keeps what the same list loaded in one piece keeps, with
// areas, skip areas, continuation lines, DOS text and errors.
#include "reader/load_stretches.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "base/errors.h"
#include "options/flavour.h"
#include "options/settings.h"
#include "platform/platform.h"
#include "reader/load_pass.h"
#include "reader/reader_support.h"
#include "support/console_capture.h"
#include "support/records.h"
#include "support/test_support.h"

using namespace trevik;

namespace {

// Loads the same generated list in one piece and in several stretches and compares the two
// outcomes as plain values. A list is built as text, written to a temporary folder and loaded
// through load(), which flattens entries, areas, counts, console text and exit status into one
// comparable record. Other tests call find_stretch_starts() directly and check the offsets against
// the bytes of the list, since equal results alone would not show that a list was cut at all.
// Expected places and names follow from the numbering in list_of_areas(), so a change there
// reaches the tests as well.
struct Loaded {
  int status = 0;
  std::vector<std::string> entries;  // key, size, area and position of each
  std::vector<std::string> areas;    // the names of slots 1 on
  std::int32_t files = 0;
  std::int32_t skipped = 0;
  std::string out;
  std::string err;
  // Compares each field, so a field added here must not depend on the number of threads or on
  // timing.
  bool operator==(const Loaded&) const = default;
};

// GoogleTest finds this by its name and prints a short summary when two loads differ, in place of
// the raw bytes of the struct.
void PrintTo(const Loaded& loaded, std::ostream* os) {
  *os << "status " << loaded.status << ", " << loaded.entries.size() << " entries, " << loaded.areas.size()
      << " areas, " << loaded.files << " files, " << loaded.skipped << " skipped";
}

// Every call starts from fresh records and its own console, so no state passes from one load to
// the next. The results are copied into strings because the records end with this function.
Loaded load(const std::string& path, const Settings& settings, TextMode mode, const LoadTuning& tuning) {
  test::RunRecords records;
  records.settings = settings;
  records.settings.list_file = path;
  test::ConsoleCapture console;
  const LoadResult result = load_file_list(records.candidates, records.pool, records.areas, records.settings, mode,
                                           console, platform::real_system(), tuning);
  Loaded loaded;
  loaded.status = exit_status(result.error);
  for (const FileEntry* entry = records.candidates.head; entry != nullptr; entry = entry->next) {
    // The position is part of the text, so an offset counted from the start of a stretch instead
    // of the start of the file shows as a difference.
    loaded.entries.push_back(std::string(entry->key) + " " + std::to_string(entry->size) + " " +
                             std::to_string(entry->area_index) + " @" + std::to_string(entry->line_offset));
  }
  // After a failed load the area names stay empty, so failing loads are compared without them.
  for (std::int32_t slot = 1; result.ok() && slot <= records.areas.area_count; ++slot) {
    loaded.areas.push_back(records.areas.slots[static_cast<std::size_t>(slot)].name);
  }
  loaded.files = result.file_count;
  loaded.skipped = result.skipped_count;
  loaded.out = console.out();
  loaded.err = console.err();
  // The pool may hold only the entries still on the candidate list; an entry dropped on the way
  // and not returned makes the live count larger.
  EXPECT_EQ(records.pool.live(), static_cast<std::size_t>(records.candidates.count)) << "dropped entries went back";
  return loaded;
}

// Areas, some of them skipped, with entries, continuation lines (one of
// them holding the trigger), long lines, stray indented, empty and
// decoration lines.
std::string list_of_areas(int areas, const std::string& line_end) {
  // An entry ahead of the first area line covers the time when no area is known yet.
  std::string list = "EARLY1.ZIP     10  before any area" + line_end;
  for (int area = 0; area < areas; ++area) {
    // Areas 1, 4, 7 and so on are the "Adult" ones; area 16 is one too, as 16 % 3 is 1.
    list += (area % 3 == 1 ? "Area : Adult " : "Area : Files ") + std::to_string(area) + line_end;
    for (int e = 0; e < 5; ++e) {
      list += "FILE" + std::to_string(area * 10 + e) + ".ZIP   " + std::to_string(100 + e) + "  a file" + line_end;
      if (e % 3 == 0) {
        list += "      goes on; Area : not an area" + line_end;
      }
      if (e == 4) {
        // At 304 characters this line exceeds the 249 that one read returns, so its rest comes
        // back as a further read that begins with 'x' though no line feed stands before it.
        list += "LONG" + std::string(300, 'x') + line_end + "   and on" + line_end;
      }
    }
    if (area % 5 == 0) {
      list += "   stray indented" + line_end + line_end + "*** decoration ***" + line_end;
    }
  }
  return list;
}

struct StretchCase {
  const char* name;
  std::string list;
  TextMode mode;
  const char* trigger;
  int status;            // of the load in one piece
  bool skipping = true;  // the "Adult" areas are skipped
};

std::vector<StretchCase> stretch_cases() {
  // Area 15 is divisible by 5 and so ends with the decoration line; the Ctrl-Z goes right behind
  // it, as the first byte of the line that names area 16.
  std::string ctrl_z = list_of_areas(30, "\r\n");
  // Behind a decoration line, so not within an entry: it ends the DOS list.
  ctrl_z.insert(ctrl_z.find("Area : Adult 16"), "\x1a");
  std::string lone_crs = list_of_areas(30, "\r\n");
  // After the insertion "a file" stands at at + 1, so the search must resume beyond that or it
  // would find the same text forever.
  for (std::size_t at = lone_crs.find("a file"); at != std::string::npos; at = lone_crs.find("a file", at + 8)) {
    lone_crs.insert(at, "\r");  // the byte behind is taken as it is
  }
  return {
      {"areas, OS/2", list_of_areas(40, "\n"), TextMode::os2, "Area : ", 0},
      {"areas, none skipped", list_of_areas(40, "\n"), TextMode::os2, "Area : ", 0, false},
      {"areas, DOS, CR LF", list_of_areas(40, "\r\n"), TextMode::dos, "Area : ", 0},
      {"no area trigger", list_of_areas(40, "\n"), TextMode::os2, "", 0},
      {"DOS, a Ctrl-Z halfway", ctrl_z, TextMode::dos, "Area : ", 0},
      {"DOS, lone carriage returns", lone_crs, TextMode::dos, "Area : ", 0},
      {"too many areas", list_of_areas(260, "\n"), TextMode::os2, "Area : ", exit_status(ErrorCode::too_many_areas)},
  };
}

// load() puts its own path over list_file, so only direct calls of find_stretch_starts() need to
// pass one.
Settings settings_with(const char* trigger, const std::string& list_file = {}, bool skipping = true) {
  Settings settings;
  settings.list_file = list_file;
  settings.area_trigger = trigger;
  settings.size_column = 15;
  if (skipping) {
    settings.skip_areas[0] = "Adult";
    settings.skip_area_count = 1;
  }
  return settings;
}

TEST(LoadStretches, KeepWhatOnePieceKeeps) {
  test::TempDir dir;
  for (const StretchCase& c : stretch_cases()) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.write("stretches.lst", c.list);
    const Settings settings = settings_with(c.trigger, {}, c.skipping);
    // One thread and no stretch size give the load in one piece that the others are measured
    // against.
    const Loaded whole = load(path, settings, c.mode, LoadTuning{0, 1});
    ASSERT_EQ(whole.status, c.status);
    if (c.status == 0) {
      // Guards against two nearly empty results agreeing.
      ASSERT_GT(whole.entries.size(), 20U);
    }
    // An area of this list takes a little over 500 bytes, so the sizes are less than one area,
    // somewhat more than one, and several.
    for (const std::size_t bytes : {std::size_t{40}, std::size_t{700}, std::size_t{5000}}) {
      SCOPED_TRACE("stretches of " + std::to_string(bytes) + " bytes");
      Settings named = settings;
      named.list_file = path;
      // Without at least two starts the comparison below would only set one piece against another.
      ASSERT_GE(find_stretch_starts(*test::open_list(path), static_cast<std::int64_t>(c.list.size()), 4, c.mode, named)
                    .size(),
                2U)
          << "the list is cut";
      for (const unsigned threads : {3U, 4U, 8U}) {
        EXPECT_EQ(load(path, settings, c.mode, LoadTuning{bytes, threads}), whole) << threads << " threads";
      }
    }
  }
}

TEST(LoadStretches, CtrlZHalfwayEndsTheDosList) {
  const std::vector<StretchCase> cases = stretch_cases();
  // The case is found by its name, so this text and the one in stretch_cases() must change
  // together. The reference points into cases, which has to outlive it.
  const StretchCase& c = *std::find_if(cases.begin(), cases.end(), [](const StretchCase& candidate) {
    return std::string(candidate.name) == "DOS, a Ctrl-Z halfway";
  });
  test::TempDir dir;
  const std::string path = dir.write("ctrl_z.lst", c.list);
  // Both ways of loading are held to a fixed area name, because comparing them with each other
  // would also pass if both read on past the Ctrl-Z. In the second, areas 16 to 29 lie behind the
  // end of the list and must leave nothing.
  for (const LoadTuning& tuning : {LoadTuning{0, 1}, LoadTuning{40, 4}}) {
    const Loaded loaded = load(path, settings_with(c.trigger), c.mode, tuning);
    ASSERT_FALSE(loaded.areas.empty());
    EXPECT_EQ(loaded.areas.back(), "Files 15");
  }
}

// Each stretch after the first starts behind a line feed, at a line that
// is not indented; where areas are skipped, at an area line.
TEST(LoadStretches, StartAtLinesThatBeginAfresh) {
  test::TempDir dir;
  const std::string list = list_of_areas(40, "\r\n");
  const std::string path = dir.write("starts.lst", list);
  const auto size = static_cast<std::int64_t>(list.size());
  struct Case {
    const char* trigger;
    bool skipping;
    bool area_lines;  // every start is one
  };
  // Only skipping together with a trigger calls for area lines; with either one absent, any line
  // that is not indented serves.
  for (const Case& c : {Case{"Area : ", true, true}, Case{"Area : ", false, false}, Case{"", true, false}}) {
    SCOPED_TRACE(std::string("trigger '") + c.trigger + "'" + (c.skipping ? ", skipping" : ""));
    const std::vector<std::int64_t> starts =
        find_stretch_starts(*test::open_list(path), size, 8, TextMode::dos, settings_with(c.trigger, path, c.skipping));
    ASSERT_EQ(starts.size(), 8U) << "every eighth of the list holds an area line";
    EXPECT_EQ(starts[0], 0);
    bool other_lines = false;
    // Begins at 1 because the first start is 0 and has no byte before it to look at.
    for (std::size_t k = 1; k < starts.size(); ++k) {
      const auto at = static_cast<std::size_t>(starts[k]);
      EXPECT_GT(starts[k], starts[k - 1]);
      EXPECT_EQ(list[at - 1], '\n');
      EXPECT_NE(list[at], ' ');
      const bool area_line = list.compare(at, 7, "Area : ") == 0;
      other_lines = other_lines || !area_line;
      if (c.area_lines) {
        EXPECT_TRUE(area_line) << list.substr(at, 20);
      }
    }
    // In the looser cases at least one start must be some other line, which shows that the search
    // did not wait for an area line.
    EXPECT_EQ(other_lines, !c.area_lines) << "the first line not indented will do";
  }
}

TEST(LoadStretches, AListWithoutPlacesToCutIsOneStretch) {
  test::TempDir dir;
  // The only line that is not indented is the first, at offset 0, so both searches below find
  // nowhere else to begin.
  std::string list = "ONLY.ZIP 1\n";
  for (int i = 0; i < 200; ++i) {
    list += "    continued " + std::to_string(i) + "\n";
  }
  const std::string path = dir.write("uncut.lst", list);
  EXPECT_EQ(find_stretch_starts(*test::open_list(path), static_cast<std::int64_t>(list.size()), 4, TextMode::os2,
                                settings_with("Area : ", path)),
            std::vector<std::int64_t>{0});
  // Without a trigger any line not indented will do.
  EXPECT_EQ(find_stretch_starts(*test::open_list(path), static_cast<std::int64_t>(list.size()), 4, TextMode::os2,
                                settings_with("", path)),
            std::vector<std::int64_t>{0});
}

}  // namespace
