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

/// Assigns the entries of one large part on several threads, a block at a
/// time, with the same result as assign_alone. First the threads look the
/// block's entries up among the patterns before the block, each taking the
/// next run of entries left, while the index is only read. An entry that
/// finds one there has found its leader, since every pattern of the block
/// comes later. Then one thread takes the block's entries in order and
/// looks up again only those that found none, now among the block's own
/// patterns only, and files each that still finds none. On a list of
/// closely numbered names almost every entry finds its leader in the first
/// step, and the work is shared.
class SharedPartAssigner {
 public:
  /// Entries a block has: between two blocks all threads wait at a barrier
  /// twice and one works alone, so blocks are large.
  static constexpr std::size_t BLOCK = 16 * POLL_INTERVAL;
  /// A part most of the list shares is most often one of closely numbered
  /// names, where about one entry in a hundred becomes a pattern: its
  /// tables start at this size and grow as needed, where room for every
  /// entry would take 32 MB.
  static constexpr std::size_t SHARED_START_SLOTS = std::size_t{1} << 18;

  /// For `shares` threads, at least 1, in blocks of `block` entries, with
  /// the pairs of `ignoring`, when given, never similar. The index takes
  /// its memory from `system`.
  SharedPartAssigner(platform::System& system, const EntryOrder& entries, const Part& part,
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
  // Thread 0's share between the two barriers of a block: places the
  // block, or notes why both threads stop.
  void decide(std::size_t begin, std::size_t end, Lookup& lookup);
  void place(std::size_t begin, std::size_t end, Lookup& lookup);
  bool stopped();
  // The entry at `position` looked up, with the ignored pairs passed over;
  // `tag` is the first tag at `position` or beyond, and moves past it.
  std::int32_t find_leader(Lookup& lookup, std::size_t position, std::size_t& tag, std::int32_t first = 0) const;

  const Part& part_;  // only read
  PartTags tags_;     // only read
  const std::size_t block_;
  GroupingProgress* progress_;  // its fields are atomics
  // Entries of the block handed out for the first step so far, in runs:
  // reset by thread 0 between the two barriers of a block.
  static constexpr std::size_t RUN = 64;
  std::atomic<std::size_t> taken_{0};
  // The barriers hand these over, so they need no mutex: before the first
  // barrier of a block all threads read `index_` and each writes the cells
  // of its runs of `first_leader_`; after it, until the second, thread 0 alone
  // reads `first_leader_`, files into `index_` and writes `leader_of_`.
  std::span<std::int32_t> leader_of_;
  PartIndex index_;
  std::vector<std::int32_t> first_leader_;  // of the block's entries, before the block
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
