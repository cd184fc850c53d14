/*
 * Runs filter_by_size over hand-built result lists and size_deviation over single pairs, both from
 * tables of cases. In a list the members of a group stand before their leader, the entry whose
 * group_count is not 0. Each list is built in records of its own, with the duplicate counters set
 * as a search would leave them, and is filtered once. The list, the area counters and the pool are
 * then checked against each other as well as against the case.
 */
#include "search/size_filter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "reader/area_table.h"
#include "search/find_duplicates.h"
#include "support/records.h"

using namespace trevik;
using trevik::test::add_entry;
using trevik::test::keys_of;

namespace {

struct Item {
  std::string key;
  std::int32_t size;
  int area;
  int group_count = 0;  // the leader's: its members before it
};

struct FilterCase {
  const char* name;
  std::vector<Item> groups;  // as the search leaves results
  std::int32_t maximum;
  std::vector<std::string> keys;  // afterwards, leaders marked '*'
  // A leader that stays keeps its old count even when members go: in FarMemberDropped it still
  // says 3 with two members left. A member that takes the lead gets the number of members left
  // before it.
  std::vector<int> group_counts;  // afterwards
  // The fall in the number of members, not the number of entries freed. A group of one member and
  // its leader that goes as a whole frees two entries but counts 1.
  std::int32_t removed;
  // A member that becomes the leader leaves its area's count too, so in LastMemberTakesTheLead
  // slot 3 ends at 0 although M3 is still listed.
  std::vector<int> area_dupes;  // slots 0 to 4 afterwards
};

// Unless a case says otherwise: L leads in area 0, member Mn stands in area n.
const std::vector<FilterCase>& filter_cases() {
  // The mean takes in the leader and is truncated. In LeaderTooFarWithOneMemberLeft it is 710 / 3
  // = 236: M1 deviates by 22 and stays within 23, M2 by 24 and L by 58 go, and M1 alone is no
  // group, so it goes as well. In LastMemberTakesTheLead the mean is 250: the members deviate by
  // 17, L by 60, so only L goes and M3 leads.
  static const std::vector<FilterCase> cases{
      // The worked groups.
      {"AllClose",
       {{"M1", 105, 1}, {"M2", 98, 2}, {"L", 100, 0, 2}},
       10,
       {"M1", "M2", "L*"},
       {0, 0, 2},
       0,
       {0, 1, 1, 0, 0}},
      {"LastMemberGoneTakesTheLeader", {{"M1", 500, 1}, {"L", 100, 0, 1}}, 30, {}, {}, 1, {0, 0, 0, 0, 0}},
      {"LeaderTooFarWithOneMemberLeft",
       {{"M1", 300, 1}, {"M2", 310, 2}, {"L", 100, 0, 2}},
       23,
       {},
       {},
       2,
       {0, 0, 0, 0, 0}},
      {"LastMemberTakesTheLead",
       {{"M1", 300, 1}, {"M2", 300, 2}, {"M3", 300, 3}, {"L", 100, 0, 3}},
       20,
       {"M1", "M2", "M3*"},
       {0, 0, 2},
       1,
       {0, 1, 1, 0, 0}},
      {"FarMemberDropped",
       {{"M1", 100, 1}, {"M2", 100, 2}, {"M3", 200, 3}, {"L", 100, 0, 3}},
       25,
       {"M1", "M2", "L*"},
       {0, 0, 3},
       1,
       {0, 1, 1, 0, 0}},
      {"EqualSizesDoNotSaveTheGroup",
       {{"M1", 100, 1}, {"M2", 110, 2}, {"M3", 300, 3}, {"L", 100, 0, 3}},
       30,
       {},
       {},
       3,
       {0, 0, 0, 0, 0}},

      // Mean 125: M3 deviates by exactly 38.
      {"DeviationEqualToMaximumStays",
       {{"M1", 100, 1}, {"M2", 100, 2}, {"M3", 200, 3}, {"L", 100, 0, 3}},
       38,
       {"M1", "M2", "M3", "L*"},
       {0, 0, 0, 3},
       0,
       {0, 1, 1, 1, 0}},
      {"OnePercentMoreRemoves",
       {{"M1", 100, 1}, {"M2", 100, 2}, {"M3", 200, 3}, {"L", 100, 0, 3}},
       37,
       {"M1", "M2", "L*"},
       {0, 0, 3},
       1,
       {0, 1, 1, 0, 0}},
      {"MaximumHundredRemovesNothing",
       {{"M1", 1000000, 1}, {"M2", 0, 2}, {"L", 0, 0, 2}},
       100,
       {"M1", "M2", "L*"},
       {0, 0, 2},
       0,
       {0, 1, 1, 0, 0}},
      {"SizeZeroDeviatesFully", {{"M1", 1000000, 1}, {"M2", 0, 2}, {"L", 0, 0, 2}}, 99, {}, {}, 2, {0, 0, 0, 0, 0}},
      {"NegativeMaximumEmptiesEverything",
       {{"A1", 50, 1}, {"A2", 50, 2}, {"AL", 50, 0, 2}, {"B1", 0, 3}, {"BL", 0, 4, 1}},
       -1,
       {},
       {},
       3,
       {0, 0, 0, 0, 0}},
      // Mean 2002: M1 deviates by 100, M2 to M4 by 34, L by 51.
      {"NewLeaderCountsOnlyTheMembersLeft",
       {{"M1", 10, 0}, {"M2", 3000, 1}, {"M3", 3000, 1}, {"M4", 3000, 0}, {"L", 1000, 2, 4}},
       50,
       {"M2", "M3", "M4*"},
       {0, 0, 2},
       2,
       {0, 2, 0, 0, 0}},

      // A mean of 0 cannot be divided by: equal sizes deviate by 0, others
      // by 100.
      {"MeanZeroEqualSizesStay", {{"M1", 0, 1}, {"L", 0, 0, 1}}, 10, {"M1", "L*"}, {0, 1}, 0, {0, 1, 0, 0, 0}},
      {"MeanZeroSmallerSizeDeviatesFully",
       {{"M1", 0, 1}, {"M2", -1, 2}, {"L", 0, 0, 2}},
       50,
       {"M1", "L*"},
       {0, 2},
       1,
       {0, 1, 0, 0, 0}},
      {"TruncatedMeanZero", {{"M1", 1, 1}, {"L", 0, 0, 1}}, 50, {}, {}, 1, {0, 0, 0, 0, 0}},

      // Sums and products beyond 32 bits.
      {"SizesNearTheLimitAllClose",
       {{"M1", INT32_MAX, 1}, {"M2", INT32_MAX - 100, 2}, {"L", INT32_MAX, 0, 2}},
       1,
       {"M1", "M2", "L*"},
       {0, 0, 2},
       0,
       {0, 1, 1, 0, 0}},
      {"SizesNearTheLimitOneFar",
       {{"M1", INT32_MAX, 1}, {"M2", 1, 2}, {"L", INT32_MAX, 0, 2}},
       50,
       {"M1", "L*"},
       {0, 2},
       1,
       {0, 1, 0, 0, 0}},

      // Three groups: kept, gone, led by its last member.
      {"SeveralGroupsInARow",
       {{"A1", 100, 1},
        {"AL", 100, 0, 1},
        {"B1", 500, 2},
        {"BL", 100, 0, 1},
        {"C1", 300, 3},
        {"C2", 300, 4},
        {"C3", 300, 1},
        {"CL", 100, 0, 3}},
       30,
       {"A1", "AL*", "C1", "C2", "C3*"},
       {0, 1, 0, 0, 2},
       2,
       {0, 1, 0, 1, 1}},
      {"EmptyResults", {}, 30, {}, {}, 0, {0, 0, 0, 0, 0}},
  };
  return cases;
}

TEST(FilterBySize, CaseTable) {
  for (const FilterCase& c : filter_cases()) {
    SCOPED_TRACE(c.name);
    test::RunRecords records;
    const EntryList& results = records.results;
    // The counters as the search leaves them: one per member.
    std::int32_t dupe_count = 0;
    for (const Item& item : c.groups) {
      FileEntry* entry = add_entry(records.pool, records.results, item.key, item.area, item.size);
      entry->group_count = item.group_count;
      // Only members count as duplicates, so a group of two members and a leader adds 2, spread
      // over the areas of the members.
      if (item.group_count == 0) {
        ++records.areas.slots[static_cast<std::size_t>(item.area)].dupes;
        ++dupe_count;
      }
    }

    const std::int32_t removed = filter_by_size(records.results, c.maximum, records.pool, records.areas);
    // The filter corrects the area counters itself but only returns the loss for the total, which
    // its caller has to subtract.
    dupe_count -= removed;

    EXPECT_EQ(removed, c.removed);
    EXPECT_EQ(keys_of(results), c.keys);
    // keys_of follows the links and does not read the count, so a count out of step with the links
    // shows up only here.
    ASSERT_EQ(results.count, static_cast<std::int32_t>(c.keys.size()));
    std::vector<int> group_counts;
    int members = 0;
    for (const FileEntry* entry = results.head; entry != nullptr; entry = entry->next) {
      group_counts.push_back(entry->group_count);
      members += entry->group_count == 0 ? 1 : 0;
    }
    EXPECT_EQ(group_counts, c.group_counts);
    int area_sum = 0;
    // The cases use areas 0 to 4 only, so the sum over these slots covers every member.
    for (std::size_t slot = 0; slot < c.area_dupes.size(); ++slot) {
      EXPECT_EQ(records.areas.slots[slot].dupes, c.area_dupes[slot]) << "area " << slot;
      area_sum += records.areas.slots[slot].dupes;
    }
    // After the subtraction the counters again count the members left.
    EXPECT_EQ(dupe_count, members);
    EXPECT_EQ(area_sum, members);
    // The removed entries went back to the pool.
    EXPECT_EQ(records.pool.live(), static_cast<std::size_t>(results.count));
    // A list left empty has no last entry to look at. In any other, a member at the tail would
    // have no leader after it and so belong to no group.
    if (results.tail != nullptr) {
      EXPECT_NE(results.tail->group_count, 0) << "results end with a leader";
    }
  }
}

// The deviation is 100 minus the smaller number as a percentage of the larger, whichever of the
// two is the size. Truncating that percentage rounds the deviation up: for 300 and 236 it is 23600
// / 300 = 78, which gives 22, where the exact value is about 21.3.
TEST(SizeDeviation, CaseTable) {
  struct Deviation {
    std::int64_t size;
    std::int64_t mean;
    std::int64_t percent;
  };
  const std::vector<Deviation> cases{
      {100, 100, 0},
      {105, 101, 4},   // 100 - 10100 / 105
      {98, 101, 3},    // 100 - 9800 / 101
      {300, 236, 22},  // truncated, not rounded
      {310, 236, 24},
      {0, 5, 100},
      {5, 0, 100},
      {0, 0, 0},  // no division by 0
      {-1, 0, 100},
      {INT32_MAX, INT32_MAX, 0},
      {INT32_MAX, 1431655765, 34},  // products beyond 32 bits
      {1, 1431655765, 100},
  };
  for (const Deviation& c : cases) {
    EXPECT_EQ(size_deviation(c.size, c.mean), c.percent) << "size " << c.size << " mean " << c.mean;
  }
}

}  // namespace
