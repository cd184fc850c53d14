#include "reader/list_mapping.h"

#if defined(__linux__)
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace trevik {

#if defined(__linux__)

namespace {

// A mapped list that another program shortens would end this one with a bus
// error at the first read of a page it lost. The handler below puts a page
// of zeros in that place instead and marks the mapping damaged; the read is
// then made again and goes on. Faults anywhere else meet the action that was
// there before, as if the handler did not exist.
struct Guard {
  std::atomic<bool> taken{false};
  std::atomic<char*> begin{nullptr};
  std::atomic<std::size_t> size{0};
  std::atomic<bool> damaged{false};
};

std::array<Guard, 4> guards;
std::size_t page_size = 0;
struct sigaction previous_action {};

void on_bus_error(int signal, siginfo_t* info, void*) {
  const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (Guard& guard : guards) {
    const auto begin = reinterpret_cast<std::uintptr_t>(guard.begin.load(std::memory_order_acquire));
    if (begin != 0 && at >= begin && at - begin < guard.size.load(std::memory_order_relaxed)) {
      void* page = reinterpret_cast<void*>(at & ~(static_cast<std::uintptr_t>(page_size) - 1));
      if (mmap(page, page_size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
        guard.damaged.store(true, std::memory_order_release);
        return;
      }
    }
  }
  sigaction(SIGBUS, &previous_action, nullptr);
  if (info->si_code <= 0) {
    raise(signal);  // sent, not caused by an access that would run again
  }
}

bool guard_installed() {
  static std::once_flag once;
  static bool installed = false;
  std::call_once(once, [] {
    const long page = sysconf(_SC_PAGESIZE);
    if (page <= 0) {
      return;
    }
    page_size = static_cast<std::size_t>(page);
    struct sigaction action {};
    action.sa_sigaction = on_bus_error;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    installed = sigaction(SIGBUS, &action, &previous_action) == 0;
  });
  return installed;
}

}  // namespace

void map_list_image(const std::string& path, std::size_t size, ListImage& image) {
  image = ListImage{};
  if (size == 0 || !guard_installed()) {
    return;
  }
  Guard* guard = nullptr;
  for (Guard& candidate : guards) {
    bool expected = false;
    if (candidate.taken.compare_exchange_strong(expected, true)) {
      guard = &candidate;
      break;
    }
  }
  if (guard == nullptr) {
    return;  // too many at once: the caller reads the file instead
  }
  const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  void* bytes = file < 0 ? MAP_FAILED : mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file, 0);
  if (file >= 0) {
    close(file);  // the mapping keeps the file
  }
  if (bytes == MAP_FAILED) {
    guard->taken.store(false);
    return;
  }
  guard->size.store(size, std::memory_order_relaxed);
  guard->damaged.store(false, std::memory_order_relaxed);
  guard->begin.store(static_cast<char*>(bytes), std::memory_order_release);
  image.path = path;
  image.bytes = std::unique_ptr<char[], ImageDeleter>(static_cast<char*>(bytes), ImageDeleter{size});
  image.size = size;
  image.damage = &guard->damaged;
}

void unmap_list_image(char* bytes, std::size_t size) noexcept {
  for (Guard& guard : guards) {
    if (guard.begin.load(std::memory_order_acquire) == bytes) {
      guard.begin.store(nullptr, std::memory_order_release);
      munmap(bytes, size);
      guard.taken.store(false);
      return;
    }
  }
}

#else

void map_list_image(const std::string&, std::size_t, ListImage& image) { image = ListImage{}; }
void unmap_list_image(char*, std::size_t) noexcept {}

#endif

}  // namespace trevik
