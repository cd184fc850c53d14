// The search phase as the user sees it: the progress line, the end without
// dupes, and the interrupt key.
#if !defined(_WIN32)
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/run_program.h"
#include "support/test_support.h"

using trevik::test::data_path;
using trevik::test::executables;
using trevik::test::ProgramResult;
using trevik::test::run_program;
using trevik::test::RunOptions;
using trevik::test::TempDir;

using trevik::test::banner;
using trevik::test::WIPE;

namespace {

TEST(SearchE2e, NoDupesFound) {
  // EDITOR comes before EDITOR12, so its cut-off of 2 keeps them apart.
  // Paths are given relative, as the reading line shows them.
  const std::string list = "search/editor_before_editor12.lst";
  RunOptions options;
  options.working_directory = data_path("");
  for (const auto& program : executables()) {
    SCOPED_TRACE(program.name);
    const ProgramResult result = run_program(program.path, {list}, options);
    EXPECT_EQ(result.out, banner(program) + "Reading filelist '" + list +
                              "' ...\n"
                              "Found 3 files, 0 skipped and 1 area tags.\n"
                              "Press ^C to abort!\n\n"
                              "033%  (Utilities)\r" +
                              WIPE +
                              "no dupes found.\n"
                              "freeing memory..\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.term_signal, 0);
  }
}

std::string random_list(int entries) {
  std::mt19937 rng(20240601);
  const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::uniform_int_distribution<int> pick(0, 35);
  std::string text;
  text.reserve(static_cast<std::size_t>(entries) * 40);
  for (int i = 0; i < entries; ++i) {
    for (int c = 0; c < 8; ++c) {
      text += alphabet[pick(rng)];
    }
    text += ".ZIP      12345  01-02-95  A program\n";
  }
  return text;
}

TEST(SearchE2e, InterruptDuringTheSearch) {
  TempDir dir;
  dir.write("large.lst", random_list(300000));
  const std::string list = "large.lst";
  for (const auto& program : executables()) {
    SCOPED_TRACE(program.name);
    const std::string header = banner(program) + "Reading filelist '" + list +
                               "' ...\n"
                               "Found 300000 files, 0 skipped and 0 area tags.\n"
                               "Press ^C to abort!\n\n";
    bool sent = false;
    RunOptions options;
    options.working_directory = dir.path().string();
    options.on_output = [&](int pid, const std::string& out) {
      if (!sent && out.find("Press ^C to abort!\n\n") != std::string::npos) {
        sent = trevik::test::send_interrupt(pid);
      }
    };
    const ProgramResult result = run_program(program.path, {list}, options);

    EXPECT_TRUE(sent);
    ASSERT_GE(result.out.size(), header.size());
    EXPECT_EQ(result.out.substr(0, header.size()), header);
    // Progress lines may stand between the header and the error.
    static const std::regex progress_then_error("(\\d{3}%  \\(\\*\\*none\\*\\*\\)\\r)*\nERROR: ");
    EXPECT_TRUE(std::regex_match(result.out.substr(header.size()), progress_then_error))
        << result.out.substr(header.size(), 200);
    EXPECT_EQ(result.err, "*** user abort ***\n");
    EXPECT_EQ(result.exit_status, 9);
  }
}

// Names closely numbered, as in a dense list: A0000000.ZIP and on, the
// number i * 7919 modulo 10,000,000, so that each has many near neighbours
// and the search takes a good part of a second.
[[maybe_unused]] std::string dense_list(int entries) {
  std::string text;
  text.reserve(static_cast<std::size_t>(entries) * 24);
  char line[64];
  for (int i = 0; i < entries; ++i) {
    std::snprintf(line, sizeof line, "A%07lld.ZIP  %d\n", static_cast<long long>(i) * 7919 % 10000000, 1000 + i % 97);
    text += line;
  }
  return text;
}

// Twenty families of names, each led by its first: B0000000 and names
// that differ from it in up to two of their last seven digits, many times
// over. The search takes a good part of a second, but has only twenty
// pattern steps: lines that stood for the steps once the search is over
// would be one, after the first step, and nothing would notice an
// interrupt behind it.
[[maybe_unused]] std::string family_list() {
  std::string text;
  char line[64];
  for (int copy = 0; copy < 20; ++copy) {
    for (int family = 0; family < 20; ++family) {
      const char first = static_cast<char>('B' + family);
      std::snprintf(line, sizeof line, "%c0000000.ZIP  1000\n", first);
      text += line;
      for (int a = 0; a < 7; ++a) {
        for (int b = a; b < 7; ++b) {
          for (int da = 1; da <= 9; ++da) {
            for (int db = 1; db <= 9; ++db) {
              char digits[8] = "0000000";
              digits[a] = static_cast<char>('0' + da);
              digits[b] = static_cast<char>('0' + (a == b ? da : db));
              std::snprintf(line, sizeof line, "%c%s.ZIP  %d\n", first, digits, 1000 + db);
              text += line;
            }
          }
        }
      }
    }
  }
  return text;
}

// On a terminal the progress line is drawn while the search works: an
// interrupt sent as soon as the first one shows ends the search at once.
// Lines drawn only once the search is over would come too late: the run
// would end normally first.
TEST(SearchE2e, LiveProgressOnATerminal) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows has no pseudo-terminals";
#else
  TempDir dir;
  const std::string text = family_list();
  dir.write("families.lst", text);
  const std::string files = std::to_string(std::count(text.begin(), text.end(), '\n'));
  for (const auto& program : executables()) {
    SCOPED_TRACE(program.name);
    const std::string header = banner(program) +
                               "Reading filelist 'families.lst' ...\n"
                               "Found " +
                               files +
                               " files, 0 skipped and 0 area tags.\n"
                               "Press ^C to abort!\n\n";
    bool sent = false;
    RunOptions options;
    options.working_directory = dir.path().string();
    options.on_terminal = true;
    static const std::regex progress_line("\\d{3}%  \\(\\*\\*none\\*\\*\\)\\r");
    options.on_output = [&](int pid, const std::string& out) {
      if (!sent && out.size() > header.size() && std::regex_search(out.substr(header.size()), progress_line)) {
        sent = trevik::test::send_interrupt(pid);
      }
    };
    const ProgramResult result = run_program(program.path, {"families.lst"}, options);

    EXPECT_TRUE(sent);
    EXPECT_EQ(result.out.substr(0, header.size()), header);
    EXPECT_EQ(result.out.find("freeing memory.."), std::string::npos) << result.out.substr(header.size(), 300);
    EXPECT_EQ(result.err, "*** user abort ***\n");
    EXPECT_EQ(result.exit_status, 9);
  }
#endif
}

// The drawings between "Press ^C to abort!" and the wipe: each ends with a
// carriage return.
[[maybe_unused]] std::vector<std::string> drawings_of(const std::string& out) {
  std::vector<std::string> drawings;
  const std::size_t start = out.find("Press ^C to abort!\n\n") + 20;
  const std::size_t end = out.find(WIPE, start);
  for (std::size_t from = start, at; (at = out.find('\r', from)) < end; from = at + 1) {
    drawings.push_back(out.substr(from, at - from));
  }
  return drawings;
}

// On a terminal the progress line is drawn at most 25 times a second,
// besides the first and the last drawing, also where the pattern steps
// would draw thousands of lines in a second; the last is the pipe's last.
// The finished screen of a whole run is the screen of the same run into a
// pipe. The list is dense names and unique ones: a search of over a
// second here, with sixteen thousand lines into a pipe.
TEST(SearchE2e, ProgressOnATerminalAtAReadableRate) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows has no pseudo-terminals";
#else
  TempDir dir;
  dir.write("mixed.lst", dense_list(800000) + random_list(400000));
  for (const auto& program : executables()) {
    SCOPED_TRACE(program.name);
    RunOptions options;
    options.working_directory = dir.path().string();
    // The report into a file: the screen keeps to the console's lines.
    const ProgramResult piped = run_program(program.path, {"-f14,0,5", "-opiped.txt", "mixed.lst"}, options);
    options.on_terminal = true;
    // The time from the start until the wipe is seen holds the whole search.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point started = Clock::now();
    Clock::time_point wiped{};
    options.on_output = [&](int, const std::string& out) {
      if (wiped == Clock::time_point{} && out.find(WIPE) != std::string::npos) {
        wiped = Clock::now();
      }
    };
    const ProgramResult shown = run_program(program.path, {"-f14,0,5", "-oshown.txt", "mixed.lst"}, options);
    ASSERT_EQ(piped.exit_status, 0);
    ASSERT_EQ(shown.exit_status, 0);
    ASSERT_NE(wiped, Clock::time_point{});

    const double seconds = std::chrono::duration<double>(wiped - started).count();
    const std::vector<std::string> drawn = drawings_of(shown.out);
    const std::vector<std::string> into_pipe = drawings_of(piped.out);
    const double allowed = 25 * seconds + 2;
    EXPECT_LE(static_cast<double>(drawn.size()), allowed) << seconds << " s";
    EXPECT_GT(static_cast<double>(into_pipe.size()), allowed) << "the list no longer tests the rate";
    ASSERT_GE(drawn.size(), 2u);
    std::string last = drawn.back();
    last.erase(last.find_last_not_of(' ') + 1);
    EXPECT_EQ(last, into_pipe.back());

    EXPECT_EQ(shown.err, piped.err);
    EXPECT_EQ(trevik::test::screen_lines(shown.out), trevik::test::screen_lines(piped.out));
    EXPECT_EQ(trevik::test::read_file((dir.path() / "shown.txt").string()),
              trevik::test::read_file((dir.path() / "piped.txt").string()));
  }
#endif
}

// Areas whose names grow shorter, 200 entries each, none like another: a
// progress line is drawn every 25 of them, and a shorter one follows a
// longer one whenever the area changes.
[[maybe_unused]] std::string shrinking_areas_list() {
  const char* const areas[] = {"Communication and terminals", "Archivers and packers", "Games", "Misc"};
  std::string text;
  char line[64];
  int number = 0;
  for (const char* area : areas) {
    text += std::string("Area : ") + area + "\n";
    for (int i = 0; i < 200; ++i, ++number) {
      // The same letter for every 26th only, and digits that differ from
      // those of every other name of that letter in three places or more.
      const int n = number / 26;
      std::snprintf(line, sizeof line, "%c%d%d%d%d%d%d%d.ZIP  1000\n", 'A' + number % 26, n % 10, n % 10, n % 10,
                    n % 10, n / 10, n / 10, n / 10);
      text += line;
    }
  }
  return text;
}

// On a terminal each progress line shows exactly what was drawn last, also
// when it is shorter than the one before it (the unit tests pin the
// padding down; here the drawings are too quick to say which are drawn).
TEST(SearchE2e, ProgressLinesOnATerminalLeaveNothingBehind) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows has no pseudo-terminals";
#else
  TempDir dir;
  dir.write("shrinking.lst", shrinking_areas_list());
  static const std::regex drawn("\\d{3}%  \\((Communication and terminals|Archivers and packers|Games|Misc)\\) *");
  for (const auto& program : executables()) {
    SCOPED_TRACE(program.name);
    RunOptions options;
    options.working_directory = dir.path().string();
    options.on_terminal = true;
    const ProgramResult result = run_program(program.path, {"shrinking.lst"}, options);
    ASSERT_EQ(result.exit_status, 0);

    // Each carriage return ends a drawing; what the terminal shows on that
    // line then must be the drawing, blanks taken off. The wipe follows the
    // carriage return of the last one.
    const std::size_t start = result.out.find("Press ^C to abort!\n\n") + 20;
    const std::size_t end = result.out.find(trevik::test::WIPE, start);
    ASSERT_NE(end, std::string::npos);
    int drawings = 0;
    std::string last;
    for (std::size_t from = start, at; (at = result.out.find('\r', from)) < end; from = at + 1) {
      std::string drawing = result.out.substr(from, at - from);
      ASSERT_TRUE(std::regex_match(drawing, drawn)) << drawing;
      drawing.erase(drawing.find_last_not_of(' ') + 1);
      EXPECT_EQ(trevik::test::screen_lines(result.out.substr(0, at)).back(), drawing);
      last = drawing;
      ++drawings;
    }
    // The first, and the last of the pattern steps, which names the area
    // of the list's last pattern.
    EXPECT_GE(drawings, 2);
    EXPECT_EQ(last.substr(4), "  (Misc)");
    EXPECT_EQ(result.out.substr(end), trevik::test::WIPE + "no dupes found.\nfreeing memory..\n");
  }
#endif
}

// The handler is one-shot: a second interrupt takes the system's default
// action, here while the program waits in the open of a FIFO no one writes.
TEST(SearchE2e, SecondInterruptEndsTheProgram) {
#if defined(_WIN32)
  GTEST_SKIP() << "the program is held in the open of a FIFO, which Windows lacks (the second Ctrl-C on Windows: "
                  "BreakHandlerDeathTest)";
#else
  TempDir dir;
  const std::string fifo = "list.fifo";
  const std::string fifo_path = (dir.path() / fifo).string();
  ASSERT_EQ(mkfifo(fifo_path.c_str(), 0600), 0);
  for (const auto& program : executables()) {
    SCOPED_TRACE(program.name);
    // Should the program survive, a writer that opens and closes the FIFO
    // lets it read an empty list and end, so that nothing stays blocked.
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread rescue([&] {
      std::unique_lock<std::mutex> lock(mutex);
      if (!finished.wait_for(lock, std::chrono::seconds(30), [&] { return done; })) {
        const int fd = open(fifo_path.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
          close(fd);
        }
      }
    });

    bool sent = false;
    RunOptions options;
    options.working_directory = dir.path().string();
    options.on_output = [&](int pid, const std::string& out) {
      if (!sent && out.find("Reading filelist") != std::string::npos) {
        sent = true;
        kill(pid, SIGINT);
        // Two signals sent at once could merge into one delivery.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        kill(pid, SIGINT);
      }
    };
    const ProgramResult result = run_program(program.path, {fifo}, options);
    {
      std::lock_guard<std::mutex> lock(mutex);
      done = true;
    }
    finished.notify_all();
    rescue.join();

    EXPECT_TRUE(sent);
    EXPECT_EQ(result.term_signal, SIGINT);
    EXPECT_EQ(result.out, banner(program) + "Reading filelist '" + fifo + "' ...\n");
    EXPECT_EQ(result.err, "");
  }
#endif
}

}  // namespace
