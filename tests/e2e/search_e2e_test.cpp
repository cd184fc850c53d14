// The search phase as the user sees it: the progress line, the end without
// dupes, and the interrupt key.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <regex>
#include <string>
#include <thread>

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
        sent = true;
        kill(pid, SIGINT);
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

// The handler is one-shot: a second interrupt takes the system's default
// action, here while the program waits in the open of a FIFO no one writes.
TEST(SearchE2e, SecondInterruptEndsTheProgram) {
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
}

}  // namespace
