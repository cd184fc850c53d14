#include "driver/large_memory.h"

#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace trevik {

namespace {
constexpr std::size_t HUGE_PAGE = std::size_t{1} << 21;
}

void* allocate_large(std::size_t bytes, Pages pages) noexcept {
  // A block just short of a huge page (a whole number of records in one,
  // say) still gets one: the few bytes it leaves cost less than hundreds
  // of small pages.
  if (bytes < HUGE_PAGE - HUGE_PAGE / 8 || pages == Pages::small) {
    return std::malloc(bytes == 0 ? 1 : bytes);
  }
  const std::size_t rounded = (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
  if (rounded < bytes) {
    return nullptr;
  }
  void* block = std::aligned_alloc(HUGE_PAGE, rounded);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (block != nullptr) {
    // Only advice: without huge pages the memory works the same.
    madvise(block, rounded, MADV_HUGEPAGE);
  }
#endif
  return block;
}

void free_large(void* block) noexcept { std::free(block); }

}  // namespace trevik
