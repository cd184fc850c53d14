// Drops group members whose size lies too far from their group's mean.
#pragma once

#include <cstdint>

#include "reader/area_table.h"
#include "reader/entry_list.h"

namespace trevik {

/// How far `size` lies from `mean`, in percent (0 to 100 for sizes that are
/// not negative). Where the ratio would divide by 0 it is 0 for equal values
/// and 100 otherwise.
std::int64_t size_deviation(std::int64_t size, std::int64_t mean);

/// Thins out the groups of `results`, giving the removed entries back to
/// `pool` and lowering the dupe counters of `areas`. Returns the number of
/// possible dupes removed, for the caller to subtract from dupe_count.
std::int32_t filter_by_size(EntryList& results, std::int32_t max_difference, EntryPool& pool, AreaTable& areas);

}  // namespace trevik
