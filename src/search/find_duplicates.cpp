#include "search/find_duplicates.h"

#include <new>
#include <thread>
#include <vector>

#include "driver/break_handler.h"
#include "driver/errors.h"
#include "reader/area_table.h"
#include "search/indexed_search.h"
#include "search/search_steps.h"

namespace trevik {

std::int32_t dupe_count = 0;

namespace {

unsigned search_threads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : cores > 8 ? 8 : cores;
}

// Moves the groups into results pattern by pattern, in the order and with
// the progress lines of the pairwise search.
void replay_groups(EntryList& candidates, EntryList& results, const std::vector<FileEntry*>& entries,
                   const std::vector<std::int32_t>& leader_of) {
  const std::size_t n = entries.size();
  // Each pattern's number of members, then where its group begins in
  // results: counted and placed, never walked member by member, so that the
  // scattered accesses do not wait for one another.
  std::vector<std::int32_t> group_at(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    if (leader_of[i] >= 0) {
      ++group_at[static_cast<std::size_t>(leader_of[i])];
    }
  }

  // The pattern steps: progress lines, interrupt polls, and each group's
  // place in results, its members first and its leader last.
  std::vector<std::int32_t> order(n);
  std::size_t placed = 0;
  ProgressLine progress;
  std::int64_t processed = 0;
  std::size_t pattern = 0;
  while (pattern < n && leader_of[pattern] >= 0) {
    ++pattern;
  }
  std::size_t steps = 0;
  while (pattern < n) {
    // The pairwise search would still be comparing here: an interrupt stops
    // this part too, checked as often as a progress line is due. A list of
    // one entry makes no comparison and never reads the flag.
    if (n >= 2 && ++steps % 25 == 0 && break_requested.load(std::memory_order_relaxed) != 0) {
      raise_phase_error(ERR_USER_ABORT);
    }
    const std::int32_t members = group_at[pattern];
    group_at[pattern] = static_cast<std::int32_t>(placed);
    if (members != 0) {
      placed += static_cast<std::size_t>(members);
      order[placed++] = static_cast<std::int32_t>(pattern);
      entries[pattern]->group_count = members;
    }
    processed += members + 1;
    std::size_t next = pattern + 1;
    while (next < n && leader_of[next] >= 0) {
      ++next;
    }
    progress.step_done(processed, next < n ? entries[next] : nullptr);
    pattern = next;
  }
  order.resize(placed);
  // Members in file order into their groups' places.
  for (std::size_t i = 0; i < n; ++i) {
    if (leader_of[i] >= 0) {
      order[static_cast<std::size_t>(group_at[static_cast<std::size_t>(leader_of[i])]++)] =
          static_cast<std::int32_t>(i);
    }
  }

  // Nothing below can fail. The links: members are spread over the whole
  // list, so the entries a few places ahead, and the places where their
  // addresses are kept before that, are already fetched.
  constexpr std::size_t AHEAD = 8;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (i + 2 * AHEAD < order.size()) {
      __builtin_prefetch(&entries[static_cast<std::size_t>(order[i + 2 * AHEAD])]);
    }
    if (i + AHEAD < order.size()) {
      __builtin_prefetch(entries[static_cast<std::size_t>(order[i + AHEAD])]);
    }
    FileEntry* const entry = entries[static_cast<std::size_t>(order[i])];
    if (entry->group_count == 0) {  // a member
      ++dupe_count;
      ++area_table.slots[static_cast<std::size_t>(entry->area_index)].dupes;
    }
    entry->next = nullptr;
    entry->prev = results.tail;
    if (results.tail == nullptr) {
      results.head = entry;
    } else {
      results.tail->next = entry;
    }
    results.tail = entry;
    ++results.count;
  }
  // What is in no group is freed; the links of candidates are stale now.
  for (std::size_t i = 0; i < n; ++i) {
    if (leader_of[i] < 0 && entries[i]->group_count == 0) {
      free_entry(entries[i]);
    }
  }
  candidates = EntryList{};
}

}  // namespace

int find_duplicates(EntryList& candidates, EntryList& results) {
  std::vector<FileEntry*> entries;
  bool all_fit = true;
  try {
    entries.reserve(static_cast<std::size_t>(candidates.count));
    for (FileEntry* entry = candidates.head; entry != nullptr; entry = entry->next) {
      entries.push_back(entry);
      all_fit = all_fit && key_fits_index(*entry);
    }
  } catch (const std::bad_alloc&) {
    return abort_search(candidates, results, ERR_NO_MEMORY);
  }
  if (!all_fit) {
    return find_duplicates_pairwise(candidates, results);
  }
  try {
    // Fewer than two entries make no comparison, so the flag is never read;
    // with more, the first comparison would see it.
    std::vector<std::int32_t> leader_of(entries.size(), -1);
    if (entries.size() >= 2) {
      if (break_requested.load(std::memory_order_relaxed) != 0 ||
          !assign_groups(entries, leader_of, search_threads())) {
        raise_phase_error(ERR_USER_ABORT);
      }
    }
    replay_groups(candidates, results, entries, leader_of);
    finish_search(candidates, results);
    return 0;
  } catch (const PhaseError& error) {
    return abort_search(candidates, results, error.code);
  } catch (const std::bad_alloc&) {
    return abort_search(candidates, results, ERR_NO_MEMORY);
  }
}

}  // namespace trevik
