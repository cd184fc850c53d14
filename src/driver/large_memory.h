// Memory for large tables read in random order. Blocks of 2 MiB and more
// are aligned to 2 MiB and, where the system offers it, backed by huge
// pages: a random read then rarely misses the TLB as well as the cache.
#pragma once

#include <cstddef>
#include <memory>

namespace trevik {

/// `bytes` of uninitialised memory, or null when there is not enough.
void* allocate_large(std::size_t bytes) noexcept;
void free_large(void* block) noexcept;

struct LargeDeleter {
  void operator()(void* block) const noexcept { free_large(block); }
};

/// An array of `count` uninitialised T from allocate_large, or null.
/// REQUIRES: T is trivially copyable and needs no destructor.
template <typename T>
std::unique_ptr<T[], LargeDeleter> make_large_array(std::size_t count) noexcept {
  return std::unique_ptr<T[], LargeDeleter>(static_cast<T*>(allocate_large(count * sizeof(T))));
}

}  // namespace trevik
