// Steps that both searches share: the progress line, moving a group into
// results, and the end of the phase.
#pragma once

#include <cstdint>

#include "reader/entry_list.h"

namespace trevik {

/// Prints "%3.3d%%  (%s)\r" once every 25 pattern steps.
class ProgressLine {
 public:
  /// Called after each pattern step with the entries taken out so far and
  /// the next pattern (null when there is none).
  void step_done(std::int64_t processed, const FileEntry* next_pattern);

 private:
  std::int32_t countdown_ = 0;
};

/// Moves `member` from candidates into results as a member of `leader`'s
/// group and counts it.
void take_member(EntryList& candidates, EntryList& results, FileEntry* leader, FileEntry* member);

/// Ends a pattern step: a leader with members follows them into results.
void close_group(EntryList& candidates, EntryList& results, FileEntry* pattern);

/// Wipes the progress line, frees what is left in candidates and runs the
/// size filter when it is enabled.
void finish_search(EntryList& candidates, EntryList& results);

/// The recovery point's work: both lists freed, the error reported.
int abort_search(EntryList& candidates, EntryList& results, std::uint8_t code);

}  // namespace trevik
