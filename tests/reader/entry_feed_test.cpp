// The entry feed: the entries of a LineReader, in the same order and with
// the same areas, handed over across batches from another thread, with the
// errors of reading raised after the entries that came before them.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/errors.h"
#include "reader/entry_feed.h"
#include "reader/line_reader.h"
#include "reader/reader_support.h"
#include "support/test_support.h"

using namespace trevik;

namespace {

struct Entry {
  std::string text;
  std::int64_t offset;
  std::int32_t area;
  bool operator==(const Entry& other) const {
    return text == other.text && offset == other.offset && area == other.area;
  }
};

std::ostream& operator<<(std::ostream& os, const Entry& entry) {
  return os << "{\"" << entry.text << "\" @" << entry.offset << " area " << entry.area << "}";
}

// A list of `count` entries over several areas, some with continuation
// lines, some behind decoration: far more than one batch.
std::string many_entries(int count) {
  std::string list = "****** header ******\n";
  for (int i = 0; i < count; ++i) {
    if (i % 1000 == 0) {
      list += "Area : part " + std::to_string(i / 1000) + "\n";
    }
    list += "FILE" + std::to_string(i) + ".ZIP " + std::to_string(i * 7) + " entry\n";
    if (i % 3 == 0) {
      list += "        continued " + std::to_string(i) + "\n";
    }
  }
  return list;
}

std::vector<Entry> read_by_line_reader(const std::string& path, AreaTable& areas) {
  reset_area_table(areas);
  const Settings settings{};
  LineReader reader(TextMode::os2, areas, settings);
  std::unique_ptr<EntryText> text = new_entry_text(ENTRY_TEXT_CAPACITY);
  const auto list = test::open_list(path);
  reader.open_list_file(*list);
  std::vector<Entry> entries;
  while (reader.next_entry(*text)) {
    entries.push_back({text->text.get(), text->line_offset, areas.area_count});
  }
  return entries;
}

std::vector<Entry> read_by_feed(const std::string& path, AreaTable& areas, bool threaded) {
  reset_area_table(areas);
  const Settings settings{};
  const auto list = test::open_list(path);
  EntryFeed feed(platform::real_system(), *list, new_entry_text(ENTRY_TEXT_CAPACITY), TextMode::os2, areas, settings,
                 threaded);
  std::vector<Entry> entries;
  FedEntry fed{};
  while (feed.next(fed)) {
    EXPECT_EQ(std::string(fed.text).size(), fed.length);
    entries.push_back({fed.text, fed.line_offset, fed.area_index});
  }
  EXPECT_FALSE(feed.next(fed));  // it stays done
  feed.close();
  return entries;
}

// Each test runs with the reading thread and without it.
class EntryFeedTest : public ::testing::TestWithParam<bool> {
 protected:
  bool threaded() const { return GetParam(); }
  void SetUp() override { reset_area_table(areas_); }
  test::TempDir dir_;
  AreaTable areas_;
  const Settings settings_{};
};

TEST_P(EntryFeedTest, SameEntriesAsTheLineReader) {
  const std::string path = dir_.write("many.lst", many_entries(20000));
  AreaTable by_reader;
  AreaTable by_feed;
  const std::vector<Entry> expected = read_by_line_reader(path, by_reader);
  ASSERT_EQ(expected.size(), 20000u);
  EXPECT_EQ(read_by_feed(path, by_feed, threaded()), expected);
  EXPECT_EQ(by_feed.area_count, 20);
  EXPECT_EQ(by_feed.slots[20].name, by_reader.slots[20].name);
}

// 5,000 entries, then more areas than there are slots: every entry comes,
// then the error.
TEST_P(EntryFeedTest, ErrorComesAfterTheEntriesBeforeIt) {
  std::string list;
  for (int i = 0; i < 5000; ++i) {
    list += "FILE" + std::to_string(i) + ".ZIP entry\n";
  }
  for (int i = 0; i < 300; ++i) {
    list += "Area : " + std::to_string(i) + "\n";
  }
  const std::string path = dir_.write("areas.lst", list);
  const auto file = test::open_list(path);
  EntryFeed feed(platform::real_system(), *file, new_entry_text(ENTRY_TEXT_CAPACITY), TextMode::os2, areas_, settings_,
                 threaded());
  FedEntry fed{};
  int entries = 0;
  try {
    while (feed.next(fed)) {
      EXPECT_EQ(fed.area_index, 0);
      ++entries;
    }
    ADD_FAILURE() << "no error raised";
  } catch (const PhaseError& error) {
    EXPECT_EQ(error.code, ErrorCode::too_many_areas);
  }
  EXPECT_EQ(entries, 5000);
}

TEST_P(EntryFeedTest, UnreadableFileRaisesAtTheFirstEntry) {
  const std::unique_ptr<platform::ReadableFile> folder = platform::real_system().open_readable(dir_.path().string());
  if (folder == nullptr) {
    GTEST_SKIP() << "this system refuses to open a directory as a file";
  }
  EntryFeed feed(platform::real_system(), *folder, new_entry_text(ENTRY_TEXT_CAPACITY), TextMode::dos, areas_,
                 settings_, threaded());
  FedEntry fed{};
  try {
    feed.next(fed);
    ADD_FAILURE() << "no error raised";
  } catch (const PhaseError& error) {
    EXPECT_EQ(error.code, ErrorCode::read);
  }
}

// A feed given up after a few entries stops its reading: the areas show
// how far the list was read, at most a few batches beyond the entries
// taken of a list of 150 areas, and nothing reads on after close().
TEST_P(EntryFeedTest, ClosedEarly) {
  const std::string path = dir_.write("many.lst", many_entries(150000));
  for (int taken : {0, 1, 4096, 10000}) {
    SCOPED_TRACE(taken);
    reset_area_table(areas_);
    const auto list = test::open_list(path);
    EntryFeed feed(platform::real_system(), *list, new_entry_text(ENTRY_TEXT_CAPACITY), TextMode::os2, areas_,
                   settings_, threaded());
    FedEntry fed{};
    for (int i = 0; i < taken; ++i) {
      ASSERT_TRUE(feed.next(fed));
    }
    feed.close();
    const std::int32_t read_so_far = areas_.area_count;
    EXPECT_LE(read_so_far, (taken + 6 * 4096) / 1000 + 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(areas_.area_count, read_so_far);
    feed.close();
  }
}

INSTANTIATE_TEST_SUITE_P(Reading, EntryFeedTest, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
  return std::string(info.param ? "OnItsOwnThread" : "OnTheCallersThread");
});

}  // namespace
