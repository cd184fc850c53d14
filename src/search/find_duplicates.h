// The search phase: gathers entries with similar keys into groups, moving
// each group (members in file order, then their leader) from `candidates`
// to `results`, and frees the entries left without a group.
#pragma once

#include <cstdint>

#include "base/errors.h"
#include "base/output.h"
#include "platform/platform.h"
#include "reader/area_table.h"
#include "reader/entry_list.h"
#include "reader/ignore_list.h"

namespace trevik {

/// What a search uses besides its two lists.
struct SearchContext {
  EntryPool& pool;                   ///< where entries without a group go back
  AreaTable& areas;                  ///< dupes counted per area; names shown in progress lines
  std::int32_t file_count;           ///< entries the load pass kept: the progress divisor
  std::int32_t max_size_difference;  ///< 0: no size filter
  const Console& console;
  platform::System& system;   ///< where the search's large memory comes from
  bool show_progress = true;  ///< false: no progress line and no wipe
  /// Pairs that are never similar, or null: the load pass's tags.
  const IgnoredPairs* ignored = nullptr;
};

/// What a search gives besides the groups in results.
struct [[nodiscard]] SearchResult : PhaseOutcome {
  std::int32_t dupe_count = 0;  ///< possible dupes: the members of all groups
  EntryOrder order;             ///< results head to tail, or empty when not known
};

/// The search the program runs. It finds the groups through an index of
/// key variants and prints exactly what find_duplicates_pairwise prints.
/// After a failure both lists are empty.
SearchResult find_duplicates(EntryList& candidates, EntryList& results, const SearchContext& context);

/// The reference search: every entry compared with every later one.
SearchResult find_duplicates_pairwise(EntryList& candidates, EntryList& results, const SearchContext& context);

}  // namespace trevik
