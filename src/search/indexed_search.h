// Finds, for every entry, the group the pairwise search would put it in,
// without comparing every pair: an index of deletion variants of the keys
// hands each entry the few earlier patterns that can be similar to it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/large_memory.h"
#include "platform/platform.h"
#include "reader/entry_list.h"
#include "reader/ignore_list.h"

namespace trevik {

/// An entry that ignored pairs name.
struct TaggedEntry {
  std::int32_t index;  ///< into the entries
  std::int32_t name;   ///< the name it is tagged with
};

/// The entries of a list in file order, with the first character of each
/// key, letters folded to upper case.
struct IndexInput {
  /// Empty, its memory to come from `system`.
  explicit IndexInput(platform::System& system) : system(system), entries(system), letters(system) {}
  platform::System& system;  ///< where the search's large memory comes from
  EntryOrder entries;
  LargeVector<unsigned char> letters;
  const IgnoredPairs* ignored = nullptr;  ///< pairs never similar, or null
  /// With `ignored`: the entries it tags, in file order.
  std::vector<TaggedEntry> tagged;
};

/// Fills `input` from `list` in one walk, with the names of `input.ignored`
/// when it is set. Returns false, leaving `input`
/// unfinished, when a key does not have 4 to 8 characters, none of them
/// NUL: the index takes only the keys the load pass makes, and the caller
/// must search such a list pairwise. Lets std::bad_alloc through.
bool collect_index_input(const EntryList& list, IndexInput& input);

/// How far assign_groups has come: written by its threads, read by one
/// that draws the progress line meanwhile.
struct GroupingProgress {
  std::atomic<std::size_t> done{0};       ///< entries whose group is known
  std::atomic<std::int32_t> current{-1};  ///< an entry being worked on, or -1
};

/// Sets leader_of[i] to the index of the pattern whose group entry i joins,
/// or to -1 when entry i is a pattern itself, exactly as the pairwise search
/// decides, with the pairs of input.ignored never similar. Runs on up to
/// `threads` threads; the result does not depend on their number. Returns
/// false, leaving leader_of undefined, when break_requested was seen; lets
/// std::bad_alloc through. `progress`, when given, follows the work.
/// REQUIRES: `input` completed by collect_index_input.
bool assign_groups(const IndexInput& input, std::span<std::int32_t> leader_of, unsigned threads,
                   GroupingProgress* progress = nullptr);

}  // namespace trevik
