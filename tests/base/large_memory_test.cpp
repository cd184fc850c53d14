#include "base/large_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

using namespace trevik;

namespace {

constexpr std::size_t HUGE_PAGE = std::size_t{1} << 21;

// Blocks meant for huge pages start on a huge page's boundary; one just
// short of a huge page, such as a whole number of records, is one of them.
TEST(LargeMemory, BlocksNearAndAboveAHugePageAreAlignedToOne) {
  for (const std::size_t bytes : {HUGE_PAGE - HUGE_PAGE / 8, HUGE_PAGE - 8, HUGE_PAGE, 3 * HUGE_PAGE + 1}) {
    SCOPED_TRACE(bytes);
    void* block = allocate_large(bytes);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % HUGE_PAGE, 0u);
    std::memset(block, 0x5a, bytes);  // all of it is there to use
    free_large(block);
  }
  for (const std::size_t bytes : {std::size_t{0}, std::size_t{1}, std::size_t{4096}, HUGE_PAGE}) {
    SCOPED_TRACE(bytes);
    void* block = allocate_large(bytes, Pages::small);
    ASSERT_NE(block, nullptr);
    std::memset(block, 0x5a, bytes);
    free_large(block);
  }
}

TEST(LargeMemory, ArraysTooLargeToCountComeBackNull) {
  EXPECT_EQ(make_large_array<std::uint64_t>(SIZE_MAX / 4), nullptr);
  LargeArray<std::int32_t> table;
  table.assign(3, -1);
  table.assign(2, 7);
  EXPECT_EQ(table.size(), 2u);
  EXPECT_EQ(table[0], 7);
  EXPECT_EQ(table[1], 7);
}

TEST(LargeMemory, VectorsOfMillionsLieOnHugePages) {
  LargeVector<std::int32_t> many(1000000, -1);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(many.data()) % HUGE_PAGE, 0u);
  EXPECT_EQ(many.back(), -1);
  LargeVector<std::int32_t> few{1, 2, 3};
  few.push_back(4);
  EXPECT_EQ(few, (LargeVector<std::int32_t>{1, 2, 3, 4}));
  EXPECT_THROW(LargeAllocator<std::uint64_t>{}.allocate(SIZE_MAX / 4), std::bad_alloc);
}

}  // namespace
