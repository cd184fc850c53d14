// The reference search: each entry, in file order, is the pattern for every
// later entry still waiting; similar ones join its group at once.
//
// It stays beside the indexed search, quadratic as it is, for two reasons.
// It is the definition of the groups: the differential tests and the fuzz
// targets check the indexed search against it, and bench/pairwise_main
// measures the index against it. And a run falls back to it when a key
// cannot be taken by the index (collect_index_input), so that such a list
// still gets its groups, only slower.
#include "base/errors.h"
#include "platform/platform.h"
#include "search/find_duplicates.h"
#include "search/fuzzy_match.h"
#include "search/search_steps.h"

namespace trevik {

SearchResult find_duplicates_pairwise(EntryList& candidates, EntryList& results, const SearchContext& context) {
  SearchState search{candidates, results, context};
  return run_search_phase(search, [&](SearchResult&) {
    // A pair the ignore list names is not similar: its later entry waits on.
    const IgnoredPairs* ignored = context.ignored != nullptr && !context.ignored->empty() ? context.ignored : nullptr;
    FuzzyMatcher matcher{};
    std::int64_t processed = 0;
    FileEntry* pattern = candidates.head;
    while (pattern != nullptr) {
      matcher.pattern = pattern->key;
      matcher.pattern_length = pattern->key_length;
      matcher.max_distance = distance_limit(pattern->key_length);
      for (FileEntry* entry = pattern->next; entry != nullptr;) {
        if (platform::break_requested.load(std::memory_order_relaxed) != 0) {
          raise_phase_error(ErrorCode::user_abort);
        }
        FileEntry* const following = entry->next;
        if (fuzzy_match(matcher, entry->key, entry->key_length) &&
            (ignored == nullptr || !ignored->ignored(*pattern, *entry))) {
          ++processed;
          take_member(search, pattern, entry);
        }
        entry = following;
      }
      FileEntry* const next_pattern = pattern->next;
      close_group(search, pattern);
      ++processed;
      search.progress.step_done(processed, next_pattern);
      pattern = next_pattern;
    }
    finish_search(search);
  });
}

}  // namespace trevik
