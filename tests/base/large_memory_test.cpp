#include "base/large_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>

#include "platform/platform.h"
#include "support/faulty_system.h"

using namespace trevik;

namespace {

constexpr std::size_t HUGE_PAGE = std::size_t{1} << 21;

// Blocks meant for huge pages start on a huge page's boundary; one just
// short of a huge page, such as a whole number of records, is one of them.
// Every block comes from the system it is asked of and goes back there.
TEST(LargeMemory, BlocksNearAndAboveAHugePageAreAlignedToOne) {
  test::FaultySystem system;
  for (const std::size_t bytes : {HUGE_PAGE - HUGE_PAGE / 8, HUGE_PAGE - 8, HUGE_PAGE, 3 * HUGE_PAGE + 1}) {
    SCOPED_TRACE(bytes);
    void* block = allocate_large(system, bytes);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(system.blocks_held(), 1);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % HUGE_PAGE, 0u);
    std::memset(block, 0x5a, bytes);  // all of it is there to use
    free_large(system, block);
  }
  for (const std::size_t bytes : {std::size_t{0}, std::size_t{1}, std::size_t{4096}, HUGE_PAGE}) {
    SCOPED_TRACE(bytes);
    void* block = allocate_large(system, bytes, Pages::small);
    ASSERT_NE(block, nullptr);
    std::memset(block, 0x5a, bytes);
    free_large(system, block);
  }
  EXPECT_EQ(system.calls(), 8);
  EXPECT_EQ(system.blocks_held(), 0);
}

TEST(LargeMemory, ArraysTooLargeToCountComeBackNull) {
  test::FaultySystem system;
  EXPECT_EQ(make_large_array<std::uint64_t>(system, SIZE_MAX / 4), nullptr);
  EXPECT_EQ(system.calls(), 0) << "not even asked";
  LargeArray<std::int32_t> table(system);
  table.assign(3, -1);
  table.assign(2, 7);
  EXPECT_EQ(table.size(), 2u);
  EXPECT_EQ(table[0], 7);
  EXPECT_EQ(table[1], 7);
  EXPECT_EQ(system.calls(), 1) << "the smaller fill keeps the block";
}

TEST(LargeMemory, VectorsOfMillionsLieOnHugePages) {
  platform::System& system = platform::real_system();
  LargeVector<std::int32_t> many(1000000, -1, system);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(many.data()) % HUGE_PAGE, 0u);
  EXPECT_EQ(many.back(), -1);
  LargeVector<std::int32_t> few({1, 2, 3}, system);
  few.push_back(4);
  EXPECT_EQ(few, LargeVector<std::int32_t>({1, 2, 3, 4}, system));
  EXPECT_THROW(LargeAllocator<std::uint64_t>(system).allocate(SIZE_MAX / 4), std::bad_alloc);
}

// A refusal of the system reaches the caller: null from the functions,
// std::bad_alloc from the tables, which hold nothing then, and a vector
// moved keeps the system it draws on.
TEST(LargeMemory, ARefusedBlockIsNullOrBadAlloc) {
  {
    test::FaultySystem system(1);
    EXPECT_EQ(make_large_array<char>(system, 100), nullptr);
  }
  {
    test::FaultySystem system(2);
    LargeArray<std::int64_t> table(system);
    table.assign(10, 1);
    EXPECT_THROW(table.assign(1000, 2), std::bad_alloc);
    EXPECT_EQ(table.size(), 0u);
    EXPECT_EQ(system.blocks_held(), 0);
  }
  {
    test::FaultySystem system(2);
    LargeVector<int> first(system);
    first.push_back(1);
    LargeVector<int> second = std::move(first);
    EXPECT_EQ(&second.get_allocator().system(), &system);
    EXPECT_THROW(second.resize(1000), std::bad_alloc);
    EXPECT_EQ(second, LargeVector<int>({1}, system));
    second = LargeVector<int>(system);
    EXPECT_EQ(system.blocks_held(), 0);
  }
}

}  // namespace
