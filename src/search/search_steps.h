// Steps that both searches share: the progress line, moving a group into
// results, and the end of the phase.
#pragma once

#include <cstdint>

#include "search/find_duplicates.h"

namespace trevik {

/// Pattern steps from one progress line to the next; the pairwise search
/// looks for an interrupt as often.
inline constexpr int PROGRESS_STEPS = 25;

/// The progress line "%3.3d%%  (%s)\r" and its wipe. On a terminal a
/// drawing is padded with blanks to the width of the one before it, so that
/// no character of a longer line stays on the screen; into a pipe or a
/// file the bytes are the line alone. One thread at a time may use it.
class ProgressLine {
 public:
  explicit ProgressLine(const SearchContext& context) : context_(context) {}
  /// Draws the line for `percent` and the area of `entry`, and flushes.
  void draw(long long percent, const FileEntry& entry);
  /// Called after each pattern step with the entries taken out so far and
  /// the next pattern (null when there is none): draws once every 25 steps.
  void step_done(std::int64_t processed, const FileEntry* next_pattern);
  /// Blanks out the line for good.
  void wipe();

 private:
  const SearchContext& context_;
  std::int32_t countdown_ = 0;
  std::size_t width_ = 0;  // of the last drawing on a terminal
};

/// The lists and the count of a search at work.
struct SearchState {
  EntryList& candidates;
  EntryList& results;
  const SearchContext& context;
  std::int32_t dupe_count = 0;
  ProgressLine progress{context};
};

/// Moves `member` from candidates into results as a member of `leader`'s
/// group and counts it.
void take_member(SearchState& search, FileEntry* leader, FileEntry* member);

/// Ends a pattern step: a leader with members follows them into results.
void close_group(SearchState& search, FileEntry* pattern);

/// Wipes the progress line, frees what is left in candidates and runs the
/// size filter when it is enabled.
void finish_search(SearchState& search);

/// Runs `body` as the search phase: its recovery point frees both lists
/// and reports the error.
template <typename Body>
SearchResult run_search_phase(SearchState& search, Body&& body) {
  SearchResult result;
  result.error = with_recovery_point(
      search.context.console, [&] { body(result); },
      [&] {
        clear_entry_list(search.context.pool, search.candidates);
        clear_entry_list(search.context.pool, search.results);
        result.order.clear();
      });
  result.dupe_count = result.ok() ? search.dupe_count : 0;
  return result;
}

}  // namespace trevik
