// The work on one part of the indexed search: its entries taken in file
// order, each looked up among the patterns before it and filed as a pattern
// when none accepts it. A part is worked on by one thread alone, or, when it
// holds most of the list, by all the search's threads together. Internal to
// src/search.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>
#include <vector>

#include "base/locking.h"
#include "base/threads.h"
#include "platform/platform.h"
#include "reader/entry_list.h"
#include "search/indexed_search.h"
#include "search/part_index.h"
#include "search/part_lookup.h"

namespace trevik {

/// How many entries the work goes between looks at break_requested.
inline constexpr std::size_t POLL_INTERVAL = 1024;

/// The entries of a search that ignored pairs name, by first letter: what
/// the work on each part takes its PartTags from.
class Ignoring {
 public:
  /// From `input`, completed by collect_index_input with `input.ignored`
  /// set.
  explicit Ignoring(const IndexInput& input);

  /// The tags of the entries of `part`.
  PartTags tags_of(const Part& part) const;

 private:
  const IgnoredPairs& pairs_;
  const LargeVector<unsigned char>& letters_;
  std::vector<TaggedEntry> by_letter_;     // file order within a letter
  std::array<std::size_t, 257> starts_{};  // of each letter's in by_letter_
};

/// Assigns the entries of `part` on this thread, with `index` and `lookup`
/// kept from part to part: sets leader_of as assign_groups does, with the
/// pairs of `ignoring`, when given, never similar. False when
/// break_requested was seen.
bool assign_alone(const EntryOrder& entries, const Part& part, PartIndex& index, Lookup& lookup,
                  std::span<std::int32_t> leader_of, GroupingProgress* progress, const Ignoring* ignoring = nullptr);

/// Assigns the entries of large parts on several threads, one part after
/// the other and a block at a time, with the same result as assign_alone.
/// First the threads look the block's entries up among the patterns before
/// the block, each taking the next run of entries left, while the index is
/// only read. An entry that finds one there has found its leader, since
/// every pattern of the block comes later. Then one thread takes the block's
/// entries in order and looks up again only those that found none, now
/// among the block's own patterns only, and files each that still finds
/// none. On a list of closely numbered names almost every entry finds its
/// leader in the first step, and the work is shared. The threads, the index
/// and its memory serve every part, and all threads copy each part's keys.
class SharedPartAssigner {
 public:
  /// Entries a block has at most: between two blocks all threads wait at a
  /// barrier twice and one works alone, so blocks are large.
  static constexpr std::size_t BLOCK = 16 * POLL_INTERVAL;
  /// A part's first block has a sixteenth of that, and each next one twice
  /// the one before: early in a part most entries find no pattern before
  /// their block, and each is looked up again by the one thread. Smaller
  /// blocks there file the patterns sooner, so that more entries find them
  /// in the shared step.
  static constexpr std::size_t FIRST_BLOCK_SHARE = 16;
  /// A part most of the list shares is most often one of closely numbered
  /// names, where about one entry in a hundred becomes a pattern: its
  /// tables start at this size and grow as needed, where room for every
  /// entry would take 32 MB. Those of a later part start as large as the
  /// earlier ones grew, in the memory they leave: growing is work for one
  /// thread while the others wait.
  static constexpr std::size_t SHARED_START_SLOTS = std::size_t{1} << 18;

  /// For `parts`, each of at least one entry, on `shares` threads, at least
  /// 1, in blocks of up to `block` entries, with the pairs of `ignoring`,
  /// when given, never similar. The index takes its memory from `system`.
  SharedPartAssigner(platform::System& system, const EntryOrder& entries, std::span<const Part> parts,
                     std::span<std::int32_t> leader_of, GroupingProgress* progress, int shares,
                     std::size_t block = BLOCK, const Ignoring* ignoring = nullptr);

  /// One of the shares will not run, for want of a thread: the others do
  /// its work. Called by thread 0 before its run.
  void absent();

  /// The share of thread `which`, 0 to shares - 1, of which 0 is this
  /// thread's: all run at the same time. Thread 0 files the patterns and
  /// decides when to stop. False when break_requested was seen; a failure of
  /// thread 0 is raised on it.
  bool run(int which, Lookup& lookup);

 private:
  // Runs `step` on the next runs of `count` positions left, `taken` counting
  // those handed out, until none are left.
  template <typename Step>
  static void take_runs(std::atomic<std::size_t>& taken, std::size_t count, std::size_t run, const Step& step);
  // Thread 0's share between two barriers, with the others waiting: calls
  // `work`, or notes why all threads stop.
  template <typename Work>
  void alone(const Work& work);
  // The share of one thread in part `k`; false once all threads stop.
  bool run_part(int which, std::size_t k, Lookup& lookup);
  void place(const Part& part, std::size_t begin, std::size_t end, Lookup& lookup);
  bool stopped();
  // The entry at `position` looked up, with the ignored pairs passed over;
  // `tag` is the first tag at `position` or beyond, and moves past it.
  std::int32_t find_leader(Lookup& lookup, std::size_t position, std::size_t& tag, std::int32_t first = 0) const;
  // The answer of `lookup`, which has asked for and passed the entry at
  // `position`, among all patterns, with `tag` as find_leader's.
  std::int32_t answer(const Lookup& lookup, std::size_t position, std::size_t& tag) const;

  const EntryOrder& entries_;  // only read
  const std::span<const Part> parts_;
  const Ignoring* ignoring_;
  const std::size_t block_;
  GroupingProgress* progress_;  // its fields are atomics
  // How far ahead of its answer the first step asks for an entry's filter
  // words and passes its filters: on a list of closely numbered names the
  // lookups wait on memory, and so wait together.
  static constexpr std::size_t ASK_AHEAD = 2;
  static constexpr std::size_t PASS_AHEAD = 1;
  static constexpr std::size_t STAGES = ASK_AHEAD + 1;
  // Entries of the block handed out for the first step so far, and keys of
  // the part copied so far, in runs, with the filings those keys could
  // make: reset by thread 0 between barriers.
  static constexpr std::size_t RUN = 64;
  static constexpr std::size_t KEY_RUN = 4096;
  std::atomic<std::size_t> taken_{0};
  std::atomic<std::size_t> keys_taken_{0};
  std::atomic<std::size_t> short_filings_{0};
  std::atomic<std::size_t> long_filings_{0};
  // The barriers hand these over, so they need no mutex: before the first
  // barrier of a block all threads read `index_` and `tags_`, and each
  // writes the cells of its runs of `first_leader_`; after it, until the
  // second, thread 0 alone reads `first_leader_`, files into `index_` and
  // writes `leader_of_`. Before a part's first block thread 0 alone makes
  // room in `index_` and sets `tags_`, then each thread writes the keys of
  // its runs into `index_`, then thread 0 alone resets its tables, with
  // barriers between.
  std::span<std::int32_t> leader_of_;
  PartTags tags_;
  PartIndex index_;
  std::size_t start_slots_ = SHARED_START_SLOTS;  // thread 0's alone
  std::vector<std::int32_t> first_leader_;        // of the block's entries, before the block
  Barrier sync_;
  // Set by thread 0 between the two barriers of a block, read by all after
  // the second: the barrier orders them, the mutex lets the analysis check
  // every touch of them. Taken about once a block by each thread, it costs
  // nothing to speak of.
  Mutex mutex_;
  bool stop_ GUARDED_BY(mutex_) = false;
  bool aborted_ GUARDED_BY(mutex_) = false;
  std::exception_ptr failure_ GUARDED_BY(mutex_);
};

}  // namespace trevik
