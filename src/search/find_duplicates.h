// The search phase: gathers entries with similar keys into groups, moving
// each group (members in file order, then their leader) from `candidates`
// to `results`, and frees the entries left without a group.
#pragma once

#include <cstdint>

#include "reader/entry_list.h"

namespace trevik {

/// Possible dupes: the members of all groups in results.
extern std::int32_t dupe_count;

/// The search the program runs. It finds the groups through an index of
/// key variants and prints exactly what find_duplicates_pairwise prints.
/// Returns 0, or the code (ERR_USER_ABORT) after reporting it; both lists
/// are then empty.
int find_duplicates(EntryList& candidates, EntryList& results);

/// The reference search: every entry compared with every later one.
int find_duplicates_pairwise(EntryList& candidates, EntryList& results);

}  // namespace trevik
