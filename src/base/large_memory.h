// Memory for large blocks. Blocks of about 2 MiB and more that are read in
// random order are aligned to 2 MiB and, where the system offers it, backed by
// huge pages: a random read then rarely misses the TLB as well as the cache.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "platform/platform.h"

namespace trevik {

/// Whether a block asks for huge pages. They pay off in tables read at
/// random places, again and again. Memory read once, front to back, goes
/// without: on some machines the first touch of a huge page costs more than
/// that of the small pages it replaces.
enum class Pages { huge, small };

/// `bytes` of uninitialised memory from `system`, or null when there is not
/// enough. Give it back with free_large of the same system.
void* allocate_large(platform::System& system, std::size_t bytes, Pages pages = Pages::huge) noexcept;
void free_large(platform::System& system, void* block) noexcept;

/// Gives a block back to the system it came from.
struct LargeDeleter {
  platform::System* system = nullptr;  // set wherever a block is held
  void operator()(void* block) const noexcept { free_large(*system, block); }
};

/// An array of `count` uninitialised T from allocate_large, or null.
/// REQUIRES: T is trivially copyable and needs no destructor.
template <typename T>
std::unique_ptr<T[], LargeDeleter> make_large_array(platform::System& system, std::size_t count,
                                                    Pages pages = Pages::huge) noexcept {
  if (count > SIZE_MAX / sizeof(T)) {
    return {nullptr, LargeDeleter{&system}};
  }
  return {static_cast<T*>(allocate_large(system, count * sizeof(T), pages)), LargeDeleter{&system}};
}

/// A fixed-size table from allocate_large that keeps its block for the next
/// fill when that is large enough. REQUIRES: T as for make_large_array.
template <typename T>
class LargeArray {
 public:
  explicit LargeArray(platform::System& system) : system_(&system), data_(nullptr, LargeDeleter{&system}) {}

  /// `count` copies of `value`. Throws std::bad_alloc.
  void assign(std::size_t count, const T& value) {
    reserve(count);
    size_ = count;
    std::fill_n(data_.get(), count, value);
  }
  /// Makes room for `count` elements, without filling; what was held may
  /// be lost. Throws std::bad_alloc.
  void reserve(std::size_t count) {
    if (count > capacity_ || data_ == nullptr) {
      data_.reset();
      size_ = 0;
      capacity_ = 0;
      data_ = make_large_array<T>(*system_, count);
      if (data_ == nullptr) {
        throw std::bad_alloc();
      }
      capacity_ = count;
    }
  }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }

 private:
  platform::System* system_;
  std::unique_ptr<T[], LargeDeleter> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

/// An allocator for std::vector that takes its memory from allocate_large:
/// a vector of millions of elements then gets huge pages, and its first
/// touch far fewer page faults. It has no default: every vector is told
/// the system it draws on (`LargeVector<int> v(n, 0, system)`), and takes
/// the system of the vector it is moved or copied from.
template <typename T>
class LargeAllocator {
 public:
  using value_type = T;
  using propagate_on_container_copy_assignment = std::true_type;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;

  LargeAllocator(platform::System& system) noexcept : system_(&system) {}  // NOLINT: converts on purpose
  template <typename U>
  LargeAllocator(const LargeAllocator<U>& other) noexcept : system_(&other.system()) {}

  T* allocate(std::size_t count) {
    if (count > SIZE_MAX / sizeof(T)) {
      throw std::bad_array_new_length();
    }
    void* block = allocate_large(*system_, count * sizeof(T));
    if (block == nullptr) {
      throw std::bad_alloc();
    }
    return static_cast<T*>(block);
  }
  void deallocate(T* block, std::size_t) noexcept { free_large(*system_, block); }
  platform::System& system() const noexcept { return *system_; }
  template <typename U>
  bool operator==(const LargeAllocator<U>& other) const noexcept {
    return system_ == &other.system();
  }

 private:
  platform::System* system_;
};

/// A vector for millions of elements.
template <typename T>
using LargeVector = std::vector<T, LargeAllocator<T>>;

}  // namespace trevik
