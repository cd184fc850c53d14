#include "search/find_duplicates.h"

#include <exception>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "base/errors.h"
#include "base/large_memory.h"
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

// The console side of the pattern steps: the progress lines, and the
// interrupt polls that the pairwise search would make meanwhile. Returns
// false when an interrupt was seen.
bool show_progress(const EntryOrder& entries, const LargeVector<std::int32_t>& leader_of,
                   const LargeVector<std::int32_t>& members_of) {
  const std::size_t n = entries.size();
  ProgressLine progress;
  std::int64_t processed = 0;
  std::size_t pattern = 0;
  while (pattern < n && leader_of[pattern] >= 0) {
    ++pattern;
  }
  std::size_t steps = 0;
  while (pattern < n) {
    // Checked as often as a progress line is due. A list of one entry makes
    // no comparison and never reads the flag.
    if (n >= 2 && ++steps % 25 == 0 && platform::break_requested.load(std::memory_order_relaxed) != 0) {
      return false;
    }
    processed += members_of[pattern] + 1;
    std::size_t next = pattern + 1;
    while (next < n && leader_of[next] >= 0) {
      ++next;
    }
    progress.step_done(processed, next < n ? entries[next] : nullptr);
    pattern = next;
  }
  return true;
}

// Moves the groups into results in the order, and with the progress lines,
// of the pairwise search.
void replay_groups(EntryList& candidates, EntryList& results, const EntryOrder& entries,
                   const LargeVector<std::int32_t>& leader_of) {
  const std::size_t n = entries.size();
  // Each pattern's number of members, then where its group begins in
  // results: counted and placed, never walked member by member, so that the
  // scattered accesses do not wait for one another.
  LargeVector<std::int32_t> members_of(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    if (leader_of[i] >= 0) {
      ++members_of[static_cast<std::size_t>(leader_of[i])];
    }
  }
  LargeVector<std::int32_t> group_at(n);
  LargeVector<std::int32_t> order(n);
  EntryOrder in_order;  // results, kept for the report
  in_order.reserve(n);

  // The progress lines are written on a thread of their own while the
  // groups are put in place; neither touches what the other writes. On an
  // interrupt the groups are still linked (a matter of milliseconds), so
  // that both lists are whole when the phase frees them.
  bool interrupted = false;
  std::exception_ptr failure;
  auto console_side = [&] {
    try {
      interrupted = !show_progress(entries, leader_of, members_of);
    } catch (...) {
      failure = std::current_exception();
    }
  };
  std::thread console_thread;
  try {
    console_thread = std::thread(console_side);
  } catch (const std::system_error&) {
    console_side();  // one thread does both, the lines first
  }

  std::size_t placed = 0;
  for (std::size_t pattern = 0; pattern < n; ++pattern) {
    const std::int32_t members = members_of[pattern];
    if (members != 0) {
      group_at[pattern] = static_cast<std::int32_t>(placed);
      placed += static_cast<std::size_t>(members);
      order[placed++] = static_cast<std::int32_t>(pattern);
      entries[pattern]->group_count = members;
    }
  }
  order.resize(placed);
  // Members in file order into their groups' places.
  for (std::size_t i = 0; i < n; ++i) {
    if (leader_of[i] >= 0) {
      order[static_cast<std::size_t>(group_at[static_cast<std::size_t>(leader_of[i])]++)] =
          static_cast<std::int32_t>(i);
    }
  }

  // Nothing from here to the join can fail. The links: members are spread over the whole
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
    in_order.push_back(entry);
  }
  if (console_thread.joinable()) {
    console_thread.join();
  }
  remember_order(results, std::move(in_order));
  // What is in no group is freed; the links of candidates are stale now.
  drop_entries(n - order.size());
  candidates = EntryList{};
  if (failure) {
    std::rethrow_exception(failure);
  }
  if (interrupted) {
    raise_phase_error(ERR_USER_ABORT);
  }
}

}  // namespace

int find_duplicates(EntryList& candidates, EntryList& results) {
  IndexInput input;
  bool all_fit = true;
  try {
    all_fit = collect_index_input(candidates, input);
  } catch (const std::bad_alloc&) {
    return abort_search(candidates, results, ERR_NO_MEMORY);
  }
  if (!all_fit) {
    return find_duplicates_pairwise(candidates, results);
  }
  const EntryOrder& entries = input.entries;
  try {
    // Fewer than two entries make no comparison, so the flag is never read;
    // with more, the first comparison would see it.
    LargeVector<std::int32_t> leader_of(entries.size(), -1);
    if (entries.size() >= 2) {
      if (platform::break_requested.load(std::memory_order_relaxed) != 0 ||
          !assign_groups(input, leader_of, search_threads())) {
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
