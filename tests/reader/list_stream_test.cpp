// The list file's text stream: how each flavour turns bytes into lines, the
// line cut at 249 characters, and positions that lead back to their lines.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "reader/list_stream.h"
#include "reader/reader_support.h"
#include "support/fifo.h"
#include "support/test_support.h"

using namespace trevik;
using test::chars;

namespace {

const std::string CTRL_Z = "\x1a";

// One read: what it stored (with its line end, like fgets) and the position
// tell() gave just before it. `eof` marks a read that reported end of file.
struct Read {
  std::string text;
  std::int64_t offset;
  bool eof = false;
  bool operator==(const Read& other) const { return text == other.text && offset == other.offset && eof == other.eof; }
};

Read line(const std::string& text, std::int64_t offset) {
  return {text, offset, false};
}
Read end_at(std::int64_t offset) {
  return {"", offset, true};
}

std::ostream& operator<<(std::ostream& os, const Read& read) {
  os << (read.eof ? "EOF" : "line") << "@" << read.offset << " \"";
  for (unsigned char c : read.text) {
    if (c >= 32 && c < 127) {
      os << c;
    } else {
      os << "\\x" << std::hex << static_cast<int>(c) << std::dec;
    }
  }
  return os << "\"";
}

// Reads `count` times from `stream`, recording each read.
std::vector<Read> read_n(ListStream& stream, std::size_t count) {
  std::vector<Read> reads;
  for (std::size_t i = 0; i < count; ++i) {
    std::int64_t offset = -1;
    EXPECT_TRUE(stream.tell(offset));
    char buffer[LINE_BUFFER_SIZE];
    std::size_t length = 0;
    const ReadStatus status = stream.read_line(buffer, length);
    EXPECT_NE(status, ReadStatus::error);
    if (status == ReadStatus::line) {
      EXPECT_LE(length, static_cast<std::size_t>(LINE_MAX_CHARS));
      EXPECT_EQ(buffer[length], '\0');
      reads.push_back(line(std::string(buffer, length), offset));
    } else {
      reads.push_back(end_at(offset));
    }
  }
  return reads;
}

// Reads until the stream reports end of file twice in a row at the same spot.
std::vector<Read> read_to_end(ListStream& stream) {
  std::vector<Read> reads;
  for (int guard = 0; guard < 100000; ++guard) {
    Read read = read_n(stream, 1).front();
    reads.push_back(read);
    if (read.eof) {
      Read again = read_n(stream, 1).front();
      if (again.eof && again.offset == read.offset) {
        break;
      }
      reads.push_back(again);
    }
  }
  return reads;
}

ReadStatus read_once(ListStream& stream) {
  char buffer[LINE_BUFFER_SIZE];
  std::size_t length = 0;
  return stream.read_line(buffer, length);
}

struct TranslationCase {
  const char* name;
  std::string input;
  std::vector<Read> os2;
  std::vector<Read> dos;
};

std::vector<TranslationCase> translation_cases() {
  const std::string a248 = chars(248, 'a');
  const std::string a249 = chars(249, 'a');
  return {
      {"empty file", "", {}, {}},
      {"line feeds",
       "AB\n\nCD\n",
       {line("AB\n", 0), line("\n", 3), line("CD\n", 4)},
       {line("AB\n", 0), line("\n", 3), line("CD\n", 4)}},
      {"cr lf", "AB\r\nCD\r\n", {line("AB\n", 0), line("CD\n", 4)}, {line("AB\n", 0), line("CD\n", 4)}},
      {"lone cr mid-line", "A\rB\r\nC\n", {line("A\rB\n", 0), line("C\n", 5)}, {line("AB\n", 0), line("C\n", 5)}},
      {"cr cr lf", "A\r\r\nB\n", {line("A\r\n", 0), line("B\n", 4)}, {line("A\r\n", 0), line("B\n", 4)}},
      {"cr cr cr lf", "A\r\r\r\nB\n", {line("A\r\r\n", 0), line("B\n", 5)}, {line("A\r\n", 0), line("B\n", 5)}},
      {"cr at file end", "AB\nCD\r", {line("AB\n", 0), line("CD\r", 3)}, {line("AB\n", 0), line("CD", 3)}},
      {"ctrl-z mid-line",
       "AB" + CTRL_Z + "CD\nEF\n",
       {line("AB" + CTRL_Z + "CD\n", 0), line("EF\n", 6)},
       {line("AB", 0), line("CD\n", 3), line("EF\n", 6)}},
      {"ctrl-z at line start",
       "AB\n" + CTRL_Z + "CD\n",
       {line("AB\n", 0), line(CTRL_Z + "CD\n", 3)},
       {line("AB\n", 0), end_at(3), line("CD\n", 4)}},
      {"ctrl-z as last byte", "AB\n" + CTRL_Z, {line("AB\n", 0), end_at(3)}, {line("AB\n", 0), end_at(3)}},
      {"ctrl-z as last byte behind text", "AB" + CTRL_Z, {line("AB", 0)}, {line("AB", 0)}},
      {"two ctrl-z at the end", "A" + CTRL_Z + CTRL_Z, {line("A" + CTRL_Z, 0)}, {line("A", 0), end_at(2)}},
      {"ctrl-z after a lone cr",
       "AB\r" + CTRL_Z + "CD\n",
       {line("AB\r" + CTRL_Z + "CD\n", 0)},
       {line("AB" + CTRL_Z + "CD\n", 0)}},
      {"no final line end", "AB\nCD", {line("AB\n", 0), line("CD", 3)}, {line("AB\n", 0), line("CD", 3)}},
      {"249 characters",
       a249 + "\nB\n",
       {line(a249, 0), line("\n", 249), line("B\n", 250)},
       {line(a249, 0), line("\n", 249), line("B\n", 250)}},
      {"250 characters", a249 + "b\n", {line(a249, 0), line("b\n", 249)}, {line(a249, 0), line("b\n", 249)}},
      {"300 characters",
       a249 + chars(51, 'b') + "\n",
       {line(a249, 0), line(chars(51, 'b') + "\n", 249)},
       {line(a249, 0), line(chars(51, 'b') + "\n", 249)}},
      {"248 characters and cr lf",
       a248 + "\r\nB\n",
       {line(a248 + "\n", 0), line("B\n", 250)},
       {line(a248 + "\n", 0), line("B\n", 250)}},
      {"249 characters and cr lf", a249 + "\r\n", {line(a249, 0), line("\n", 249)}, {line(a249, 0), line("\n", 249)}},
      // The cut counts characters after translation: the dropped carriage
      // return makes room for one more character in the DOS flavour.
      {"248 characters and a lone cr",
       a248 + "\rx\n",
       {line(a248 + "\r", 0), line("x\n", 249)},
       {line(a248 + "x", 0), line("\n", 250)}},
      {"nul byte",
       std::string("A\0B\nC\n", 6),
       {line(std::string("A\0B\n", 4), 0), line("C\n", 4)},
       {line(std::string("A\0B\n", 4), 0), line("C\n", 4)}},
      // Lines long enough that their bytes are looked at sixteen at a time.
      {"line feed as sixteenth byte",
       chars(15, 'a') + "\n" + chars(20, 'b') + "\n",
       {line(chars(15, 'a') + "\n", 0), line(chars(20, 'b') + "\n", 16)},
       {line(chars(15, 'a') + "\n", 0), line(chars(20, 'b') + "\n", 16)}},
      {"cr lf across sixteen bytes",
       chars(15, 'a') + "\r\n" + chars(20, 'b') + "\n",
       {line(chars(15, 'a') + "\n", 0), line(chars(20, 'b') + "\n", 17)},
       {line(chars(15, 'a') + "\n", 0), line(chars(20, 'b') + "\n", 17)}},
      {"lone cr far into a line",
       chars(20, 'a') + "\r" + chars(10, 'b') + "\n",
       {line(chars(20, 'a') + "\r" + chars(10, 'b') + "\n", 0)},
       {line(chars(20, 'a') + chars(10, 'b') + "\n", 0)}},
      {"ctrl-z far into a line",
       chars(17, 'a') + CTRL_Z + chars(20, 'b') + "\n",
       {line(chars(17, 'a') + CTRL_Z + chars(20, 'b') + "\n", 0)},
       {line(chars(17, 'a'), 0), line(chars(20, 'b') + "\n", 18)}},
      {"nul byte far into a line",
       chars(30, 'a') + std::string(1, '\0') + chars(20, 'b') + "\n",
       {line(chars(30, 'a') + std::string(1, '\0') + chars(20, 'b') + "\n", 0)},
       {line(chars(30, 'a') + std::string(1, '\0') + chars(20, 'b') + "\n", 0)}},
  };
}

TEST(ListStreamTest, TranslatesBytesIntoLines) {
  test::TempDir dir;
  for (const TranslationCase& c : translation_cases()) {
    const std::string path = dir.write("case.lst", c.input);
    for (const TextMode mode : {TextMode::os2, TextMode::dos}) {
      const bool os2 = mode == TextMode::os2;
      SCOPED_TRACE(std::string(c.name) + (os2 ? " (OS/2)" : " (DOS)"));
      const std::vector<Read>& expected = os2 ? c.os2 : c.dos;
      // From the file, and from its image read and mapped.
      const auto file = test::open_list(path);
      ListImage image;
      read_list_image(platform::real_system(), *file, image);
      ASSERT_NE(image.data, nullptr);
      ListImage mapped;
      const bool can_map = map_list_image(*file, mapped);
      for (const ListImage* source : std::initializer_list<const ListImage*>{nullptr, &image, &mapped}) {
        if (source == &mapped && !can_map) {
          continue;  // not on this system, nor of an empty file
        }
        SCOPED_TRACE(source == nullptr ? "file" : source == &image ? "image" : "mapped");
        ListStream stream(mode);
        ASSERT_TRUE(stream.open(*file, source));
        EXPECT_EQ(stream.in_memory(), source != nullptr);
        EXPECT_EQ(read_n(stream, expected.size()), expected);
        // Behind the last expected read the file has ended for good.
        EXPECT_EQ(read_once(stream), ReadStatus::end_of_file);
        EXPECT_EQ(read_once(stream), ReadStatus::end_of_file);
      }
    }
  }
}

// A file that mixes every case above.
std::string mixed_file() {
  std::string bytes;
  for (const TranslationCase& c : translation_cases()) {
    bytes += c.input;
    if (!bytes.empty() && bytes.back() != '\n') {
      bytes += "\n";
    }
  }
  return bytes;
}

TEST(ListStreamTest, SeekToToldPositionReadsTheSameLineAgain) {
  test::TempDir dir;
  const std::string path = dir.write("mixed.lst", mixed_file());
  for (const TextMode mode : {TextMode::os2, TextMode::dos}) {
    SCOPED_TRACE(mode == TextMode::os2 ? "OS/2" : "DOS");
    const auto file = test::open_list(path);
    ListStream stream(mode);
    ASSERT_TRUE(stream.open(*file));
    std::vector<Read> lines;
    for (const Read& read : read_to_end(stream)) {
      if (!read.eof)
        lines.push_back(read);
    }
    ASSERT_GT(lines.size(), 30u);

    // Backwards, so that every seek goes somewhere else than the last read.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
      ASSERT_TRUE(stream.seek(it->offset));
      EXPECT_EQ(read_n(stream, 1).front(), *it);
    }

    ListImage image;
    read_list_image(platform::real_system(), *file, image);
    ListImage mapped;
    const bool can_map = map_list_image(*file, mapped);
    for (const ListImage* source : std::initializer_list<const ListImage*>{nullptr, &image, &mapped}) {
      if (source == &mapped && !can_map) {
        continue;  // not on this system
      }
      SCOPED_TRACE(source == nullptr ? "file" : source == &image ? "image" : "mapped");
      LineAtOffsetReader reader(mode);
      ASSERT_TRUE(reader.open(*file, source));
      for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        reader.prefetch_line(it->offset);
        char buffer[LINE_BUFFER_SIZE];
        ASSERT_TRUE(reader.read_line_at(it->offset, buffer)) << *it;
        // The report sees the line up to its first NUL.
        EXPECT_EQ(std::string(buffer), std::string(it->text.c_str())) << *it;
      }
      // At the end, and beyond it, there is no line.
      char buffer[LINE_BUFFER_SIZE];
      const auto size = static_cast<std::int64_t>(mixed_file().size());
      EXPECT_FALSE(reader.read_line_at(size, buffer));
      EXPECT_FALSE(reader.read_line_at(size + 1000, buffer));
      reader.close();
    }
  }
}

// An image is made only of a whole regular file within the size allowed;
// otherwise the list is read from the file, which meets any failure itself.
TEST(ListStreamTest, ImageOnlyOfAWholeRegularFile) {
  test::TempDir dir;
  const std::string path = dir.write("ten.lst", "ABCDEFGHI\n");
  const auto file = test::open_list(path);
  ListImage image;
  read_list_image(platform::real_system(), *file, image, 10);
  ASSERT_NE(image.data, nullptr);
  EXPECT_EQ(std::string(image.data, image.size), "ABCDEFGHI\n");

  read_list_image(platform::real_system(), *file, image, 9);
  EXPECT_EQ(image.data, nullptr);
  if (const auto folder = platform::real_system().open_readable(dir.path().string())) {
    read_list_image(platform::real_system(), *folder, image);
    EXPECT_EQ(image.data, nullptr);
  }

  const auto empty = test::open_list(dir.write("empty.lst", ""));
  read_list_image(platform::real_system(), *empty, image);
  ASSERT_NE(image.data, nullptr);
  ListStream stream(TextMode::dos);
  ASSERT_TRUE(stream.open(*empty, &image));
  EXPECT_EQ(read_once(stream), ReadStatus::end_of_file);
}

TEST(ListStreamTest, NoImageOfAPipe) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows has no named FIFOs in folders; tell on a Windows pipe: Positions.PipeHasNone";
#else
  test::TempDir dir;
  test::FifoWithWriter fifo(dir, "list.fifo");
  fifo.write_bytes("AB\n");
  const auto file = test::open_list(fifo.path());
  ListImage image;
  read_list_image(platform::real_system(), *file, image);  // a pipe has no size to read up to
  EXPECT_EQ(image.data, nullptr);
  EXPECT_FALSE(map_list_image(*file, image));
  EXPECT_EQ(image.data, nullptr);
#endif
}

// A mapping is made only of a whole regular file with bytes in it.
TEST(ListStreamTest, MappingOnlyOfARegularFileWithBytes) {
  test::TempDir dir;
  const std::string path = dir.write("ten.lst", "ABCDEFGHI\n");
  const auto file = test::open_list(path);
  ListImage image;
  if (!map_list_image(*file, image)) {
#if defined(__linux__)
    FAIL() << "no mapping of a regular file";
#else
    GTEST_SKIP() << "the list is read here, never mapped";
#endif
  }
  EXPECT_EQ(std::string(image.data, image.size), "ABCDEFGHI\n");
  EXPECT_TRUE(image.intact());
  EXPECT_FALSE(map_list_image(*test::open_list(dir.path().string()), image));
  EXPECT_EQ(image.data, nullptr);
  EXPECT_FALSE(map_list_image(*test::open_list(dir.write("empty.lst", "")), image));
  EXPECT_EQ(image.data, nullptr);
}

#if defined(__linux__)
// A list that shrinks while its mapping is read: the lines it lost cannot
// be read, and the process lives on to say so.
TEST(ListStreamTest, ListShrunkUnderItsMapping) {
  test::TempDir dir;
  std::string text;
  while (text.size() < 64 * 1024) {
    text += "LINE" + std::to_string(text.size()) + ".ZIP  1000  a line to fill the pages\n";
  }
  const std::string path = dir.write("shrinks.lst", text);
  const auto file = test::open_list(path);
  ListImage image;
  ASSERT_TRUE(map_list_image(*file, image));
  LineAtOffsetReader reader(TextMode::os2);
  ASSERT_TRUE(reader.open(*file, &image));
  char line[LINE_BUFFER_SIZE];
  ASSERT_TRUE(reader.read_line_at(0, line));
  EXPECT_EQ(std::string(line), text.substr(0, text.find('\n') + 1));
  EXPECT_TRUE(image.intact());
  ASSERT_EQ(truncate(path.c_str(), 100), 0);
  EXPECT_FALSE(reader.read_line_at(static_cast<std::int64_t>(text.rfind("LINE")), line));
  EXPECT_FALSE(image.intact());
}
#endif

// A file of lines of many lengths, some ending in CR LF and some holding a
// lone carriage return, with what each flavour must make of it.
struct BuiltFile {
  std::string bytes;
  std::vector<Read> os2;
  std::vector<Read> dos;
};

BuiltFile many_lines() {
  BuiltFile file;
  for (int i = 0; i < 300; ++i) {
    const std::int64_t offset = static_cast<std::int64_t>(file.bytes.size());
    const std::size_t length = static_cast<std::size_t>((i * 37) % 240);
    // Every character differs from its neighbours: a piece copied from the
    // wrong place shows.
    std::string text;
    for (std::size_t j = 0; j < length; ++j) {
      text += static_cast<char>('A' + (static_cast<std::size_t>(i) + j) % 26);
    }
    std::string os2_text = text;
    std::string dos_text = text;
    if (i % 3 == 0 && length > 2) {
      // A lone carriage return in front of the second character.
      text.insert(1, "\r");
      os2_text = text;
    }
    file.bytes += text + (i % 2 == 0 ? "\r\n" : "\n");
    file.os2.push_back(line(os2_text + "\n", offset));
    file.dos.push_back(line(dos_text + "\n", offset));
  }
  return file;
}

TEST(ListStreamTest, LinesStraddlingRefillsOfASmallBuffer) {
  test::TempDir dir;
  const BuiltFile file = many_lines();
  const std::string path = dir.write("many.lst", file.bytes);
  for (const TextMode mode : {TextMode::os2, TextMode::dos}) {
    SCOPED_TRACE(mode == TextMode::os2 ? "OS/2" : "DOS");
    const std::vector<Read>& expected = mode == TextMode::os2 ? file.os2 : file.dos;
    const auto list = test::open_list(path);
    ListStream stream(mode, 16);
    ASSERT_TRUE(stream.open(*list));
    EXPECT_EQ(read_n(stream, expected.size()), expected);
    EXPECT_EQ(read_once(stream), ReadStatus::end_of_file);

    // Positions far behind what the small buffer still holds.
    for (std::size_t i = expected.size(); i-- > 0;) {
      ASSERT_TRUE(stream.seek(expected[i].offset));
      EXPECT_EQ(read_n(stream, 1).front(), expected[i]);
    }

    LineAtOffsetReader reader(mode);
    ASSERT_TRUE(reader.open(*list));
    for (auto it = expected.rbegin(); it != expected.rend(); ++it) {
      char buffer[LINE_BUFFER_SIZE];
      ASSERT_TRUE(reader.read_line_at(it->offset, buffer));
      EXPECT_EQ(std::string(buffer), it->text) << *it;
    }
  }
}

TEST(ListStreamTest, TellFailsOnAPipe) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows has no named FIFOs in folders; tell on a Windows pipe: Positions.PipeHasNone";
#else
  test::TempDir dir;
  test::FifoWithWriter fifo(dir, "list.fifo");
  const auto file = test::open_list(fifo.path());
  ListStream stream(TextMode::os2);
  ASSERT_TRUE(stream.open(*file));
  fifo.write_bytes("AB\n");
  fifo.close_writer();
  std::int64_t position = 0;
  EXPECT_FALSE(stream.tell(position));
  // Reading itself still works; only the position is missing.
  char buffer[LINE_BUFFER_SIZE];
  std::size_t length = 0;
  EXPECT_EQ(stream.read_line(buffer, length), ReadStatus::line);
  EXPECT_EQ(std::string(buffer, length), "AB\n");
  EXPECT_FALSE(stream.tell(position));
#endif
}

TEST(ListStreamTest, OpenFailsOnAMissingFile) {
  test::TempDir dir;
  EXPECT_EQ(platform::real_system().open_readable((dir.path() / "missing.lst").string()), nullptr);
  ListStream stream(TextMode::dos);
  EXPECT_FALSE(stream.is_open());
}

TEST(ListStreamTest, ReadOfADirectoryFails) {
  test::TempDir dir;
  const auto folder = platform::real_system().open_readable(dir.path().string());
  if (folder == nullptr) {
    GTEST_SKIP() << "this system refuses to open a directory as a file";
  }
  ListStream stream(TextMode::os2);
  ASSERT_TRUE(stream.open(*folder));
  EXPECT_EQ(read_once(stream), ReadStatus::error);
}

}  // namespace
