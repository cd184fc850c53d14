// The list mapped into memory, and what becomes of the mapping when another
// program shortens the file meanwhile.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "reader/list_mapping.h"
#include "support/test_support.h"

using namespace trevik;

namespace {

std::size_t page() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }

// Lines of 16 characters, each with its number, over a few pages.
std::string numbered_lines(std::size_t bytes) {
  std::string text;
  for (int line = 0; text.size() < bytes; ++line) {
    std::string number = std::to_string(line);
    text += "LINE" + std::string(10 - number.size(), '0') + number + " \n";
  }
  text.resize(bytes);
  return text;
}

TEST(ListMapping, MapsTheFileAndGivesItBack) {
  test::TempDir dir;
  const std::string text = numbered_lines(3 * page() + 100);
  const std::string path = dir.write("list.txt", text);
  for (int round = 0; round < 6; ++round) {  // more than can be mapped at once
    SCOPED_TRACE(round);
    ListImage image;
    map_list_image(path, text.size(), image);
    ASSERT_TRUE(image.holds(path));
    EXPECT_EQ(std::string(image.bytes.get(), image.size), text);
    EXPECT_FALSE(image.damaged());
  }
  ListImage empty;
  map_list_image(dir.write("empty.txt", ""), 0, empty);
  EXPECT_EQ(empty.bytes, nullptr);
  ListImage missing;
  map_list_image((dir.path() / "missing.txt").string(), 10, missing);
  EXPECT_EQ(missing.bytes, nullptr);
}

// The bytes the file lost read as NUL, the program goes on, and the image
// says it is damaged; so does a line reader that reads from it, for every
// line from then on. A mapping made afterwards starts undamaged.
TEST(ListMapping, AFileShortenedWhileMappedReadsAsDamaged) {
  test::TempDir dir;
  const std::size_t kept = page() + 40;
  const std::string text = numbered_lines(4 * page());
  const std::string path = dir.write("list.txt", text);
  ListImage image;
  map_list_image(path, text.size(), image);
  ASSERT_TRUE(image.holds(path));
  LineAtOffsetReader reader(TextMode::os2);
  ASSERT_TRUE(reader.open(path, &image));
  char line[LINE_BUFFER_SIZE];
  ASSERT_TRUE(reader.read_line_at(16, line));
  EXPECT_STREQ(line, "LINE0000000001 \n");

  std::filesystem::resize_file(path, kept);
  const std::string after(image.bytes.get(), image.size);  // every page read
  EXPECT_TRUE(image.damaged());
  EXPECT_EQ(after.substr(0, kept), text.substr(0, kept));
  EXPECT_EQ(after.substr(kept), std::string(text.size() - kept, '\0'));
  EXPECT_FALSE(reader.read_line_at(16, line));
  EXPECT_FALSE(reader.read_line_at(static_cast<std::int64_t>(3 * page()), line));
  reader.close();

  ListImage again;
  map_list_image(path, kept, again);
  ASSERT_TRUE(again.holds(path));
  EXPECT_FALSE(again.damaged());
  EXPECT_EQ(std::string(again.bytes.get(), again.size), text.substr(0, kept));
}

}  // namespace
