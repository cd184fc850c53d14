// The reference search: each entry, in file order, is the pattern for every
// later entry still waiting; similar ones join its group at once.
#include "platform/platform.h"
#include "base/errors.h"
#include "search/find_duplicates.h"
#include "search/fuzzy_match.h"
#include "search/search_steps.h"

namespace trevik {

int find_duplicates_pairwise(EntryList& candidates, EntryList& results) {
  try {
    FuzzyMatcher matcher{};
    matcher.insert_cost = matcher.delete_cost = matcher.substitute_cost = 1;
    ProgressLine progress;
    std::int64_t processed = 0;
    FileEntry* pattern = candidates.head;
    while (pattern != nullptr) {
      matcher.pattern = pattern->key;
      matcher.pattern_length = pattern->key_length;
      matcher.max_distance = distance_limit(pattern->key_length);
      for (FileEntry* entry = pattern->next; entry != nullptr;) {
        if (platform::break_requested.load(std::memory_order_relaxed) != 0) {
          raise_phase_error(ERR_USER_ABORT);
        }
        FileEntry* const following = entry->next;
        if (fuzzy_match(matcher, entry->key, entry->key_length)) {
          ++processed;
          take_member(candidates, results, pattern, entry);
        }
        entry = following;
      }
      FileEntry* const next_pattern = pattern->next;
      close_group(candidates, results, pattern);
      ++processed;
      progress.step_done(processed, next_pattern);
      pattern = next_pattern;
    }
    finish_search(candidates, results);
    return 0;
  } catch (const PhaseError& error) {
    return abort_search(candidates, results, error.code);
  }
}

}  // namespace trevik
