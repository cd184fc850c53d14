#include "base/large_memory.h"

#include <cstddef>

#include "platform/platform.h"

namespace trevik {

namespace {
constexpr std::size_t HUGE_PAGE = platform::HUGE_PAGE_SIZE;
}

void* allocate_large(platform::System& system, std::size_t bytes, Pages pages) noexcept {
  // A block just short of a huge page (a whole number of records in one,
  // say) still gets one: the few bytes it leaves cost less than hundreds
  // of small pages.
  if (bytes < HUGE_PAGE - HUGE_PAGE / 8 || pages == Pages::small) {
    return system.allocate_memory(alignof(std::max_align_t), bytes == 0 ? 1 : bytes);
  }
  const std::size_t rounded = (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
  if (rounded < bytes) {
    return nullptr;
  }
  void* block = system.allocate_memory(HUGE_PAGE, rounded);
  if (block != nullptr) {
    system.advise_huge_pages(block, rounded);
  }
  return block;
}

void free_large(platform::System& system, void* block) noexcept {
  system.free_memory(block);
}

}  // namespace trevik
