// Both executables against lists that no BBS would write on purpose: a line
// of 100 MB, millions of empty lines, nothing but continuation or area lines,
// every byte value, a list that grows while it is read, and the interrupt key
// during the load pass. The lists are generated here, the larger ones in big
// blocks so that they cost little time.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <regex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/run_program.h"
#include "support/test_support.h"

using namespace trevik;
using test::Executable;
using test::ProgramResult;
using test::RunOptions;
using test::TempDir;
using trevik::test::banner;
using trevik::test::WIPE;

namespace {

// Peak memory is only meaningful without a sanitizer, which keeps freed
// memory in quarantine.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryIsMeasurable = false;
#elif defined(_WIN32)
// Nor under Wine, which runs the Windows tests: it reports no peak working
// set for a process that has ended.
constexpr bool kMemoryIsMeasurable = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool kMemoryIsMeasurable = false;
#else
constexpr bool kMemoryIsMeasurable = true;
#endif
#else
constexpr bool kMemoryIsMeasurable = true;
#endif

// The program keeps no entry text, so a huge list of few entries must not
// need much memory; the bound leaves room for any allocator.
constexpr long kMemoryBoundKb = 64 * 1024;

// What one line read holds at most.
constexpr std::size_t kLineChars = 249;

const std::string NO_DUPES = "no dupes found.\nfreeing memory..\n";

bool is_dos(const Executable& exe) {
  return std::string(exe.name) == "trevik";
}

std::string reading(const std::string& list) {
  return "Reading filelist '" + list + "' ...\n";
}

std::string found(long files, long skipped, int areas) {
  return "Found " + std::to_string(files) + " files, " + std::to_string(skipped) + " skipped and " +
         std::to_string(areas) + " area tags.\nPress ^C to abort!\n\n";
}

std::string four_digits(long count) {
  char text[32];
  std::snprintf(text, sizeof text, "%4.4ld", count);
  return text;
}

// The screen report's last section, without filters, and the end of the run.
std::string statistics(long files, long skipped, int areas, long dupes) {
  return test::statistics(files, skipped, areas, "disabled", "disabled", dupes) + "freeing memory..\n";
}

// `start` padded with blanks to `length` characters.
std::string padded(const std::string& start, std::size_t length) {
  std::string text = start;
  text.resize(length, ' ');
  return text;
}

// Writes a list file in large blocks. The test process holds no copy of a
// big list, which matters beyond speed: a forked child starts with our
// resident memory counted as its own peak.
class ListFile {
 public:
  explicit ListFile(const std::filesystem::path& path) : file_(std::fopen(path.string().c_str(), "wb")) {
    if (file_ == nullptr) {
      throw std::runtime_error("cannot create " + path.string());
    }
  }
  ~ListFile() { close(); }
  ListFile(const ListFile&) = delete;
  ListFile& operator=(const ListFile&) = delete;

  void add(std::string_view bytes) {
    buffer_.append(bytes);
    if (buffer_.size() >= kBlock) {
      flush();
    }
  }
  /// `unit` `times` times over.
  void repeat(std::string_view unit, std::size_t times) {
    std::string block;
    while (block.size() < kBlock && times > 0) {
      block.append(unit);
      --times;
    }
    const std::size_t per_block = block.size() / unit.size();
    add(block);
    for (; times >= per_block; times -= per_block) {
      add(block);
    }
    for (; times > 0; --times) {
      add(unit);
    }
  }
  void close() {
    if (file_ != nullptr) {
      flush();
      const bool failed = std::fclose(file_) != 0;
      file_ = nullptr;
      if (failed) {
        throw std::runtime_error("cannot write a list file");
      }
    }
  }

 private:
  static constexpr std::size_t kBlock = std::size_t{1} << 20;
  void flush() {
    if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) {
      throw std::runtime_error("cannot write a list file");
    }
    buffer_.clear();
  }
  std::FILE* file_;
  std::string buffer_;
};

RunOptions in_directory(const TempDir& dir) {
  RunOptions options;
  options.working_directory = dir.path().string();
  return options;
}

void expect_bounded_memory(const ProgramResult& result) {
  if (kMemoryIsMeasurable) {
    EXPECT_GT(result.max_rss_kb, 0);
    EXPECT_LT(result.max_rss_kb, kMemoryBoundKb);
  }
}

// One line of 100,000,000 bytes, and an entry behind it. The line is its
// first 249 characters, an entry; the rest is passed over, although at
// every 249th character it holds what would read as an entry, a picture or
// an area line. So the list holds two entries of one group and no area.
TEST(HostileLists, LineOfHundredMegabytes) {
  constexpr std::size_t kLength = 100'000'000;
  constexpr std::size_t kPieces = (kLength + kLineChars - 1) / kLineChars;
  constexpr std::size_t kLastPiece = kLength - (kPieces - 1) * kLineChars;
  static_assert(kLastPiece >= 20, "the last piece must hold a whole name");

  const std::string first = padded("ALPHA.ZIP 1000", kLineChars);
  const std::string hidden[] = {padded("ALPHA1.ZIP 2000", kLineChars), padded("Area : Middle of the line", kLineChars),
                                padded("PHOTO.GIF", kLineChars), std::string(kLineChars, ' ')};
  const std::string behind = "ALPHA3.ZIP  5000\n";

  TempDir dir;
  const std::string list = "long_line.lst";
  {
    ListFile file(dir.path() / list);
    file.add(first);
    for (std::size_t piece = 1; piece + 1 < kPieces; ++piece) {
      file.add(hidden[piece % 4]);
    }
    file.add(padded("ALPHA2.ZIP 3000", kLastPiece));
    file.add("\n");
    file.add(behind);
  }
  ASSERT_EQ(std::filesystem::file_size(dir.path() / list), kLength + 1 + behind.size());

  const std::string expected_report =
      "\nFiles with similar names:\n\n"
      "Area: **none**\n"
      "  " +
      behind + "  " + first +
      "\n"
      "\n"
      "\n\nAreas with possible dupes:\n\n"
      "**none**: 0001\n" +
      statistics(2, 0, 0, 1);

  for (const Executable& exe : test::executables()) {
    SCOPED_TRACE(exe.name);
    const ProgramResult result = test::run_program(exe.path, {list}, in_directory(dir));
    // Two entries in one group: no pattern step is left for a progress line.
    EXPECT_EQ(result.out, banner(exe) + reading(list) + found(2, 0, 0) + WIPE + expected_report);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.term_signal, 0);
    expect_bounded_memory(result);
  }
}

// Ten million empty lines, half of them with a carriage return, between the
// two entries of a group.
TEST(HostileLists, TenMillionEmptyLines) {
  TempDir dir;
  const std::string list = "empty_lines.lst";
  {
    ListFile file(dir.path() / list);
    file.add("ALPHA.ZIP  1000  first\n");
    file.repeat("\n\r\n", 5'000'000);
    file.add("ALPHA1.ZIP 2000  second\n");
  }
  const std::string expected = found(2, 0, 0) + WIPE +
                               "\nFiles with similar names:\n\n"
                               "Area: **none**\n"
                               "  ALPHA1.ZIP 2000  second\n"
                               "  ALPHA.ZIP  1000  first\n\n"
                               "\n\nAreas with possible dupes:\n\n"
                               "**none**: 0001\n" +
                               statistics(2, 0, 0, 1);
  for (const Executable& exe : test::executables()) {
    SCOPED_TRACE(exe.name);
    const ProgramResult result = test::run_program(exe.path, {list}, in_directory(dir));
    EXPECT_EQ(result.out, banner(exe) + reading(list) + expected);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.term_signal, 0);
    expect_bounded_memory(result);
  }
}

struct SmallCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> options;
  std::string out;  ///< after "Reading filelist ..."
  std::string err;
  int status;
};

std::string area_lines(int named, int skipped_every) {
  std::string text;
  for (int i = 1; i <= named; ++i) {
    text += "Area : Files " + std::to_string(i) + "\n";
    if (skipped_every != 0 && i % skipped_every == 0) {
      text += "Area : SKIPME " + std::to_string(i) + "\n";
    }
  }
  return text;
}

// Lists without a single usable entry line.
TEST(HostileLists, ListsWithoutEntryLines) {
  const std::string nothing_found = WIPE + NO_DUPES;
  const std::vector<SmallCase> cases{
      // Indented lines that follow no entry are passed over, whatever they
      // hold; an indented line of 249 characters brings its line end as an
      // empty line of its own.
      {"only continuation lines",
       "  ALPHA.ZIP  1000  indented\n"
       "\tBRAVO.ZIP  2000  after a tab\n"
       " \t *decoration behind blanks\n"
       "     \n"
       " " +
           std::string(kLineChars - 1, 'X') +
           "\n"
           "  CHARLIE.ZIP 3000  last, no line end",
       {},
       found(0, 0, 0) + nothing_found,
       "",
       0},
      {"199 named areas", area_lines(199, 0), {}, found(0, 0, 199) + nothing_found, "", 0},
      // Skipped areas never count towards the limit.
      {"199 named areas among skipped ones", area_lines(199, 3), {"-SSKIPME"}, found(0, 0, 199) + nothing_found, "", 0},
      {"200 named areas among skipped ones",
       area_lines(200, 3),
       {"-SSKIPME"},
       "\nERROR: ",
       "too many areas tags!\n",
       5},
  };
  TempDir dir;
  const std::string list = "no_entries.lst";
  for (const SmallCase& c : cases) {
    dir.write(list, c.bytes);
    std::vector<std::string> arguments = c.options;
    arguments.push_back(list);
    for (const Executable& exe : test::executables()) {
      SCOPED_TRACE(std::string(exe.name) + ": " + c.name);
      const ProgramResult result = test::run_program(exe.path, arguments, in_directory(dir));
      EXPECT_EQ(result.out, banner(exe) + reading(list) + c.out);
      EXPECT_EQ(result.err, c.err);
      EXPECT_EQ(result.exit_status, c.status);
      EXPECT_EQ(result.term_signal, 0);
    }
  }
}

bool is_decoration(unsigned char byte) {
  static const std::string kDecoration =
      "\x2A\x3C\x3E\x7C\xC9\xBA\xCC\xC8\xD5\xD4\xC6\xB3"
      "\xC3\xD6\xC7\xD3\xDA\xC0\xB0\xB1\xB2\xDB\xDC\xDF";
  return kDecoration.find(static_cast<char>(byte)) != std::string::npos;
}

bool is_key_char(unsigned char byte) {
  return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}

// For every byte value b two lines, b standing in several places of each:
//   "bbbb.ZIP b"     an entry whose key is "bbbb" when b is a letter or digit,
//                    else empty (dropped, not counted);
//   "b.GIF b b"      an entry with a skip extension (counted as skipped).
// Around them two ordinary entries whose keys are like none of the others.
std::string every_byte_list() {
  std::string text = "README.TXT   100  first\n";
  for (int value = 0; value < 256; ++value) {
    const char b = static_cast<char>(value);
    text += std::string(4, b) + ".ZIP " + b + "\n";
    text += std::string(1, b) + ".GIF" + b + " " + b + "\n";
  }
  return text + "LAST_ONE.ZIP 200  last\n";
}

struct Counts {
  long files = 0;
  long skipped = 0;
};

// What the list of every_byte_list() gives, by the rules of the reader.
Counts every_byte_counts(bool dos) {
  Counts counts{1, 0};  // README
  for (int value = 0; value < 256; ++value) {
    const auto b = static_cast<unsigned char>(value);
    if (dos && b == 26) {
      // Ctrl-Z at a line start ends the DOS list, before the last entry.
      return counts;
    }
    if (b == 0 || b == ' ' || b == '\t' || is_decoration(b)) {
      // A NUL makes both lines empty; a blank or a tab makes them
      // continuation lines of the entry before; decorations are passed over.
      continue;
    }
    // A line feed splits both lines: of the first only ".ZIP " is an entry
    // (no key), of the second ".GIF". A carriage return is dropped (DOS) or
    // kept (OS/2); either way it is no key character and the name keeps
    // its ".GIF".
    ++counts.skipped;
    if (is_key_char(b)) {
      ++counts.files;
    }
  }
  ++counts.files;  // LAST_ONE
  return counts;
}

TEST(HostileLists, EveryByteValue) {
  TempDir dir;
  const std::string list = "every_byte.lst";
  dir.write(list, every_byte_list());
  for (const Executable& exe : test::executables()) {
    SCOPED_TRACE(exe.name);
    const Counts counts = every_byte_counts(is_dos(exe));
    // 1 entry (DOS): no progress line. 64 entries without a group (OS/2): a
    // line after pattern steps 1, 26 and 51.
    const std::string progress = is_dos(exe) ? ""
                                             : "001%  (**none**)\r"
                                               "040%  (**none**)\r"
                                               "079%  (**none**)\r";
    ASSERT_EQ(counts.files, is_dos(exe) ? 1 : 64);
    const ProgramResult result = test::run_program(exe.path, {list}, in_directory(dir));
    EXPECT_EQ(result.out,
              banner(exe) + reading(list) + found(counts.files, counts.skipped, 0) + progress + WIPE + NO_DUPES);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.term_signal, 0);
  }
}

// Appends whole entry lines to a list, a few every millisecond, until
// stopped.
class GrowingList {
 public:
  GrowingList(const std::filesystem::path& path, std::string line)
      : file_(std::fopen(path.string().c_str(), "ab")), line_(std::move(line)) {
    if (file_ == nullptr) {
      throw std::runtime_error("cannot open the list for appending");
    }
    writer_ = std::thread([this] {
      std::string batch;
      for (int i = 0; i < 10; ++i) {
        batch += line_;
      }
      while (!stop_.load()) {
        if (std::fwrite(batch.data(), 1, batch.size(), file_) != batch.size() || std::fflush(file_) != 0) {
          failed_ = true;
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  ~GrowingList() { stop(); }
  GrowingList(const GrowingList&) = delete;
  GrowingList& operator=(const GrowingList&) = delete;
  void stop() {
    stop_ = true;
    if (writer_.joinable()) {
      writer_.join();
    }
    if (file_ != nullptr) {
      std::fclose(file_);
      file_ = nullptr;
    }
  }
  bool failed() const { return failed_; }

 private:
  std::FILE* file_;
  std::string line_;
  std::atomic<bool> stop_{false};
  bool failed_ = false;
  std::thread writer_;
};

// The list grows while the program reads it. How many of the new entries it
// sees depends on timing, so only the lower bound is fixed; the report must
// agree with the summary line, whatever the count. Every entry is named
// ABCD.ZIP, so even a line read half-written is either dropped (key too
// short) or one more member of the one group.
TEST(HostileLists, ListThatGrowsWhileRead) {
  const std::string first = "ABCD.ZIP  1000  first entry\n";
  const std::string second = "ABCD.ZIP  1500  second entry\n";
  const std::string appended = "ABCD.ZIP  2000  appended\n";
  const std::regex summary("Found (\\d+) files, 0 skipped and 0 area tags\\.\n");
  for (const Executable& exe : test::executables()) {
    SCOPED_TRACE(exe.name);
    TempDir dir;
    const std::string list = "growing.lst";
    {
      ListFile file(dir.path() / list);
      file.add(first);
      // 20 MB of blank continuation lines: the program reads the file in
      // many blocks while it grows.
      file.repeat(std::string(199, ' ') + "\n", 100'000);
      file.add(second);
    }
    GrowingList writer(dir.path() / list, appended);
    const ProgramResult result = test::run_program(exe.path, {list}, in_directory(dir));
    writer.stop();
    ASSERT_FALSE(writer.failed());

    std::smatch match;
    ASSERT_TRUE(std::regex_search(result.out, match, summary)) << result.out.substr(0, 300);
    const long files = std::stol(match[1].str());
    EXPECT_GE(files, 2);
    std::string report;
    if (files >= 2) {
      report = "\nFiles with similar names:\n\nArea: **none**\n  " + second;
      for (long i = 2; i < files; ++i) {
        report += "  " + appended;
      }
      report += "  " + first + "\n" + "\n\nAreas with possible dupes:\n\n**none**: " + four_digits(files - 1) + "\n" +
                statistics(files, 0, 0, files - 1);
    }
    // One group takes every entry in the first pattern step: no progress line.
    EXPECT_EQ(result.out, banner(exe) + reading(list) + found(files, 0, 0) + WIPE + report);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.term_signal, 0);
  }
}

// Presses Ctrl-C once, as soon as the program announces the load pass.
RunOptions interrupt_when_reading(const TempDir& dir, bool& sent) {
  RunOptions options = in_directory(dir);
  options.on_output = [&sent](int pid, const std::string& out) {
    if (!sent && out.find("Reading filelist") != std::string::npos) {
      sent = test::send_interrupt(pid);
    }
  };
  return options;
}

// One entry and 20 MB of lines of blanks behind it (continuation lines that
// add nothing): the interrupt arrives while the list is read. A list of
// fewer than two entries makes no comparison, so the flag is never looked at
// and the run ends as without the interrupt. Should the signal come only
// after the load pass, the outcome is the same for the same reason: the test
// cannot fail by timing, only by a wrong reaction.
TEST(HostileInterrupt, DuringTheLoadOfASingleEntry) {
  TempDir dir;
  const std::string list = "single_entry.lst";
  {
    ListFile file(dir.path() / list);
    file.add("ALPHA.ZIP  1000  the only entry\n");
    file.repeat("         \n", 2'000'000);
  }
  for (const Executable& exe : test::executables()) {
    SCOPED_TRACE(exe.name);
    bool sent = false;
    const ProgramResult result = test::run_program(exe.path, {list}, interrupt_when_reading(dir, sent));
    EXPECT_TRUE(sent);
    EXPECT_EQ(result.out, banner(exe) + reading(list) + found(1, 0, 0) + WIPE + NO_DUPES);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.term_signal, 0);
  }
}

// 200,000 entries of few distinct keys: the interrupt comes during the load
// pass and stops the search at its first comparison. Should it come later,
// only progress lines may stand before the error; the search itself runs far
// longer than the load pass.
TEST(HostileInterrupt, DuringTheLoadOfALargeList) {
  constexpr int kEntries = 200'000;
  TempDir dir;
  const std::string list = "similar_names.lst";
  {
    ListFile file(dir.path() / list);
    std::mt19937 random(4711);
    std::uniform_int_distribution<int> number(0, 9999);
    char line[80];
    for (int i = 0; i < kEntries; ++i) {
      std::snprintf(line, sizeof line, "GAME%04d.ZIP  %6d  01-02-95  Entry %d\n", number(random), number(random) * 7,
                    i);
      file.add(line);
    }
  }
  const std::regex progress_then_error("(\\d{3}%  \\(\\*\\*none\\*\\*\\)\\r)*\nERROR: ");
  for (const Executable& exe : test::executables()) {
    SCOPED_TRACE(exe.name);
    bool sent = false;
    const ProgramResult result = test::run_program(exe.path, {list}, interrupt_when_reading(dir, sent));
    EXPECT_TRUE(sent);
    const std::string header = banner(exe) + reading(list) + found(kEntries, 0, 0);
    ASSERT_GE(result.out.size(), header.size()) << result.out;
    EXPECT_EQ(result.out.substr(0, header.size()), header);
    EXPECT_TRUE(std::regex_match(result.out.substr(header.size()), progress_then_error))
        << result.out.substr(header.size(), 300);
    EXPECT_EQ(result.err, "*** user abort ***\n");
    EXPECT_EQ(result.exit_status, 9);
    EXPECT_EQ(result.term_signal, 0);
  }
}

}  // namespace
