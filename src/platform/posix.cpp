// The platform interface on POSIX systems.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/native.h"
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

bool native::install_break_handler() {
  struct sigaction action {};
  action.sa_handler = break_handler;
  sigemptyset(&action.sa_mask);
  // SA_RESETHAND gives the one-shot delivery; SA_RESTART keeps a read or
  // write that the key interrupts from failing as an I/O error.
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  return sigaction(SIGINT, &action, nullptr) == 0;
}

std::vector<std::string> native::program_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

std::FILE* native::open_file(const std::string& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

namespace {
// pread leaves the descriptor's own position alone, so that any number of
// threads read the one descriptor at once.
class DescriptorFile final : public ReadableFile {
 public:
  explicit DescriptorFile(int descriptor) : descriptor_(descriptor) {}
  ~DescriptorFile() override { ::close(descriptor_); }
  DescriptorFile(const DescriptorFile&) = delete;
  DescriptorFile& operator=(const DescriptorFile&) = delete;

  bool read_at(std::int64_t offset, char* buffer, std::size_t bytes, std::size_t& got) override {
    settle();
    got = 0;
    while (got < bytes) {
      const ssize_t done = positionable_ ? pread(descriptor_, buffer + got, bytes - got,
                                                 static_cast<off_t>(offset + static_cast<std::int64_t>(got)))
                                         : ::read(descriptor_, buffer + got, bytes - got);
      if (done < 0 && errno == EINTR) {
        continue;
      }
      if (done < 0) {
        return false;
      }
      if (done == 0) {
        break;
      }
      got += static_cast<std::size_t>(done);
    }
    return true;
  }
  std::int64_t size() override {
    settle();
    return size_;
  }
  bool positionable() override {
    settle();
    return positionable_;
  }
  bool map(FileMapping& mapping) override {
    settle();
    return mapping.map_descriptor(descriptor_);
  }

 private:
  // The file was opened without waiting: a FIFO that no one writes yet
  // would hold the open, and the run opens the list before it says that
  // it reads it. Its first use waits for a writer, as the open would have,
  // through the open file's own entry in /proc (not its name, which may
  // stand for another file by now); elsewhere it only reads waiting.
  void settle() {
    std::call_once(settled_, [this] {
      struct stat info;
      if (fstat(descriptor_, &info) == 0 && S_ISFIFO(info.st_mode)) {
        const std::string self = "/proc/self/fd/" + std::to_string(descriptor_);
        const int waited = ::open(self.c_str(), O_RDONLY | O_CLOEXEC);
        if (waited >= 0) {
          ::close(descriptor_);
          descriptor_ = waited;
        }
      }
      const int flags = fcntl(descriptor_, F_GETFL);
      if (flags >= 0 && (flags & O_NONBLOCK) != 0) {
        fcntl(descriptor_, F_SETFL, flags & ~O_NONBLOCK);
      }
      if (fstat(descriptor_, &info) == 0 && S_ISREG(info.st_mode)) {
        size_ = static_cast<std::int64_t>(info.st_size);
      }
      positionable_ = lseek(descriptor_, 0, SEEK_CUR) >= 0;
    });
  }

  int descriptor_;
  std::once_flag settled_;
  std::int64_t size_ = -1;
  bool positionable_ = false;
};
}  // namespace

std::unique_ptr<ReadableFile> native::open_readable(const std::string& path) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) {
    return nullptr;
  }
  return std::make_unique<DescriptorFile>(descriptor);
}

std::FILE* native::create_new_file(const std::string& path, bool binary) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, binary ? "wb" : "w");
  if (file == nullptr) {
    ::close(fd);
    ::unlink(path.c_str());
  }
  return file;
}

FileStatus native::file_status(const std::string& path) {
  FileStatus status;
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    return status;
  }
  status.kind = S_ISREG(info.st_mode)   ? FileStatus::Kind::regular
                : S_ISDIR(info.st_mode) ? FileStatus::Kind::directory
                                        : FileStatus::Kind::other;
  status.links = static_cast<std::uint64_t>(info.st_nlink);
  status.permissions = static_cast<std::uint32_t>(info.st_mode & 07777);
  status.writable = access(path.c_str(), W_OK) == 0;
  status.size = static_cast<std::int64_t>(info.st_size);
  status.modified = static_cast<std::int64_t>(info.st_mtime);
  return status;
}

std::string native::link_target(const std::string& path) {
  std::string name = path;
  // As many links as the system follows itself before it gives up.
  for (int hop = 0; hop < 40; ++hop) {
    struct stat info;
    if (lstat(name.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      return name;
    }
    std::string target(PATH_MAX, '\0');
    const ssize_t length = readlink(name.c_str(), target.data(), target.size());
    if (length <= 0) {
      return name;
    }
    target.resize(static_cast<std::size_t>(length));
    if (target[0] != '/') {
      // Relative to the link's own folder.
      const std::size_t slash = name.rfind('/');
      target = (slash == std::string::npos ? std::string() : name.substr(0, slash + 1)) + target;
    }
    name = target;
  }
  return name;
}

bool native::set_permissions(const std::string& path, std::uint32_t permissions) {
  return chmod(path.c_str(), static_cast<mode_t>(permissions)) == 0;
}

bool native::rename_file(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

bool native::remove_file(const std::string& path) {
  return ::unlink(path.c_str()) == 0;
}

void native::set_binary(std::FILE*) noexcept {}

std::size_t file_name_start(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? 0 : slash + 1;
}  // POSIX streams write bytes as they are

ConsoleWrite native::write_to_console(std::FILE*, std::string_view) {
  // A terminal here takes bytes, as a pipe does.
  return ConsoleWrite::not_a_console;
}

bool native::is_list_path(const char* argument) {
  // A lone "/" is an option, and a refused one.
  if (argument[0] != '/' || argument[1] == '\0') {
    return false;
  }
  struct stat status;
  if (stat(argument, &status) == 0) {
    return true;
  }
  // A path under an existing top folder is a path all the same, however
  // mistyped below it: the user is told that it cannot be opened. An
  // option's value may hold a '/' too ("/SOS/2"), but "/SOS" is no folder.
  const char* second_slash = std::strchr(argument + 1, '/');
  if (second_slash == nullptr || second_slash == argument + 1) {
    return false;
  }
  const std::string top(argument, static_cast<std::size_t>(second_slash - argument));
  return stat(top.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

unsigned native::core_count() {
  unsigned cores = std::thread::hardware_concurrency();
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
    cores = static_cast<unsigned>(CPU_COUNT(&set));
  }
  // A container's quota, "max 100000" or "<quota> <period>", in the
  // cgroup (v2) the process stands in, or at the root of the hierarchy.
  std::string group;
  if (std::FILE* file = std::fopen("/proc/self/cgroup", "r")) {
    char line[4096];
    while (std::fgets(line, sizeof line, file) != nullptr) {
      if (std::strncmp(line, "0::", 3) == 0) {
        group = line + 3;
        while (!group.empty() && (group.back() == '\n' || group.back() == '/')) {
          group.pop_back();
        }
      }
    }
    std::fclose(file);
  }
  for (const std::string& path : {"/sys/fs/cgroup" + group + "/cpu.max", std::string("/sys/fs/cgroup/cpu.max")}) {
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) {
      continue;
    }
    char quota[32] = {};
    unsigned long long period = 0;
    const bool read = std::fscanf(file, "%31s %llu", quota, &period) == 2;
    std::fclose(file);
    if (read && std::strcmp(quota, "max") != 0 && period > 0) {
      const unsigned long long allowed = (std::strtoull(quota, nullptr, 10) + period - 1) / period;
      if (allowed > 0 && allowed < cores) {
        cores = static_cast<unsigned>(allowed);
      }
    }
    break;
  }
#endif
  return cores == 0 ? 1 : cores;
}

bool native::is_terminal(std::FILE* stream) {
  return isatty(fileno(stream)) == 1;
}

bool native::same_file(const std::string& a, const std::string& b) {
  struct stat first;
  struct stat second;
  return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

void native::advise_huge_pages([[maybe_unused]] void* block, [[maybe_unused]] std::size_t bytes) noexcept {
#if defined(MADV_HUGEPAGE)
  madvise(block, bytes, MADV_HUGEPAGE);
#endif
}

void* native::allocate_aligned(std::size_t alignment, std::size_t bytes) noexcept {
#if defined(__GLIBC__)
  // glibc raises its threshold for mapping a block of its own each time
  // such a block is freed, up to 32 MiB, and keeps later blocks below that
  // in its heaps, where they stay with the process. A fixed threshold gives
  // every large block back when it is freed (bench/RESULTS.md, "The load in
  // stretches", its memory).
  static const bool fixed = mallopt(M_MMAP_THRESHOLD, 128 * 1024) == 1;
  (void)fixed;
#endif
  return alignment <= alignof(std::max_align_t) ? std::malloc(bytes) : std::aligned_alloc(alignment, bytes);
}

void native::free_aligned(void* block) noexcept {
  std::free(block);
}

}  // namespace trevik::platform
