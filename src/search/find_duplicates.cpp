#include "search/find_duplicates.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <thread>
#include <utility>

#include "base/errors.h"
#include "base/large_memory.h"
#include "base/locking.h"
#include "base/threads.h"
#include "base/worker.h"
#include "platform/platform.h"
#include "search/indexed_search.h"
#include "search/search_steps.h"

namespace trevik {

namespace {

// The console side of the pattern steps: the progress lines, and the
// interrupt polls that the pairwise search would make meanwhile. Returns
// false when an interrupt was seen.
bool show_progress(ProgressLine& progress, const EntryOrder& entries, const LargeVector<std::int32_t>& leader_of,
                   const LargeVector<std::int32_t>& members_of) {
  const std::size_t n = entries.size();
  std::int64_t processed = 0;
  std::size_t pattern = 0;
  while (pattern < n && leader_of[pattern] >= 0) {
    ++pattern;
  }
  std::size_t steps = 0;
  while (pattern < n) {
    // Checked as often as a progress line is due. A list of one entry makes
    // no comparison and never reads the flag.
    if (n >= 2 && ++steps % PROGRESS_STEPS == 0 && platform::break_requested.load(std::memory_order_relaxed) != 0) {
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

// Draws the progress line while the groups are found, four times a second,
// for a person at a terminal: the share of the entries whose group is known,
// and the area of one being worked on. The lines of the pattern steps follow
// once the groups are known, and the last wipe leaves the screen as it
// would be without these.
class LiveProgress {
 public:
  LiveProgress(platform::System& system, ProgressLine& line, const EntryOrder& entries,
               const GroupingProgress& progress)
      : line_(line),
        entries_(entries),
        progress_(progress),
        drawer_(system, mutex_, [this](Worker& drawer) { draw_until_stopped(drawer); }) {}
  LiveProgress(const LiveProgress&) = delete;
  LiveProgress& operator=(const LiveProgress&) = delete;

  /// Ends the drawing and waits for it; raises what the drawing raised.
  void finish() {
    drawer_.stop();
    drawer_.join();
  }

 private:
  static constexpr std::chrono::milliseconds INTERVAL{250};

  // A first line at once, so that the search shows itself even when it is
  // short; then one each interval.
  void draw_until_stopped(Worker& drawer) {
    MutexLock lock(mutex_);
    do {
      const std::size_t done = progress_.done.load(std::memory_order_relaxed);
      const std::int32_t current = progress_.current.load(std::memory_order_relaxed);
      const std::size_t total = entries_.size();
      const auto percent = static_cast<long long>(total > 0 ? done * 100 / total : 0);
      line_.draw(percent, *entries_[current >= 0 ? static_cast<std::size_t>(current) : 0]);
    } while (!drawer.wait_for_stop(lock, INTERVAL));
  }

  Mutex mutex_;
  // Drawn on by the drawing thread; the owner draws on it again only once
  // finish() has joined that thread.
  ProgressLine& line_ GUARDED_BY(mutex_);
  const EntryOrder& entries_;         // only read while the drawing runs
  const GroupingProgress& progress_;  // its fields are atomics
  Worker drawer_;                     // last: it starts once the rest is in place
};

// Each pattern's number of members.
LargeVector<std::int32_t> count_members(const LargeVector<std::int32_t>& leader_of) {
  LargeVector<std::int32_t> members_of(leader_of.size(), 0, leader_of.get_allocator());
  for (const std::int32_t leader : leader_of) {
    if (leader >= 0) {
      ++members_of[static_cast<std::size_t>(leader)];
    }
  }
  return members_of;
}

// The entries of results, as indices into `entries`, in the order of the
// pairwise search: each group's members in file order, then its leader,
// the groups in the file order of their leaders. Gives each leader its
// group_count. Counted and placed, never walked member by member, so that
// the scattered accesses do not wait for one another.
LargeVector<std::int32_t> place_groups(const EntryOrder& entries, const LargeVector<std::int32_t>& leader_of,
                                       const LargeVector<std::int32_t>& members_of) {
  const std::size_t n = entries.size();
  LargeVector<std::int32_t> group_at(n, 0, leader_of.get_allocator());  // where a pattern's next member goes
  LargeVector<std::int32_t> order(n, 0, leader_of.get_allocator());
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
  for (std::size_t i = 0; i < n; ++i) {
    if (leader_of[i] >= 0) {
      order[static_cast<std::size_t>(group_at[static_cast<std::size_t>(leader_of[i])]++)] =
          static_cast<std::int32_t>(i);
    }
  }
  return order;
}

// Links the entries of `order` into results and counts the members. The
// entries are spread over the whole list, so the entries a few places
// ahead, and the places where their addresses are kept before that, are
// already fetched. Returns results head to tail. Nothing here can fail but
// the room for that order, taken before the first link.
EntryOrder link_results(SearchState& search, const EntryOrder& entries, const LargeVector<std::int32_t>& order) {
  EntryOrder in_order(entries.get_allocator());
  in_order.reserve(order.size());
  EntryList& results = search.results;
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
      ++search.dupe_count;
      ++search.context.areas.slots[static_cast<std::size_t>(entry->area_index)].dupes;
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
  return in_order;
}

// Moves the groups into results in the order, and with the progress lines,
// of the pairwise search; returns results head to tail.
EntryOrder replay_groups(SearchState& search, const EntryOrder& entries, const LargeVector<std::int32_t>& leader_of) {
  const LargeVector<std::int32_t> members_of = count_members(leader_of);
  // The progress lines are written on a thread of their own while the
  // groups are put in place; neither touches what the other writes, and
  // `interrupted` is read only after the join. On an interrupt the groups
  // are still linked, so that both lists are whole when the phase frees
  // them.
  bool interrupted = false;
  auto console_work = [&] { interrupted = !show_progress(search.progress, entries, leader_of, members_of); };
  std::optional<HelperThread> console_side;
  if (entries.size() >= ENTRIES_WORTH_A_THREAD) {
    console_side.emplace(search.context.system, console_work, IfNoThread::run_here);
  } else {
    console_work();
  }
  EntryOrder in_order(entries.get_allocator());
  {
    const LargeVector<std::int32_t> order = place_groups(entries, leader_of, members_of);
    in_order = link_results(search, entries, order);
  }
  if (console_side) {
    console_side->join();
  }
  // What is in no group goes back to the pool; the links of candidates are
  // stale now.
  search.context.pool.count_as_given_back(entries.size() - in_order.size());
  search.candidates = EntryList{};
  if (interrupted) {
    raise_phase_error(ErrorCode::user_abort);
  }
  return in_order;
}

}  // namespace

SearchResult find_duplicates(EntryList& candidates, EntryList& results, const SearchContext& context) {
  SearchState search{candidates, results, context};
  bool pairwise_instead = false;
  SearchResult result = run_search_phase(search, [&](SearchResult& found) {
    IndexInput input(context.system);
    if (context.ignored != nullptr && !context.ignored->empty()) {
      input.ignored = context.ignored;
    }
    if (!collect_index_input(candidates, input)) {
      // A key the index cannot take: the pairwise search, in quadratic
      // time, decides for the whole list.
      pairwise_instead = true;
      return;
    }
    const EntryOrder& entries = input.entries;
    // Fewer than two entries make no comparison, so the flag is never read;
    // with more, the first comparison would see it.
    LargeVector<std::int32_t> leader_of(entries.size(), -1, context.system);
    if (entries.size() >= 2) {
      GroupingProgress progress;
      std::optional<LiveProgress> live;
      if (context.console.out_is_terminal && context.show_progress) {
        live.emplace(context.system, search.progress, entries, progress);
      }
      const bool done = platform::break_requested.load(std::memory_order_relaxed) == 0 &&
                        assign_groups(input, leader_of, threads_to_use(context.system), &progress);
      if (live) {
        live->finish();
      }
      if (!done) {
        raise_phase_error(ErrorCode::user_abort);
      }
    }
    found.order = replay_groups(search, entries, leader_of);
    finish_search(search);
    if (context.max_size_difference != 0) {
      found.order.clear();  // the filter may have changed results
    }
  });
  return pairwise_instead ? find_duplicates_pairwise(candidates, results, context) : std::move(result);
}

}  // namespace trevik
