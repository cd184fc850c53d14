// The variant table hands back the patterns filed under a fingerprint in
// the order they were filed, before and after it grows and after a reset,
// and its filter never turns away a fingerprint that is filed.
#include "search/variant_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "platform/platform.h"

using namespace trevik;

namespace {

using Filed = std::map<std::uint32_t, std::vector<std::int32_t>>;

std::vector<std::int32_t> walk(const VariantIndex& index, std::uint32_t print) {
  std::vector<std::int32_t> patterns;
  VariantIndex::Cursor cursor{};
  for (bool more = index.first(print, cursor); more; more = index.next(cursor)) {
    patterns.push_back(cursor.pattern);
  }
  return patterns;
}

constexpr std::size_t CROWDED = 128;

// The first CROWDED fingerprints are at the top of the range, with their
// home in the last slot at any size, and at the bottom, with their home in
// the first: filed often, their runs wrap past the end of the table into
// each other. The many others lie anywhere, and most are filed once or
// twice, so that many are filed only before the table grows.
std::vector<std::uint32_t> some_prints(std::mt19937& random) {
  std::vector<std::uint32_t> prints;
  for (std::uint32_t i = 0; i < CROWDED / 2; ++i) {
    prints.push_back(0xFFFFFFFFU - i);
    prints.push_back(1 + i);
  }
  while (prints.size() < 200000) {
    prints.push_back(VariantIndex::fingerprint(static_cast<std::uint64_t>(random()) << 32));
  }
  return prints;
}

// Files patterns 0 to count - 1, each under one to three of `prints`, now
// and then twice under one, as the lookup files a pattern under its
// variants; one filing in 32 under a crowded one. Returns what each
// fingerprint must hand back.
Filed file_patterns(VariantIndex& index, std::int32_t count, const std::vector<std::uint32_t>& prints,
                    std::mt19937& random) {
  Filed filed;
  for (std::int32_t pattern = 0; pattern < count; ++pattern) {
    const unsigned under = 1 + random() % 3;
    for (unsigned k = 0; k < under; ++k) {
      const std::size_t pick = random() % 32 == 0 ? random() % CROWDED : random() % prints.size();
      const std::uint32_t print = prints[pick];
      index.add(print, pattern);
      filed[print].push_back(pattern);
    }
  }
  return filed;
}

void expect_walks(const VariantIndex& index, const Filed& filed, const std::vector<std::uint32_t>& prints) {
  for (const std::uint32_t print : prints) {
    const auto found = filed.find(print);
    if (found == filed.end()) {
      EXPECT_TRUE(walk(index, print).empty()) << "nothing filed under " << print;
    } else {
      ASSERT_TRUE(index.may_hold(print)) << "the filter turns away " << print;
      ASSERT_EQ(walk(index, print), found->second) << "under " << print;
    }
  }
}

TEST(VariantIndex, HandsBackPatternsInFilingOrder) {
  struct Round {
    const char* what;
    std::int32_t patterns;
  };
  // With about two filings a pattern, the first round stays in the
  // smallest table, half full at most, and the second has it grow four
  // times at a step, several times.
  const std::vector<Round> rounds{
      {"a few, no growth", static_cast<std::int32_t>(VariantIndex::MIN_SLOTS / 8)},
      {"growing", static_cast<std::int32_t>(VariantIndex::MIN_SLOTS * 512)},
      {"after a reset, in the kept blocks", 5000},
  };
  std::mt19937 random(20261217);
  const std::vector<std::uint32_t> prints = some_prints(random);
  VariantIndex index(platform::real_system());
  for (const Round& round : rounds) {
    SCOPED_TRACE(round.what);
    index.reset(0);
    const Filed filed = file_patterns(index, round.patterns, prints, random);
    expect_walks(index, filed, prints);
  }
}

// Past the size a table may start at, it doubles; what it hands back stays
// the same. One filing a pattern, under fingerprints spread wide.
TEST(VariantIndex, GrowsPastTheLargestStart) {
  VariantIndex index(platform::real_system());
  index.reset(0);
  const auto count = static_cast<std::int32_t>(VariantIndex::MAX_START_SLOTS / 2 + VariantIndex::MAX_START_SLOTS / 8);
  std::mt19937 random(20270104);
  std::vector<std::uint32_t> prints(static_cast<std::size_t>(count));
  for (std::int32_t pattern = 0; pattern < count; ++pattern) {
    const std::uint32_t print = VariantIndex::fingerprint(static_cast<std::uint64_t>(random()) << 32);
    prints[static_cast<std::size_t>(pattern)] = print;
    index.add(print, pattern);
  }
  for (std::int32_t pattern = 0; pattern < count; pattern += 997) {
    const std::uint32_t print = prints[static_cast<std::size_t>(pattern)];
    const std::vector<std::int32_t> found = walk(index, print);
    ASSERT_NE(std::find(found.begin(), found.end(), pattern), found.end()) << "pattern " << pattern;
    EXPECT_TRUE(std::is_sorted(found.begin(), found.end()));
  }
}

TEST(VariantIndex, FingerprintIsNeverZero) {
  EXPECT_EQ(VariantIndex::fingerprint(0), 1U);
  EXPECT_EQ(VariantIndex::fingerprint(0xFFFFFFFFULL), 1U);
  EXPECT_EQ(VariantIndex::fingerprint(0x1234567800000000ULL), 0x12345678U);
}

}  // namespace
