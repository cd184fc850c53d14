// Finds, for every entry, the group the pairwise search would put it in,
// without comparing every pair: an index of deletion variants of the keys
// hands each entry the few earlier patterns that can be similar to it.
#pragma once

#include <cstdint>
#include <vector>

#include "reader/entry_list.h"

namespace trevik {

/// True when the entry's key has 4 to 8 characters, none of them NUL: the
/// keys the load pass makes, and the only ones the index handles.
bool key_fits_index(const FileEntry& entry);

/// Sets leader_of[i] to the index of the pattern whose group entry i joins,
/// or to -1 when entry i is a pattern itself, exactly as the pairwise search
/// decides. Runs on up to `threads` threads; the result does not depend on
/// their number. Returns false, leaving leader_of undefined, when
/// break_requested was seen; lets std::bad_alloc through.
/// REQUIRES: key_fits_index for every entry.
bool assign_groups(const std::vector<FileEntry*>& entries, std::vector<std::int32_t>& leader_of,
                   unsigned threads);

}  // namespace trevik
