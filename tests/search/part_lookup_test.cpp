// The lookup finds, among the patterns filed in a part's index, the
// earliest that the similarity rule accepts, whichever table it is in and
// however far apart the lengths are that the rule allows.
#include "search/part_lookup.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "search/fuzzy_match.h"
#include "search/part_index.h"
#include "support/records.h"

using namespace trevik;
using trevik::test::add_entry;
using trevik::test::order_of;

namespace {

// The keys of one part, in its index.
class OnePart {
 public:
  explicit OnePart(const std::vector<std::string>& keys) {
    for (const std::string& key : keys) {
      add_entry(pool_, list_, key);
    }
    entries_ = order_of(list_);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      indices_.push_back(static_cast<std::int32_t>(i));
    }
    part_ = Part{indices_.data(), indices_.size()};
    index_.start(entries_, part_);
  }
  ~OnePart() { clear_entry_list(pool_, list_); }
  OnePart(const OnePart&) = delete;
  OnePart& operator=(const OnePart&) = delete;

  std::int32_t find(std::size_t position, std::int32_t first = 0) {
    return lookup_.find_leader(index_, index_.key(position), first);
  }
  const PartIndex& index() const { return index_; }
  /// Files the entry find() has just looked up.
  void file(std::size_t position) { index_.file(static_cast<std::int32_t>(position), lookup_.fingerprints_to_file()); }

 private:
  EntryPool pool_{platform::real_system()};
  EntryList list_;
  EntryOrder entries_{platform::real_system()};
  std::vector<std::int32_t> indices_;
  Part part_{};
  PartIndex index_{platform::real_system()};
  Lookup lookup_;
};

struct LookupCase {
  std::vector<std::string> patterns;  // filed in this order
  std::string entry;
  std::int32_t leader;  // the position of the pattern found, or -1
};

TEST(PartLookup, FindsTheEarliestPatternTheRuleAccepts) {
  const std::vector<LookupCase> cases{
      {{"ABCDE"}, "ABCDE", 0},
      {{"ABCDE"}, "ABXDE", 0},
      {{"ABCDE"}, "AXCXE", -1},        // two edits, one allowed
      {{"ABCD"}, "ABDC", -1},          // a swap costs two
      {{"ABCDEF"}, "ABCDEFG", 0},      // short pattern, key of 7
      {{"ABCDEF"}, "ABCDEFGH", -1},    // lengths two apart
      {{"ABCDEFG"}, "ABCDE", 0},       // long pattern, key of 5
      {{"ABCDEFG"}, "ABDEFX", 0},      // one deleted, one changed
      {{"ABCDEFG"}, "AXCDEYG", 0},     // two changed
      {{"ABCDEFG"}, "ABXDEFGH", 0},    // one changed, one added
      {{"ABCDEFGH"}, "ABCDEF", 0},     // the last two deleted
      {{"ABCDEFGH"}, "ABCDE", -1},     // lengths three apart
      {{"ABCDEFGH"}, "ABCDEFHG", 0},   // a swap costs two, two allowed
      {{"ABCDEFGH"}, "AXCDEFGY", 0},   // both ends of the rest changed
      {{"ABCDEFGH"}, "AXCYEFZH", -1},  // three changed
      {{"EDITOR12"}, "EDITOR", 0},     // the earlier key sets the limit
      {{"EDITOR"}, "EDITOR12", -1},
      {{"aBCD"}, "ABCD", 0},                           // the first letter folds
      {{"ABCD"}, "Abcd", -1},                          // the others do not
      {{"ABCDEF", "ABCDEFG"}, "ABCDEFX", 0},           // earliest, short table
      {{"ABCDEFG", "ABCDEF"}, "ABCDEFX", 0},           // earliest, long table
      {{"AZZZZ", "ABCDEFG", "ABCDEF"}, "ABCDEFX", 1},  // the first one refuses
      {{"AZZZZ", "AYYYYYYY"}, "ABCDEFG", -1},
  };
  for (const LookupCase& c : cases) {
    std::vector<std::string> keys = c.patterns;
    keys.push_back(c.entry);
    SCOPED_TRACE("entry " + c.entry + " after " + keys.front() + (c.patterns.size() > 1 ? ", ..." : ""));
    OnePart part(keys);
    for (std::size_t position = 0; position < c.patterns.size(); ++position) {
      part.find(position);
      part.file(position);
    }
    EXPECT_EQ(part.find(c.patterns.size()), c.leader);
  }
}

// The earliest pattern before `position` that fuzzy_match accepts, or -1.
std::int32_t earliest_by_the_rule(const std::vector<std::string>& keys, const std::vector<std::size_t>& patterns,
                                  std::size_t position) {
  FuzzyMatcher matcher{};
  const std::string& key = keys[position];
  for (const std::size_t p : patterns) {
    matcher.pattern = keys[p].c_str();
    matcher.pattern_length = static_cast<std::int32_t>(keys[p].size());
    matcher.max_distance = distance_limit(matcher.pattern_length);
    if (fuzzy_match(matcher, key.c_str(), static_cast<std::int32_t>(key.size()))) {
      return static_cast<std::int32_t>(p);
    }
  }
  return -1;
}

// Keys of 4 to 8 characters under one first letter in both cases, made
// from a few stems by random edits, so that many lie within reach of each
// other at every pair of lengths.
std::vector<std::string> crowded_keys(std::size_t count) {
  std::mt19937 random(20261217);
  const std::string alphabet = "ABCab01";
  auto random_text = [&](std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
      text += alphabet[random() % alphabet.size()];
    }
    return text;
  };
  std::vector<std::string> stems;
  for (int i = 0; i < 40; ++i) {
    stems.push_back(random_text(3 + random() % 5));
  }
  std::vector<std::string> keys;
  while (keys.size() < count) {
    std::string rest = stems[random() % stems.size()];
    for (unsigned edits = random() % 3; edits > 0; --edits) {
      const std::size_t at = random() % (rest.size() + 1);
      switch (random() % 3) {
        case 0:
          rest.insert(at, random_text(1));
          break;
        case 1:
          rest.erase(at == rest.size() ? at - 1 : at, 1);
          break;
        default:
          rest[at == rest.size() ? at - 1 : at] = random_text(1)[0];
      }
    }
    if (rest.size() >= 3 && rest.size() <= 7) {
      keys.push_back((random() % 2 == 0 ? "Q" : "q") + rest);
    }
  }
  return keys;
}

// Passed over, the patterns before the `first`th are not asked: the
// earliest of the others that accepts is the answer.
TEST(PartLookup, PassesOverTheEarlierPatternsWhenAsked) {
  OnePart part({"ABCDEFG", "AZZZZ", "ABCDEFX", "ABCDEF", "ABCDEFY"});
  for (std::size_t position = 0; position < 4; ++position) {
    part.find(position);
    part.file(position);  // patterns 0 to 3, at positions 0 to 3
  }
  EXPECT_EQ(part.find(4), 0);
  EXPECT_EQ(part.find(4, 1), 2);
  EXPECT_EQ(part.find(4, 3), 3);
  EXPECT_EQ(part.find(4, 4), -1);
}

TEST(PartLookup, AgreesWithTheRuleOnCrowdedKeys) {
  const std::vector<std::string> keys = crowded_keys(6000);
  OnePart part(keys);
  std::vector<std::size_t> patterns;
  // Answers found, by the lengths of pattern and key.
  std::array<std::array<int, 9>, 9> found{};
  for (std::size_t position = 0; position < keys.size(); ++position) {
    const std::int32_t expected = earliest_by_the_rule(keys, patterns, position);
    ASSERT_EQ(part.find(position), expected) << "entry " << position << ", " << keys[position];
    // Besides those that find none, every seventh entry is filed too, so
    // that the entries meet many patterns.
    if (expected < 0 || position % 7 == 0) {
      part.file(position);
      patterns.push_back(position);
    }
    if (expected >= 0) {
      ++found[keys[static_cast<std::size_t>(expected)].size()][keys[position].size()];
    }
  }
  for (std::size_t pattern = 4; pattern <= 8; ++pattern) {
    for (std::size_t key = 4; key <= 8; ++key) {
      const auto apart = static_cast<std::int32_t>(pattern > key ? pattern - key : key - pattern);
      if (apart < distance_limit(static_cast<std::int32_t>(pattern))) {
        EXPECT_GT(found[pattern][key], 0) << "no pattern of " << pattern << " found for a key of " << key;
      }
    }
  }
}

// The lookup in steps, several entries in flight on separate lookups, one
// asked for two ahead of its answer and passed one ahead, answers as the
// lookup in one piece.
TEST(PartLookup, StepsInTurnAnswerAsInOnePiece) {
  const std::vector<std::string> keys = crowded_keys(6000);
  OnePart part(keys);
  // The first half filed as the rule decides, the second looked up.
  std::vector<std::size_t> patterns;
  const std::size_t half = keys.size() / 2;
  for (std::size_t position = 0; position < half; ++position) {
    if (part.find(position) < 0) {
      part.file(position);
      patterns.push_back(position);
    }
  }
  ASSERT_GT(patterns.size(), 100U);
  std::array<Lookup, 3> staged;
  std::size_t answered = 0;
  for (std::size_t step = half; step < keys.size() + 2; ++step) {
    if (step < keys.size()) {
      staged[step % 3].ask(part.index(), part.index().key(step));
    }
    if (step >= half + 1 && step - 1 < keys.size()) {
      staged[(step - 1) % 3].pass(part.index());
    }
    if (step >= half + 2) {
      const std::size_t position = step - 2;
      ASSERT_EQ(staged[position % 3].answer(part.index()), earliest_by_the_rule(keys, patterns, position))
          << "entry " << position << ", " << keys[position];
      ++answered;
    }
  }
  EXPECT_EQ(answered, keys.size() - half);
}

}  // namespace
