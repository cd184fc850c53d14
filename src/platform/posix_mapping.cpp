// A file mapped into memory that survives the file's shrinking, on POSIX
// systems: on Linux a bus error in a mapping of this file becomes a page of
// zeros.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/platform.h"

namespace trevik::platform {

#if defined(__linux__)
namespace {
// The mappings that the bus-error handler guards: a read of a page that the
// file lost since it was mapped raises SIGBUS. A slot's range is changed
// under an odd version, so that the handler, which may run on any thread
// while another changes a slot, never takes a range half old, half new.
struct Guarded {
  std::atomic<bool> used{false};
  std::atomic<unsigned> version{0};
  std::atomic<std::uintptr_t> begin{0};
  std::atomic<std::uintptr_t> end{0};
  std::atomic<bool> damaged{false};
};
// The handler reads them: they must not hide a lock.
static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<unsigned>::is_always_lock_free);
static_assert(std::atomic<std::uintptr_t>::is_always_lock_free);

std::array<Guarded, 8> guarded;
// Both set before the handler is installed, and never again.
std::uintptr_t page_size = 4096;
struct sigaction earlier_bus_action {};

void set_range(Guarded& slot, std::uintptr_t begin, std::uintptr_t end) {
  slot.version.fetch_add(1);  // odd: the handler passes the slot by
  slot.begin.store(begin);
  slot.end.store(end);
  slot.version.fetch_add(1);
}

// Whether `slot` holds a mapping that covers `at`. A slot that is being
// changed holds none that anyone may read: it is being set up or taken down.
bool covers(const Guarded& slot, std::uintptr_t at) {
  const unsigned version = slot.version.load();
  if (version % 2 != 0) {
    return false;
  }
  const std::uintptr_t begin = slot.begin.load();
  const std::uintptr_t end = slot.end.load();
  return slot.version.load() == version && begin <= at && at < end;
}

// Puts a page of zeros where the lost page was, so that the read that
// faulted goes on, and notes the damage. On Linux mmap is the bare system
// call, safe in a handler; elsewhere POSIX does not promise that, so only
// Linux maps the list. A bus error elsewhere is not ours: the earlier
// action takes it when the read faults again.
extern "C" void lost_page_handler(int, siginfo_t* info, void*) {
  const int saved_errno = errno;  // the code interrupted may be about to read it
  const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (Guarded& mapping : guarded) {
    if (covers(mapping, at)) {
      void* page = reinterpret_cast<void*>(at & ~(page_size - 1));
      if (mmap(page, page_size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
        mapping.damaged.store(true);
        errno = saved_errno;
        return;
      }
      break;
    }
  }
  sigaction(SIGBUS, &earlier_bus_action, nullptr);
  errno = saved_errno;
}

bool install_lost_page_handler() {
  static const bool installed = [] {
    page_size = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    struct sigaction action {};
    action.sa_sigaction = lost_page_handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO;
    return sigaction(SIGBUS, &action, &earlier_bus_action) == 0;
  }();
  return installed;
}
}  // namespace

bool FileMapping::map(const std::string& path) {
  unmap();
  const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) {
    return false;
  }
  const bool mapped = map_descriptor(file);
  close(file);  // the mapping keeps the file
  return mapped;
}

bool FileMapping::map_descriptor(int file) {
  unmap();
  if (!install_lost_page_handler()) {
    return false;
  }
  struct stat status;
  void* block = MAP_FAILED;
  if (fstat(file, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0 &&
      static_cast<std::uintmax_t>(status.st_size) <= SIZE_MAX) {
    block = mmap(nullptr, static_cast<std::size_t>(status.st_size), PROT_READ, MAP_PRIVATE, file, 0);
  }
  if (block == MAP_FAILED) {
    return false;
  }
  const auto size = static_cast<std::size_t>(status.st_size);
  for (std::size_t slot = 0; slot < guarded.size(); ++slot) {
    Guarded& mapping = guarded[slot];
    if (!mapping.used.exchange(true)) {
      mapping.damaged.store(false);
      set_range(mapping, reinterpret_cast<std::uintptr_t>(block), reinterpret_cast<std::uintptr_t>(block) + size);
      data_ = static_cast<const char*>(block);
      size_ = size;
      slot_ = static_cast<int>(slot);
      return true;
    }
  }
  munmap(block, size);  // no guard left for it
  return false;
}

void FileMapping::unmap() noexcept {
  if (data_ == nullptr) {
    return;
  }
  Guarded& mapping = guarded[static_cast<std::size_t>(slot_)];
  set_range(mapping, 0, 0);
  munmap(const_cast<char*>(data_), size_);
  mapping.used.store(false);
  data_ = nullptr;
  size_ = 0;
  slot_ = -1;
}

bool FileMapping::damaged() const {
  return slot_ >= 0 && guarded[static_cast<std::size_t>(slot_)].damaged.load();
}
#else
// Other POSIX systems do not promise that mmap may be called in a signal
// handler, so the guard cannot be built there: the list is read instead.
bool FileMapping::map(const std::string&) {
  return false;
}

bool FileMapping::map_descriptor(int) {
  return false;
}

void FileMapping::unmap() noexcept {}

bool FileMapping::damaged() const {
  return false;
}
#endif

}  // namespace trevik::platform
