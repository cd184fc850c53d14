// Steps that both searches share: the progress line, moving a group into
// results, and the end of the phase.
#pragma once

#include <cstdint>
#include <optional>

#include "search/find_duplicates.h"

namespace trevik {

/// Pattern steps from one progress line to the next; the pairwise search
/// looks for an interrupt as often.
inline constexpr int PROGRESS_STEPS = 25;

/// The progress line "%3.3d%%  (%s)\r" and its wipe. On a terminal a
/// drawing is padded with blanks to the width of the one before it, so that
/// no character of a longer line stays on the screen, and the drawings of
/// the pattern steps come at most 25 times a second: over a slow remote
/// login drawing would cost more than searching. A step's drawing that
/// comes too soon waits, and is drawn only when no later one replaced it
/// by the wipe. Into a pipe or a file the bytes are every step's line
/// alone. One thread at a time may use it.
class ProgressLine {
 public:
  /// The least time between two drawings on a terminal, in microseconds
  /// of the system's clock.
  static constexpr std::int64_t MIN_GAP = 40'000;

  /// The time on a terminal is the clock of the context's system.
  explicit ProgressLine(const SearchContext& context) : context_(context) {}
  /// Draws the line for `percent` and the area of `entry` at once, and
  /// flushes.
  void draw(long long percent, const FileEntry& entry) { draw_area(percent, entry.area_index); }
  /// Called after each pattern step with the entries taken out so far and
  /// the next pattern (null when there is none): a line is due once every
  /// 25 steps.
  void step_done(std::int64_t processed, const FileEntry* next_pattern);
  /// Draws a line that still waits, then blanks out the line for good.
  void wipe();

 private:
  void draw_area(long long percent, std::int32_t area_index);

  const SearchContext& context_;
  std::int32_t countdown_ = 0;
  std::size_t width_ = 0;  // of the last drawing on a terminal
  // Terminal only: when the last line was drawn, and a due one that waits
  // (its area, not its entry, which may be freed by the wipe).
  std::optional<std::int64_t> drawn_at_;
  bool waiting_ = false;
  long long waiting_percent_ = 0;
  std::int32_t waiting_area_ = 0;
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
  SearchResult result{{}, 0, EntryOrder(search.context.system)};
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
