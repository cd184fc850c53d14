// The platform interface on POSIX systems.
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/platform.h"

namespace trevik::platform {

std::atomic<int> break_requested{0};

namespace {
extern "C" void break_handler(int signal_number) {
  if (signal_number == SIGINT) {
    break_requested.store(1, std::memory_order_relaxed);
  }
}
}  // namespace

bool install_break_handler() {
  struct sigaction action {};
  action.sa_handler = break_handler;
  sigemptyset(&action.sa_mask);
  // SA_RESETHAND gives the one-shot delivery; SA_RESTART keeps a read or
  // write that the key interrupts from failing as an I/O error.
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  return sigaction(SIGINT, &action, nullptr) == 0;
}

std::vector<std::string> program_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

std::FILE* open_file(const std::string& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

std::int64_t file_size(const std::string& path) {
  std::error_code unknown;
  const std::uintmax_t size = std::filesystem::file_size(path, unknown);
  return unknown ? -1 : static_cast<std::int64_t>(size);
}

ConsoleWrite write_to_console(std::FILE*, std::string_view) {
  // A terminal here takes bytes, as a pipe does.
  return ConsoleWrite::not_a_console;
}

bool is_list_path(const char* argument) {
  // A lone "/" stays the refused option it always was.
  if (argument[0] != '/' || argument[1] == '\0') {
    return false;
  }
  struct stat status;
  if (stat(argument, &status) == 0) {
    return true;
  }
  // A file that is missing from an existing folder is a path all the same,
  // mistyped or gone: the user is told it cannot be opened. An option's
  // value holds a '/' too ("/SOS/2"), but "/SOS" is no folder.
  const char* last_slash = std::strrchr(argument, '/');
  if (last_slash == argument) {
    return false;
  }
  const std::string folder(argument, static_cast<std::size_t>(last_slash - argument));
  return stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool is_terminal(std::FILE* stream) {
  return isatty(fileno(stream)) == 1;
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat first;
  struct stat second;
  return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

void advise_huge_pages([[maybe_unused]] void* block, [[maybe_unused]] std::size_t bytes) {
#if defined(MADV_HUGEPAGE)
  madvise(block, bytes, MADV_HUGEPAGE);
#endif
}

void* allocate_aligned(std::size_t alignment, std::size_t bytes) noexcept {
  return alignment <= alignof(std::max_align_t) ? std::malloc(bytes) : std::aligned_alloc(alignment, bytes);
}

void free_aligned(void* block) noexcept {
  std::free(block);
}

std::int64_t tell(std::FILE* file) {
  return ftello(file);
}

bool seek(std::FILE* file, std::int64_t position) {
  return fseeko(file, static_cast<off_t>(position), SEEK_SET) == 0;
}

}  // namespace trevik::platform
