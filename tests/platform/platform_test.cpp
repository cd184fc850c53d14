// The operating system as the program sees it: the interrupt key, paths,
// same files, and positions in large files.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "support/test_support.h"

using namespace trevik;

namespace {

// Puts the process's handling of a signal back when the test ends.
class SavedSignalAction {
 public:
  explicit SavedSignalAction(int signal_number) : signal_number_(signal_number) {
    sigaction(signal_number_, nullptr, &saved_);
  }
  ~SavedSignalAction() { sigaction(signal_number_, &saved_, nullptr); }

 private:
  int signal_number_;
  struct sigaction saved_ {};
};

void (*current_handler(int signal_number))(int) {
  struct sigaction action {};
  sigaction(signal_number, nullptr, &action);
  return action.sa_handler;
}

TEST(BreakHandler, InstalledOneShotForTheInterruptSignalOnly) {
  platform::break_requested = 0;
  SavedSignalAction keep_int(SIGINT);
  SavedSignalAction keep_term(SIGTERM);
  std::signal(SIGTERM, SIG_DFL);

  ASSERT_TRUE(platform::install_break_handler());
  EXPECT_NE(current_handler(SIGINT), SIG_DFL);
  EXPECT_EQ(current_handler(SIGTERM), SIG_DFL);

  std::raise(SIGINT);

  EXPECT_NE(platform::break_requested.load(), 0);
  // Delivery gave the signal back its default action.
  EXPECT_EQ(current_handler(SIGINT), SIG_DFL);
  platform::break_requested = 0;
}

TEST(BreakHandlerDeathTest, SecondInterruptEndsTheProgram) {
  EXPECT_EXIT(
      {
        platform::break_requested = 0;
        if (!platform::install_break_handler()) {
          _exit(1);
        }
        std::raise(SIGINT);
        if (platform::break_requested.load() != 0) {
          std::fputs("first interrupt caught\n", stderr);
          std::fflush(stderr);
        }
        std::raise(SIGINT);
        _exit(0);
      },
      ::testing::KilledBySignal(SIGINT), "first interrupt caught");
}

TEST(Paths, ExistingAbsolutePaths) {
  test::TempDir dir;
  const std::string file = dir.write("a.lst", "x");
  EXPECT_TRUE(platform::is_existing_absolute_path(file.c_str()));
  EXPECT_TRUE(platform::is_existing_absolute_path(dir.path().string().c_str()));
  EXPECT_TRUE(platform::is_existing_absolute_path("/dev/null"));
  EXPECT_FALSE(platform::is_existing_absolute_path((dir.path() / "b.lst").string().c_str()));
  EXPECT_FALSE(platform::is_existing_absolute_path("/"));
  EXPECT_FALSE(platform::is_existing_absolute_path("a.lst"));
  EXPECT_FALSE(platform::is_existing_absolute_path("-oa.lst"));
}

TEST(Paths, SameFileUnderAnySpelling) {
  test::TempDir dir;
  const std::string file = dir.write("a.lst", "x");
  const std::string other = dir.write("b.lst", "x");
  std::filesystem::create_hard_link(file, dir.path() / "hard.lst");
  std::filesystem::create_symlink(file, dir.path() / "soft.lst");
  EXPECT_TRUE(platform::same_file(file, file));
  EXPECT_TRUE(platform::same_file(file, (dir.path() / "." / "a.lst").string()));
  EXPECT_TRUE(platform::same_file(file, (dir.path() / "hard.lst").string()));
  EXPECT_TRUE(platform::same_file(file, (dir.path() / "soft.lst").string()));
  EXPECT_FALSE(platform::same_file(file, other));
  EXPECT_FALSE(platform::same_file(file, (dir.path() / "missing.lst").string()));
}

// Positions beyond 4 GiB, in a sparse file that costs no disk space.
TEST(Positions, BeyondFourGibibytes) {
  test::TempDir dir;
  const std::string path = (dir.path() / "sparse.lst").string();
  constexpr std::int64_t FAR = (std::int64_t{5} << 30) + 7;
  {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(platform::seek(file, FAR));
    ASSERT_EQ(std::fputc('Z', file), 'Z');
    ASSERT_EQ(std::fclose(file), 0);
  }
  std::FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(platform::tell(file), 0);
  ASSERT_TRUE(platform::seek(file, FAR));
  EXPECT_EQ(platform::tell(file), FAR);
  EXPECT_EQ(std::fgetc(file), 'Z');
  EXPECT_EQ(platform::tell(file), FAR + 1);
  std::fclose(file);
}

TEST(Positions, PipeHasNone) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::FILE* reading = fdopen(ends[0], "rb");
  ASSERT_NE(reading, nullptr);
  EXPECT_EQ(platform::tell(reading), -1);
  std::fclose(reading);
  close(ends[1]);
}

}  // namespace
