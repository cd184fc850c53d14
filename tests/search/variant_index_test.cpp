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

std::vector<std::int32_t> walk(const VariantIndex& index, std::uint32_t fingerprint) {
  std::vector<std::int32_t> patterns;
  VariantIndex::Cursor cursor{};
  for (bool more = index.first(fingerprint, cursor); more; more = index.next(cursor)) {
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
std::vector<std::uint32_t> some_fingerprints(std::mt19937& random) {
  std::vector<std::uint32_t> fingerprints;
  for (std::uint32_t i = 0; i < CROWDED / 2; ++i) {
    fingerprints.push_back(0xFFFFFFFFU - i);
    fingerprints.push_back(1 + i);
  }
  while (fingerprints.size() < 200000) {
    fingerprints.push_back(VariantIndex::fingerprint_of(static_cast<std::uint64_t>(random()) << 32));
  }
  return fingerprints;
}

// Files patterns 0 to count - 1, each under one to three of `fingerprints`, now
// and then twice under one, as the lookup files a pattern under its
// variants; one filing in 32 under a crowded one. Returns what each
// fingerprint must hand back.
Filed file_patterns(VariantIndex& index, std::int32_t count, const std::vector<std::uint32_t>& fingerprints,
                    std::mt19937& random) {
  Filed filed;
  for (std::int32_t pattern = 0; pattern < count; ++pattern) {
    const unsigned under = 1 + random() % 3;
    for (unsigned k = 0; k < under; ++k) {
      const std::size_t pick = random() % 32 == 0 ? random() % CROWDED : random() % fingerprints.size();
      const std::uint32_t fingerprint = fingerprints[pick];
      index.add(fingerprint, pattern);
      filed[fingerprint].push_back(pattern);
    }
  }
  return filed;
}

void expect_walks(const VariantIndex& index, const Filed& filed, const std::vector<std::uint32_t>& fingerprints) {
  for (const std::uint32_t fingerprint : fingerprints) {
    const auto found = filed.find(fingerprint);
    if (found == filed.end()) {
      EXPECT_TRUE(walk(index, fingerprint).empty()) << "nothing filed under " << fingerprint;
    } else {
      ASSERT_TRUE(index.may_hold(fingerprint)) << "the filter turns away " << fingerprint;
      ASSERT_EQ(walk(index, fingerprint), found->second) << "under " << fingerprint;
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
  const std::vector<std::uint32_t> fingerprints = some_fingerprints(random);
  VariantIndex index(platform::real_system());
  for (const Round& round : rounds) {
    SCOPED_TRACE(round.what);
    index.reset(0);
    const Filed filed = file_patterns(index, round.patterns, fingerprints, random);
    expect_walks(index, filed, fingerprints);
  }
}

// Past the size a table may start at, it doubles; what it hands back stays
// the same. One filing a pattern, under fingerprints spread wide.
TEST(VariantIndex, GrowsPastTheLargestStart) {
  VariantIndex index(platform::real_system());
  index.reset(0);
  const auto count = static_cast<std::int32_t>(VariantIndex::MAX_START_SLOTS / 2 + VariantIndex::MAX_START_SLOTS / 8);
  std::mt19937 random(20270104);
  std::vector<std::uint32_t> fingerprints(static_cast<std::size_t>(count));
  for (std::int32_t pattern = 0; pattern < count; ++pattern) {
    const std::uint32_t fingerprint = VariantIndex::fingerprint_of(static_cast<std::uint64_t>(random()) << 32);
    fingerprints[static_cast<std::size_t>(pattern)] = fingerprint;
    index.add(fingerprint, pattern);
  }
  for (std::int32_t pattern = 0; pattern < count; pattern += 997) {
    const std::uint32_t fingerprint = fingerprints[static_cast<std::size_t>(pattern)];
    const std::vector<std::int32_t> found = walk(index, fingerprint);
    ASSERT_NE(std::find(found.begin(), found.end(), pattern), found.end()) << "pattern " << pattern;
    EXPECT_TRUE(std::is_sorted(found.begin(), found.end()));
  }
}

TEST(VariantIndex, FingerprintIsNeverZero) {
  EXPECT_EQ(VariantIndex::fingerprint_of(0), 1U);
  EXPECT_EQ(VariantIndex::fingerprint_of(0xFFFFFFFFULL), 1U);
  EXPECT_EQ(VariantIndex::fingerprint_of(0x1234567800000000ULL), 0x12345678U);
}

}  // namespace
