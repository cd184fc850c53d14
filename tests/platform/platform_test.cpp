// The operating system as the program sees it: the interrupt key, paths,
// same files, and positions in large files.
#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "support/fifo.h"
#include "support/test_support.h"

using namespace trevik;

namespace {

#if defined(_WIN32)
// Ctrl-C reaches a Windows program as a console event, which needs a
// console: the child of the death test makes one of its own.
void make_own_console() {
  FreeConsole();
  if (!AllocConsole()) {
    std::_Exit(2);
  }
}

// Waits until the handler, which runs on a thread that the system starts
// for the event, has set the flag; false if it never does.
bool break_seen() {
  for (int waited = 0; waited < 1000 && platform::break_requested.load() == 0; ++waited) {
    Sleep(10);
  }
  return platform::break_requested.load() != 0;
}

TEST(BreakHandlerDeathTest, FirstCtrlCSetsTheFlagAndTheSecondEndsTheProgram) {
  EXPECT_EXIT(
      {
        make_own_console();
        platform::break_requested = 0;
        if (!platform::real_system().install_break_handler()) {
          std::_Exit(1);
        }
        GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
        if (break_seen()) {
          std::fputs("first interrupt caught\n", stderr);
          std::fflush(stderr);
        }
        GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
        Sleep(10000);
        std::_Exit(3);  // the second press was swallowed
      },
      // Windows ends the process with STATUS_CONTROL_C_EXIT, Wine with 0.
      [](int status) { return status == static_cast<int>(STATUS_CONTROL_C_EXIT) || status == 0; },
      "first interrupt caught");
}

// The handler passes Ctrl-Break on: to the handler installed before it,
// here one that keeps the process alive and tells what it saw.
std::atomic<int> break_passed_on{0};
BOOL WINAPI observe_break(DWORD event) {
  if (event == CTRL_BREAK_EVENT) {
    break_passed_on = 1;
  }
  return TRUE;
}

// True when Wine runs the tests, which delivers no Ctrl-Break to handlers.
bool under_wine() {
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

TEST(BreakHandlerDeathTest, CtrlBreakIsNotTheInterruptKey) {
  if (under_wine()) {
    GTEST_SKIP() << "Wine delivers no Ctrl-Break event to the handlers";
  }
  EXPECT_EXIT(
      {
        make_own_console();
        platform::break_requested = 0;
        if (!SetConsoleCtrlHandler(observe_break, TRUE) || !platform::real_system().install_break_handler()) {
          std::_Exit(1);
        }
        GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0);
        for (int waited = 0; waited < 1000 && break_passed_on.load() == 0; ++waited) {
          Sleep(10);
        }
        std::fprintf(stderr, "passed on %d, flag %d\n", break_passed_on.load(), platform::break_requested.load());
        std::fflush(stderr);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "passed on 1, flag 0");
}

#else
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

  ASSERT_TRUE(platform::real_system().install_break_handler());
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
        if (!platform::real_system().install_break_handler()) {
          std::_Exit(1);
        }
        std::raise(SIGINT);
        if (platform::break_requested.load() != 0) {
          std::fputs("first interrupt caught\n", stderr);
          std::fflush(stderr);
        }
        std::raise(SIGINT);
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGINT), "first interrupt caught");
}

#endif

TEST(Paths, ListPaths) {
  test::TempDir dir;
  const std::string file = dir.write("a.lst", "x");
  const std::string folder = dir.path().string();
  const std::string missing = (dir.path() / "b.lst").string();
  const std::string in_missing_folder = (dir.path() / "none" / "b.lst").string();
#if defined(_WIN32)
  // Absolute paths begin with a drive letter or a backslash: no argument
  // that begins with '/' is one, even where Wine finds a file by it.
  for (const std::string& argument : {file, folder, missing, std::string("/"), std::string("/dev/null"),
                                      std::string("a.lst"), std::string("-oa.lst")}) {
    EXPECT_FALSE(platform::real_system().is_list_path(argument.c_str())) << argument;
  }
#else
  // The top folder decides for a path that names nothing: "/SOS/2" is an
  // option where there is no folder "/SOS".
  const std::string absent = test::absent_top_folder("SOS");
  struct Case {
    std::string argument;
    bool list;
  };
  const Case cases[] = {
      {file, true},
      {folder, true},
      {folder + "/", true},
      {"/dev/null", true},
      {missing, true},            // missing, but its top folder exists
      {in_missing_folder, true},  // a typo in a folder below an existing one
      {absent + "/2", false},
      {absent + "/a/b.lst", false},
      {absent, false},
      {"//" + absent.substr(1), false},  // no top folder named
      {"/", false},
      {"a.lst", false},
      {"-oa.lst", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::real_system().is_list_path(c.argument.c_str()), c.list) << c.argument;
  }
#endif
}

TEST(Paths, SameFileUnderAnySpelling) {
  test::TempDir dir;
  const std::string file = dir.write("a.lst", "x");
  const std::string other = dir.write("b.lst", "x");
  std::filesystem::create_hard_link(file, dir.path() / "hard.lst");
  EXPECT_TRUE(platform::real_system().same_file(file, file));
  EXPECT_TRUE(platform::real_system().same_file(file, (dir.path() / "." / "a.lst").string()));
  EXPECT_TRUE(platform::real_system().same_file(file, (dir.path() / "hard.lst").string()));
  if (test::make_symlink(file, dir.path() / "soft.lst")) {
    EXPECT_TRUE(platform::real_system().same_file(file, (dir.path() / "soft.lst").string()));
  }
#if defined(_WIN32)
  std::string backslashed = file;
  std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
  EXPECT_TRUE(platform::real_system().same_file(file, backslashed));
#endif
  EXPECT_FALSE(platform::real_system().same_file(file, other));
  EXPECT_FALSE(platform::real_system().same_file(file, (dir.path() / "missing.lst").string()));
}

// A name in another script than the system's code pages hold: on Windows
// UTF-8 that stands for the wide name, elsewhere bytes.
TEST(Paths, NameInAnyScript) {
  test::TempDir dir;
  const std::string folder = test::name_of(dir.path());
  const std::string list = dir.write("файлы Ελλάδα 文件.lst", "ALPHA.ZIP\n");
  const std::unique_ptr<platform::ReadableFile> readable = platform::real_system().open_readable(list);
  ASSERT_NE(readable, nullptr);
  EXPECT_EQ(readable->size(), 10);
  char bytes[16] = {};
  std::size_t got = 0;
  EXPECT_TRUE(readable->read_at(0, bytes, sizeof bytes, got));
  EXPECT_EQ(std::string(bytes, got), "ALPHA.ZIP\n");
  EXPECT_EQ(platform::real_system().open_readable(folder + "/нет.lst"), nullptr);
  EXPECT_TRUE(platform::real_system().same_file(list, folder + "/./файлы Ελλάδα 文件.lst"));

  const std::string report = folder + "/отчёт.txt";
  std::unique_ptr<platform::WritableFile> file = platform::real_system().open_for_writing(report, false);
  ASSERT_NE(file, nullptr);
  EXPECT_FALSE(platform::real_system().same_file(list, report));
  EXPECT_TRUE(file->close());
  EXPECT_TRUE(std::filesystem::is_regular_file(test::path_of(report)));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 2);
}

// Positions beyond 4 GiB, in a sparse file that costs no disk space.
TEST(Positions, BeyondFourGibibytes) {
  test::TempDir dir;
  const std::string path = (dir.path() / "sparse.lst").string();
  constexpr std::int64_t FAR_AWAY = (std::int64_t{5} << 30) + 7;
  {
    std::ofstream file(test::path_of(path), std::ios::binary);
    file.seekp(static_cast<std::streamoff>(FAR_AWAY));
    file.put('Z');
    ASSERT_TRUE(file.good());
  }
  const std::unique_ptr<platform::ReadableFile> file = platform::real_system().open_readable(path);
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file->positionable());
  EXPECT_EQ(file->size(), FAR_AWAY + 1);
  char bytes[4] = {'?', '?', '?', '?'};
  std::size_t got = 0;
  ASSERT_TRUE(file->read_at(FAR_AWAY - 1, bytes, sizeof bytes, got));
  EXPECT_EQ(std::string(bytes, got), std::string("\0Z", 2));  // the end cuts the read short
  ASSERT_TRUE(file->read_at(0, bytes, 1, got));
  EXPECT_EQ(got, 1u);
  EXPECT_EQ(bytes[0], '\0');
}

// A pipe has no positions and no size: it is read in order.
TEST(Positions, PipeHasNone) {
#if defined(_WIN32)
  const std::string name = "\\\\.\\pipe\\trevik-positions-" + std::to_string(GetCurrentProcessId());
  const HANDLE server =
      CreateNamedPipeA(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  const std::unique_ptr<platform::ReadableFile> file = platform::real_system().open_readable(name);
  ASSERT_NE(file, nullptr);
  DWORD written = 0;
  ASSERT_NE(WriteFile(server, "AB\nCD\n", 6, &written, nullptr), 0);
#else
  test::TempDir dir;
  test::FifoWithWriter fifo(dir, "list.fifo");
  const std::unique_ptr<platform::ReadableFile> file = platform::real_system().open_readable(fifo.path());
  ASSERT_NE(file, nullptr);
  fifo.write_bytes("AB\nCD\n");
#endif
  EXPECT_FALSE(file->positionable());
  EXPECT_EQ(file->size(), -1);
  platform::FileMapping mapping;
  EXPECT_FALSE(file->map(mapping));
  char bytes[3];
  std::size_t got = 0;
  ASSERT_TRUE(file->read_at(0, bytes, sizeof bytes, got));
  EXPECT_EQ(std::string(bytes, got), "AB\n");
  ASSERT_TRUE(file->read_at(3, bytes, sizeof bytes, got));
  EXPECT_EQ(std::string(bytes, got), "CD\n");
#if defined(_WIN32)
  CloseHandle(server);
#endif
}

// One open file serves readers on many threads at once, each at its own
// offset, and keeps the bytes it was opened with when its name is removed
// or renamed over.
TEST(ReadableFile, ReadsAtOnceOnThreadsAndOutlivesItsName) {
  test::TempDir dir;
  std::string text;
  for (int line = 0; text.size() < (std::size_t{1} << 20); ++line) {
    text += "LINE" + std::to_string(line) + ".ZIP  1000\n";
  }
  const std::string path = dir.write("list.lst", text);
  const std::unique_ptr<platform::ReadableFile> file = platform::real_system().open_readable(path);
  ASSERT_NE(file, nullptr);
#if !defined(_WIN32)
  // Windows refuses to replace a file that is open, shared for deletion or not.
  const std::string other = dir.write("other.lst", "OTHER.ZIP\n");
  ASSERT_TRUE(platform::real_system().rename_file(other, path));
#endif
  std::vector<std::string> read(4);
  {
    std::vector<std::thread> readers;
    for (std::size_t k = 0; k < read.size(); ++k) {
      readers.emplace_back([&, k] {
        const std::size_t share = text.size() / read.size();
        read[k].resize(k + 1 < read.size() ? share : text.size() - k * share);
        std::size_t got = 0;
        for (std::size_t at = 0; at < read[k].size(); at += got) {
          if (!file->read_at(static_cast<std::int64_t>(k * share + at), read[k].data() + at,
                             std::min<std::size_t>(4096, read[k].size() - at), got) ||
              got == 0) {
            read[k] = "failed";
            return;
          }
        }
      });
    }
    for (std::thread& reader : readers) {
      reader.join();
    }
  }
  EXPECT_EQ(read[0] + read[1] + read[2] + read[3], text);
  EXPECT_EQ(file->size(), static_cast<std::int64_t>(text.size()));
  platform::FileMapping mapping;
  if (file->map(mapping)) {
    EXPECT_EQ(std::string(mapping.data(), mapping.size()), text);
  }
  ASSERT_TRUE(platform::real_system().remove_file(path));
  std::size_t got = 0;
  char first[5];
  ASSERT_TRUE(file->read_at(0, first, sizeof first, got));
  EXPECT_EQ(std::string(first, got), "LINE0");
}

// A mapped list that shrinks: the pages it lost read as zeros and the
// mapping says so, where a plain mapping would end the process; the report
// then fails with a read error. Only Linux maps.
#if defined(__linux__)
std::string pages_of_lines(std::size_t pages) {
  std::string text;
  while (text.size() < pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE))) {
    text += "LINE" + std::to_string(text.size()) + ".ZIP  1000\n";
  }
  return text;
}

TEST(Mapping, ShrunkFileReadsZerosAndSaysSo) {
  test::TempDir dir;
  const std::string text = pages_of_lines(4);
  const std::string path = dir.write("shrinks.lst", text);
  const std::string other = dir.write("stays.lst", text);
  platform::FileMapping shrinking;
  platform::FileMapping staying;
  ASSERT_TRUE(shrinking.map(path));
  ASSERT_TRUE(staying.map(other));
  ASSERT_EQ(shrinking.size(), text.size());
  EXPECT_EQ(std::string(shrinking.data(), 10), text.substr(0, 10));
  EXPECT_FALSE(shrinking.damaged());

  ASSERT_EQ(truncate(path.c_str(), 100), 0);
  const volatile char* lost = shrinking.data() + text.size() - 1;
  EXPECT_EQ(*lost, '\0');
  EXPECT_TRUE(shrinking.damaged());
  EXPECT_EQ(std::string(shrinking.data(), 10), text.substr(0, 10));  // the page kept
  EXPECT_EQ(std::string(staying.data() + text.size() - 10, 10), text.substr(text.size() - 10));
  EXPECT_FALSE(staying.damaged());

  // A fresh mapping of what is left starts undamaged.
  ASSERT_TRUE(shrinking.map(path));
  EXPECT_EQ(shrinking.size(), 100u);
  EXPECT_FALSE(shrinking.damaged());
}

// Eight mappings at a time: a ninth is refused, and a slot given back is
// taken again.
TEST(Mapping, EightAtATime) {
  test::TempDir dir;
  const std::string path = dir.write("list.lst", "ALPHA.ZIP\n");
  std::vector<platform::FileMapping> mappings(8);
  for (platform::FileMapping& mapping : mappings) {
    ASSERT_TRUE(mapping.map(path));
  }
  platform::FileMapping ninth;
  EXPECT_FALSE(ninth.map(path));
  EXPECT_EQ(ninth.data(), nullptr);
  mappings[3].unmap();
  EXPECT_TRUE(ninth.map(path));
  EXPECT_EQ(std::string(ninth.data(), ninth.size()), "ALPHA.ZIP\n");
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TREVIK_UNDER_SANITIZER 1
#endif
#endif

// A bus error outside the guarded mappings is not the guard's: it ends the
// process as it would without it (under a sanitizer, whose handler was
// there before, with its report).
TEST(MappingDeathTest, BusErrorElsewhereEndsTheProcess) {
  test::TempDir dir;
  const std::string text = pages_of_lines(2);
  const std::string guarded_path = dir.write("guarded.lst", text);
  const std::string other_path = dir.write("other.bin", text);
  auto body = [&] {
    platform::FileMapping guarded;
    if (!guarded.map(guarded_path)) {
      std::_Exit(2);
    }
    const int file = open(other_path.c_str(), O_RDONLY);
    void* block = mmap(nullptr, text.size(), PROT_READ, MAP_PRIVATE, file, 0);
    if (file < 0 || block == MAP_FAILED || truncate(other_path.c_str(), 0) != 0) {
      std::_Exit(3);
    }
    const volatile char* lost = static_cast<const char*>(block) + text.size() - 1;
    std::_Exit(*lost == 0 ? 4 : 5);
  };
#if defined(TREVIK_UNDER_SANITIZER)
  EXPECT_DEATH(body(), "BUS");
#else
  EXPECT_EXIT(body(), ::testing::KilledBySignal(SIGBUS), "");
#endif
}
#endif

}  // namespace

namespace {

// The cores are those the process may run on, not those the machine has.
TEST(CoreCount, FollowsTheAffinityMask) {
  platform::System& system = platform::real_system();
  const unsigned all = system.core_count();
  EXPECT_GE(all, 1u);
#if defined(__linux__)
  // The calling thread's mask is the one asked: narrowed to one core, the
  // count is 1, as under `taskset -c 0`.
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  int first = 0;
  while (!CPU_ISSET(first, &before)) {
    ++first;
  }
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(system.core_count(), 1u);
  ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
  EXPECT_EQ(system.core_count(), all);
#endif
}

}  // namespace

namespace {

// A file made new, written, emptied, renamed over another and removed,
// with what its status says at each step.
TEST(Files, MadeWrittenRenamedAndRemoved) {
  platform::System& system = platform::real_system();
  test::TempDir dir;
  const std::string made = test::name_of(dir.path() / "made.txt");
  const std::string other = dir.write("other.txt", "the other file\n");
  using Kind = platform::FileStatus::Kind;
  EXPECT_EQ(system.file_status(made).kind, Kind::missing);
  EXPECT_EQ(system.file_status(test::name_of(dir.path())).kind, Kind::directory);

  std::unique_ptr<platform::WritableFile> file = system.create_new_file(made, true);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(system.create_new_file(made, true), nullptr) << "a name that exists is refused";
  EXPECT_TRUE(file->write("first line\n"));
  EXPECT_TRUE(file->write(""));
  EXPECT_TRUE(file->flush());
  EXPECT_TRUE(file->write("second line\n"));
  EXPECT_TRUE(file->close());
  EXPECT_EQ(test::read_file(made), "first line\nsecond line\n");
  const platform::FileStatus status = system.file_status(made);
  EXPECT_EQ(status.kind, Kind::regular);
  EXPECT_EQ(status.links, 1u);
  EXPECT_TRUE(status.writable);
  EXPECT_EQ(status.size, 23);
  const auto now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  EXPECT_LE(std::abs(status.modified - now), 600) << "seconds since 1970";

  file = system.open_for_writing(made, true);
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file->write("new\n"));
  EXPECT_TRUE(file->close());
  EXPECT_EQ(test::read_file(made), "new\n");

  EXPECT_TRUE(system.rename_file(made, other));
  EXPECT_EQ(test::read_file(other), "new\n");
  EXPECT_EQ(system.file_status(made).kind, Kind::missing);
  EXPECT_FALSE(system.rename_file(made, other)) << "nothing to rename";
  EXPECT_TRUE(system.remove_file(other));
  EXPECT_FALSE(system.remove_file(other));
  EXPECT_EQ(system.open_for_writing(test::name_of(dir.path() / "no" / "such.txt"), true), nullptr);
}

// A text file ends its lines as the system does; a binary one as written.
TEST(Files, TextAndBinary) {
  platform::System& system = platform::real_system();
  test::TempDir dir;
  for (const bool binary : {true, false}) {
    const std::string path = test::name_of(dir.path() / (binary ? "binary.txt" : "text.txt"));
    std::unique_ptr<platform::WritableFile> file = system.create_new_file(path, binary);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->write("a\nb\n"));
    EXPECT_TRUE(file->close());
#if defined(_WIN32)
    EXPECT_EQ(test::read_file(path), binary ? "a\nb\n" : "a\r\nb\r\n");
#else
    EXPECT_EQ(test::read_file(path), "a\nb\n");
#endif
  }
}

// A standard stream that is no console takes a name as bytes: the caller
// writes them.
TEST(Console, StandardStreamThatIsNoConsole) {
  platform::ConsoleStream& err = platform::real_system().standard_stream(platform::StandardStream::error);
  if (err.is_terminal()) {
    GTEST_SKIP() << "standard error is a terminal here";
  }
  EXPECT_EQ(err.write_characters("файлы"), platform::ConsoleWrite::not_a_console);
  EXPECT_TRUE(err.flush());
}

// Work on a thread of the system's own, and a clock that goes forward.
TEST(Threads, StartedJoinedAndTimed) {
  platform::System& system = platform::real_system();
  std::thread::id ran_on;
  std::unique_ptr<platform::Thread> thread = system.start_thread([&] { ran_on = std::this_thread::get_id(); });
  ASSERT_NE(thread, nullptr);
  thread->join();
  thread->join();  // joined already: returns at once
  EXPECT_NE(ran_on, std::thread::id());
  EXPECT_NE(ran_on, std::this_thread::get_id());
  const std::int64_t before = system.now_microseconds();
  system.sleep(2000);
  EXPECT_GE(system.now_microseconds() - before, 2000);
}

}  // namespace
