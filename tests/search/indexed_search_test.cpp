// The index finds each entry's group by the pairwise rule on any number of
// threads, including when one first letter holds most of the list and the
// threads share it.
#include "search/indexed_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "search/fuzzy_match.h"
#include "search/part_lookup.h"
#include "search/part_work.h"
#include "support/records.h"

using namespace trevik;
using trevik::test::add_entry;

namespace {

// The pairwise rule, spelled out: an entry joins the earliest pattern before
// it that accepts it, and is a pattern itself when none does.
std::vector<std::int32_t> leaders_by_the_rule(const std::vector<std::string>& keys) {
  std::vector<std::int32_t> leader_of(keys.size(), -1);
  std::vector<std::size_t> patterns;
  FuzzyMatcher matcher{};
  for (std::size_t i = 0; i < keys.size(); ++i) {
    for (const std::size_t p : patterns) {
      matcher.pattern = keys[p].c_str();
      matcher.pattern_length = static_cast<std::int32_t>(keys[p].size());
      matcher.max_distance = distance_limit(matcher.pattern_length);
      if (fuzzy_match(matcher, keys[i].c_str(), static_cast<std::int32_t>(keys[i].size()))) {
        leader_of[i] = static_cast<std::int32_t>(p);
        break;
      }
    }
    if (leader_of[i] < 0) {
      patterns.push_back(i);
    }
  }
  return leader_of;
}

// Closely numbered names under A, more than half the list, with a few
// under B and b between them.
std::vector<std::string> dense_keys() {
  std::vector<std::string> keys;
  for (int i = 0; i < 10000; ++i) {
    char key[16];
    const char letter = i % 5 == 4 ? (i % 2 == 0 ? 'B' : 'b') : 'A';
    std::snprintf(key, sizeof key, "%c%07d", letter, i * 7919 % 100000);
    keys.push_back(key);
  }
  return keys;
}

// Closely numbered names under A, B and C, half, three tenths and a fifth
// of the list, each letter's numbered on its own and some in lower case:
// on three or four threads the threads share A and then B, one after the
// other, and C goes to one thread.
std::vector<std::string> dense_keys_of_three_letters() {
  std::vector<std::string> keys;
  int numbered[3] = {0, 0, 0};
  for (int i = 0; i < 20000; ++i) {
    const int letter = i % 10 < 5 ? 0 : i % 10 < 8 ? 1 : 2;
    char key[16];
    std::snprintf(key, sizeof key, "%c%07d", (i % 7 == 0 ? 'a' : 'A') + letter, numbered[letter]++ * 7919 % 100000);
    keys.push_back(key);
  }
  return keys;
}

// The entries of dense_keys_of_three_letters(), collected for the index.
struct ThreeLetterList {
  ThreeLetterList() {
    for (const std::string& key : keys) {
      add_entry(pool, list, key);
    }
    collected = collect_index_input(list, input);
  }
  ~ThreeLetterList() { clear_entry_list(pool, list); }
  ThreeLetterList(const ThreeLetterList&) = delete;
  ThreeLetterList& operator=(const ThreeLetterList&) = delete;

  const std::vector<std::string> keys = dense_keys_of_three_letters();
  EntryPool pool{platform::real_system()};
  EntryList list;
  IndexInput input{platform::real_system()};
  bool collected = false;
};

class AssignGroups : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const std::string& key : keys_) {
      add_entry(pool_, list_, key);
    }
    ASSERT_TRUE(collect_index_input(list_, input_));
  }
  void TearDown() override {
    platform::break_requested = 0;
    clear_entry_list(pool_, list_);
  }

  std::vector<std::string> keys_ = dense_keys();
  EntryPool pool_{platform::real_system()};
  EntryList list_;
  IndexInput input_{platform::real_system()};
};

TEST_F(AssignGroups, SameLeadersOnAnyNumberOfThreads) {
  const std::vector<std::int32_t> expected = leaders_by_the_rule(keys_);
  std::size_t members = 0;
  for (const std::int32_t leader : expected) {
    members += leader >= 0 ? 1 : 0;
  }
  ASSERT_GT(members, keys_.size() * 8 / 10) << "almost every entry joins a group";
  for (const unsigned threads : {1U, 2U, 3U, 5U}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    std::vector<std::int32_t> leader_of(keys_.size(), -2);
    ASSERT_TRUE(assign_groups(input_, leader_of, threads));
    EXPECT_EQ(leader_of, expected);
  }
}

TEST(AssignGroupsOfSeveralLetters, SameLeadersWhenTheThreadsShareOnePartAfterTheOther) {
  const ThreeLetterList three;
  const std::vector<std::string>& keys = three.keys;
  const IndexInput& input = three.input;
  ASSERT_TRUE(three.collected);
  const std::vector<std::int32_t> expected = leaders_by_the_rule(keys);
  for (const unsigned threads : {1U, 2U, 3U, 4U}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    std::vector<std::int32_t> leader_of(keys.size(), -2);
    ASSERT_TRUE(assign_groups(input, leader_of, threads));
    EXPECT_EQ(leader_of, expected);
  }
}

TEST_F(AssignGroups, InterruptStopsThreadsThatShareAPart) {
  // The shared part is the whole list: nothing after it could notice.
  EntryPool pool(platform::real_system());
  EntryList list;
  for (const std::string& key : keys_) {
    if (key[0] == 'A') {
      add_entry(pool, list, key);
    }
  }
  IndexInput input(platform::real_system());
  ASSERT_TRUE(collect_index_input(list, input));
  platform::break_requested = 1;
  for (const unsigned threads : {1U, 2U, 4U}) {
    std::vector<std::int32_t> leader_of(input.entries.size(), -2);
    EXPECT_FALSE(assign_groups(input, leader_of, threads)) << threads << " threads";
  }
  clear_entry_list(pool, list);
}

// The work of a share that gets no thread is done by the others, whichever
// shares are missing; the others may already wait at the first barrier when
// it is called absent.
TEST(SharedPartAssigner, SharesWithoutAThreadAreDoneByTheOthers) {
  std::vector<std::string> keys;
  for (const std::string& key : dense_keys()) {
    if (key[0] == 'A') {
      keys.push_back(key);
    }
  }
  EntryPool pool(platform::real_system());
  EntryList list;
  for (const std::string& key : keys) {
    add_entry(pool, list, key);
  }
  IndexInput input(platform::real_system());
  ASSERT_TRUE(collect_index_input(list, input));
  std::vector<std::int32_t> indices(keys.size());
  std::iota(indices.begin(), indices.end(), 0);
  const Part part{indices.data(), indices.size()};
  constexpr std::size_t BLOCK = 1000;  // several blocks, some of them with a run too few
  ASSERT_GT(part.count, 4 * BLOCK);
  const std::vector<std::int32_t> expected = leaders_by_the_rule(keys);
  struct Case {
    int shares;
    std::vector<int> absent;
  };
  for (const Case& c : {Case{2, {1}}, Case{3, {1}}, Case{4, {1, 3}}, Case{5, {}}}) {
    SCOPED_TRACE(std::to_string(c.shares) + " shares, " + std::to_string(c.absent.size()) + " absent");
    std::vector<std::int32_t> leader_of(keys.size(), -2);
    SharedPartAssigner assigner(platform::real_system(), input.entries, {&part, 1}, leader_of, nullptr, c.shares,
                                BLOCK);
    std::vector<Lookup> lookups(static_cast<std::size_t>(c.shares));
    {
      std::vector<std::jthread> others;
      for (int which = 1; which < c.shares; ++which) {
        if (std::find(c.absent.begin(), c.absent.end(), which) == c.absent.end()) {
          others.emplace_back(
              [&assigner, &lookups, which] { assigner.run(which, lookups[static_cast<std::size_t>(which)]); });
        }
      }
      for (std::size_t left = 0; left < c.absent.size(); ++left) {
        assigner.absent();
      }
      EXPECT_TRUE(assigner.run(0, lookups[0]));
    }
    EXPECT_EQ(leader_of, expected);
  }
  clear_entry_list(pool, list);
}

// One assigner takes several parts one after the other, with the same
// threads, index and memory, also when a share gets no thread.
TEST(SharedPartAssigner, TakesSeveralPartsOneAfterTheOther) {
  const ThreeLetterList three;
  const std::vector<std::string>& keys = three.keys;
  const IndexInput& input = three.input;
  ASSERT_TRUE(three.collected);
  // The parts by first letter, the smallest first, so that a later part's
  // tables start as large as an earlier one's grew; and each in file order.
  std::vector<std::vector<std::int32_t>> indices(3);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    indices[static_cast<std::size_t>(fold(keys[i][0]) - 'A')].push_back(static_cast<std::int32_t>(i));
  }
  const std::vector<Part> parts{{indices[2].data(), indices[2].size()},
                                {indices[0].data(), indices[0].size()},
                                {indices[1].data(), indices[1].size()}};
  const std::vector<std::int32_t> expected = leaders_by_the_rule(keys);
  constexpr std::size_t BLOCK = 1000;
  for (const int absent : {0, 1}) {
    SCOPED_TRACE(std::to_string(absent) + " absent");
    std::vector<std::int32_t> leader_of(keys.size(), -2);
    constexpr int SHARES = 3;
    SharedPartAssigner assigner(platform::real_system(), input.entries, parts, leader_of, nullptr, SHARES, BLOCK);
    std::vector<Lookup> lookups(SHARES);
    {
      std::vector<std::jthread> others;
      for (int which = 1; which < SHARES - absent; ++which) {
        others.emplace_back(
            [&assigner, &lookups, which] { assigner.run(which, lookups[static_cast<std::size_t>(which)]); });
      }
      for (int left = 0; left < absent; ++left) {
        assigner.absent();
      }
      EXPECT_TRUE(assigner.run(0, lookups[0]));
    }
    EXPECT_EQ(leader_of, expected);
  }
}

}  // namespace
