/*
 * Judges every group in results by how far its sizes lie from the group's mean, and removes the
 * entries that deviate too much. It relies on each group being its members followed by the leader,
 * the one entry with a nonzero group_count. Each removal also corrects the area's count of
 * duplicates, and the sum is returned for the caller's total.
 */
#include "search/size_filter.h"

#include "reader/area_table.h"

namespace trevik {

std::int64_t size_deviation(std::int64_t size, std::int64_t mean) {
  // 64-bit throughout: size * 100 and a group's sum overflow 32 bits.
  const std::int64_t smaller = size <= mean ? size : mean;
  const std::int64_t larger = size <= mean ? mean : size;
  if (larger == 0) {
    return size == mean ? 0 : 100;
  }
  // In percent of the larger value: 80 against 100 gives 20, either way round. The division rounds
  // down, so the deviation rounds up: 2 against 3 gives 34.
  return 100 - smaller * 100 / larger;
}

namespace {
void drop_member(EntryList& results, FileEntry* member, EntryPool& pool, AreaTable& areas) {
  --areas.slots[static_cast<std::size_t>(member->area_index)].dupes;
  delete_entry(pool, results, member);
}
}  // namespace

std::int32_t filter_by_size(EntryList& results, std::int32_t max_difference, EntryPool& pool, AreaTable& areas) {
  std::int32_t removed = 0;
  FileEntry* start = results.head;
  while (start != nullptr) {
    std::int64_t sum = 0;
    FileEntry* leader = start;
    while (leader != nullptr && leader->group_count == 0) {
      sum += leader->size;
      leader = leader->next;
    }
    if (leader == nullptr) {
      break;  // members without a leader: no group to judge
    }
    sum += leader->size;
    const std::int32_t members = leader->group_count;
    // The leader counts in the mean, which is not taken again after removals, so the order of the
    // checks does not matter.
    const std::int64_t mean = sum / (static_cast<std::int64_t>(members) + 1);

    std::int32_t dropped = 0;
    for (FileEntry* member = start; member != leader;) {
      FileEntry* const following = member->next;
      if (size_deviation(member->size, mean) > max_difference) {
        drop_member(results, member, pool, areas);
        ++dropped;
      }
      member = following;
    }

    FileEntry* const next_start = leader->next;
    // A leader was never counted as a duplicate, so deleting it here adds nothing to removed.
    if (dropped == members) {
      delete_entry(pool, results, leader);
    } else if (size_deviation(leader->size, mean) > max_difference) {
      // Dropped members are already unlinked and at least one is left, so the entry before the
      // leader is a survivor of this group.
      FileEntry* const last_member = leader->prev;
      if (members - dropped == 1) {
        drop_member(results, last_member, pool, areas);
      } else {
        // The last remaining member leads the rest of the group.
        last_member->group_count = members - dropped - 1;
        --areas.slots[static_cast<std::size_t>(last_member->area_index)].dupes;
      }
      // One duplicate fewer in both cases: the lone member is gone, or a member became leader.
      // Sizes 100, 100 and leader 40 have mean 80; at a limit of 30 the leader goes, the second
      // 100 leads one member, and removed grows by 1.
      ++removed;
      delete_entry(pool, results, leader);
    }
    removed += dropped;
    start = next_start;
  }
  return removed;
}

}  // namespace trevik
