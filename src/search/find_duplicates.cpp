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
  // Each pattern's members in file order, as linked lists of indices.
  std::vector<std::int32_t> first_member(n, -1);
  std::vector<std::int32_t> next_member(n, -1);
  for (std::size_t i = n; i-- > 0;) {
    const std::int32_t leader = leader_of[i];
    if (leader >= 0) {
      next_member[i] = first_member[static_cast<std::size_t>(leader)];
      first_member[static_cast<std::size_t>(leader)] = static_cast<std::int32_t>(i);
    }
  }

  // The pattern steps: progress lines, interrupt polls and the order in
  // which the entries go into results, members before their leader.
  std::vector<std::int32_t> order;
  order.reserve(n);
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
    std::int32_t members = 0;
    for (std::int32_t m = first_member[pattern]; m >= 0; m = next_member[static_cast<std::size_t>(m)]) {
      order.push_back(m);
      ++members;
    }
    if (members != 0) {
      order.push_back(static_cast<std::int32_t>(pattern));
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

  // Nothing below can fail. The links: members are spread over the whole
  // list, so the entries a few places ahead are already fetched.
  constexpr std::size_t AHEAD = 8;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (i + AHEAD < order.size()) {
      __builtin_prefetch(entries[static_cast<std::size_t>(order[i + AHEAD])]);
    }
    const auto index = static_cast<std::size_t>(order[i]);
    FileEntry* const entry = entries[index];
    if (leader_of[index] >= 0) {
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
