/*
 * Gives the entries of a part their leaders and files as patterns those that find none. Ignoring
 * sorts the entries that ignored pairs name by letter, and tags_of turns one letter's stretch into
 * positions within a part. On one thread, assign_alone looks up and files entry by entry.
 * SharedPartAssigner cuts a part into blocks: the threads share the lookups while the index stands
 * still, then thread 0 settles the rest in order. What thread 0 writes between two barriers is
 * read by the others after the second, so all threads must pass the same barriers.
 */
#include "search/part_work.h"

#include <algorithm>
#include <atomic>

#include "platform/platform.h"

namespace trevik {

namespace {

// Whether to stop: polled every POLL_INTERVAL entries, when the progress is
// brought up to date as well.
bool poll(std::size_t position, const Part& part, GroupingProgress* progress) {
  if (platform::break_requested.load(std::memory_order_relaxed) != 0) {
    return true;
  }
  // Counts the interval just finished; at position 0 there is none yet.
  if (progress != nullptr && position > 0) {
    progress->done.fetch_add(POLL_INTERVAL, std::memory_order_relaxed);
    progress->current.store(part.indices[position], std::memory_order_relaxed);
  }
  return false;
}

void finish_progress(const Part& part, GroupingProgress* progress) {
  if (progress != nullptr && part.count > 0) {
    // Adds what poll has not counted, a full interval when the count is a multiple of it. For 2500
    // entries poll added 2048 and this adds 2499 % 1024 + 1 = 452; for 1024 it adds all 1024. An
    // empty part is kept out because count - 1 would wrap.
    progress->done.fetch_add((part.count - 1) % POLL_INTERVAL + 1, std::memory_order_relaxed);
  }
}

}  // namespace

Ignoring::Ignoring(const IndexInput& input) : pairs_(*input.ignored), letters_(input.letters) {
  for (const TaggedEntry& tagged : input.tagged) {
    // A counting sort: each letter is counted one cell further on, so that after the sums below
    // letter L has the stretch from starts_[L] to starts_[L + 1]. Letter 255 counts in cell 256,
    // the last of the 257.
    ++starts_[letters_[static_cast<std::size_t>(tagged.index)] + 1U];
  }
  for (std::size_t letter = 1; letter < starts_.size(); ++letter) {
    starts_[letter] += starts_[letter - 1];
  }
  by_letter_.resize(input.tagged.size());
  // The next free place of each letter, in a copy because tags_of still needs starts_ unchanged.
  // Filling in input order keeps the order within a letter, on which the search in tags_of relies.
  std::array<std::size_t, 256> next{};
  std::copy_n(starts_.begin(), next.size(), next.begin());
  for (const TaggedEntry& tagged : input.tagged) {
    by_letter_[next[letters_[static_cast<std::size_t>(tagged.index)]]++] = tagged;
  }
}

PartTags Ignoring::tags_of(const Part& part) const {
  PartTags tags;
  tags.pairs = &pairs_;
  // An empty part has no first entry to read the letter from.
  if (part.count == 0) {
    return tags;
  }
  const unsigned letter = letters_[static_cast<std::size_t>(part.indices[0])];
  const std::int32_t* const end = part.indices + part.count;
  const std::int32_t* at = part.indices;
  for (std::size_t k = starts_[letter]; k < starts_[letter + 1]; ++k) {
    // Both in file order: each tagged entry is found on from the one before.
    at = std::lower_bound(at, end, by_letter_[k].index);
    // A tagged entry that is not in the part is skipped, and the search goes on from the same
    // place. With indices 3, 8, 12 and entries 8 and 12 tagged, the tags get positions 1 and 2.
    if (at != end && *at == by_letter_[k].index) {
      tags.tags.push_back({static_cast<std::int32_t>(at - part.indices), by_letter_[k].name});
    }
  }
  return tags;
}

bool assign_alone(const EntryOrder& entries, const Part& part, PartIndex& index, Lookup& lookup,
                  std::span<std::int32_t> leader_of, GroupingProgress* progress, const Ignoring* ignoring) {
  index.start(entries, part);
  const PartTags tags = ignoring != nullptr ? ignoring->tags_of(part) : PartTags{};
  PassOver pass_over{&tags, -1};
  std::size_t tag = 0;  // the next tagged entry
  for (std::size_t position = 0; position < part.count; ++position) {
    if (position % POLL_INTERVAL == 0 && poll(position, part, progress)) {
      return false;
    }
    // An entry no ignored pair names is looked up as without any.
    const PassOver* passing = nullptr;
    // Tags and positions both ascend, so one comparison per entry is enough and no search is
    // needed.
    if (tag < tags.tags.size() && static_cast<std::size_t>(tags.tags[tag].position) == position) {
      pass_over.name = tags.tags[tag++].name;
      passing = &pass_over;
    }
    const std::int32_t leader = lookup.find_leader(index, index.key(position), 0, passing);
    // The lookup answers with a position in the part, while leader_of holds indices into the
    // entries. With indices 3, 8, 12, leader 0 for position 2 sets leader_of[12] to 3.
    leader_of[static_cast<std::size_t>(part.indices[position])] = leader < 0 ? -1 : part.indices[leader];
    if (leader < 0) {
      // Filed only after its own lookup, so an entry cannot find itself, and before the next
      // lookup, which overwrites the fingerprints.
      index.file(static_cast<std::int32_t>(position), lookup.fingerprints_to_file());
    }
  }
  finish_progress(part, progress);
  return true;
}

// A block of 0 becomes 1, since run_part would otherwise never move on. first_leader_ has a cell
// for each entry of the largest block.
SharedPartAssigner::SharedPartAssigner(platform::System& system, const EntryOrder& entries, std::span<const Part> parts,
                                       std::span<std::int32_t> leader_of, GroupingProgress* progress, int shares,
                                       std::size_t block, const Ignoring* ignoring)
    : entries_(entries),
      parts_(parts),
      ignoring_(ignoring),
      block_(block > 0 ? block : 1),
      progress_(progress),
      leader_of_(leader_of),
      index_(system),
      first_leader_(block_),
      sync_(shares) {}

std::int32_t SharedPartAssigner::answer(const Lookup& lookup, std::size_t position, std::size_t& tag) const {
  if (tag < tags_.tags.size() && static_cast<std::size_t>(tags_.tags[tag].position) == position) {
    const PassOver pass_over{&tags_, tags_.tags[tag++].name};
    return lookup.answer(index_, 0, &pass_over);
  }
  return lookup.answer(index_);
}

std::int32_t SharedPartAssigner::find_leader(Lookup& lookup, std::size_t position, std::size_t& tag,
                                             std::int32_t first) const {
  if (tag < tags_.tags.size() && static_cast<std::size_t>(tags_.tags[tag].position) == position) {
    const PassOver pass_over{&tags_, tags_.tags[tag++].name};
    return lookup.find_leader(index_, index_.key(position), first, &pass_over);
  }
  return lookup.find_leader(index_, index_.key(position), first);
}

void SharedPartAssigner::absent() {
  sync_.leave();
}

// The atomic add gives each caller a different run. For 150 positions in runs of 64 these are 0 to
// 64, 64 to 128 and 128 to 150. The counter ends beyond `count`, so it must be reset before it is
// used again.
template <typename Step>
void SharedPartAssigner::take_runs(std::atomic<std::size_t>& taken, std::size_t count, std::size_t run,
                                   const Step& step) {
  // The runs go to whoever is free: a thread the system holds up does not
  // hold up the others.
  for (;;) {
    const std::size_t from = taken.fetch_add(run, std::memory_order_relaxed);
    if (from >= count) {
      return;
    }
    step(from, std::min(count, from + run));
  }
}

// An exception is kept here instead of leaving at once: thread 0 must still reach the next
// barrier, where the others wait for it.
template <typename Work>
void SharedPartAssigner::alone(const Work& work) {
  bool aborted = false;
  std::exception_ptr failure;
  try {
    aborted = !work();
  } catch (...) {
    failure = std::current_exception();
  }
  if (aborted || failure) {
    const MutexLock lock(mutex_);
    aborted_ = aborted;
    failure_ = failure;
    stop_ = true;
  }
}

bool SharedPartAssigner::run(int which, Lookup& lookup) {
  for (std::size_t k = 0; k < parts_.size() && run_part(which, k, lookup); ++k) {
  }
  const MutexLock lock(mutex_);
  if (which == 0 && failure_) {
    std::rethrow_exception(failure_);
  }
  return !aborted_;
}

bool SharedPartAssigner::run_part(int which, std::size_t k, Lookup& lookup) {
  const Part& part = parts_[k];
  if (which == 0) {
    alone([&] {
      tags_ = ignoring_ != nullptr ? ignoring_->tags_of(part) : PartTags{};
      // Read before reset_tables, while the tables still have the size the part before left them
      // with.
      start_slots_ = std::max(start_slots_, index_.largest_table());
      index_.begin(part.count);
      keys_taken_.store(0, std::memory_order_relaxed);
      short_filings_.store(0, std::memory_order_relaxed);
      long_filings_.store(0, std::memory_order_relaxed);
      return true;
    });
  }
  sync_.arrive_and_wait();
  if (stopped()) {
    return false;
  }
  take_runs(keys_taken_, part.count, KEY_RUN, [&](std::size_t from, std::size_t to) {
    const PartIndex::Bounds bounds = index_.copy_keys(entries_, part, from, to);
    short_filings_.fetch_add(bounds.short_filings, std::memory_order_relaxed);
    long_filings_.fetch_add(bounds.long_filings, std::memory_order_relaxed);
  });
  sync_.arrive_and_wait();
  if (which == 0) {
    alone([&] {
      // Needs the sums over all keys, hence the barrier after the copying.
      index_.reset_tables(
          {short_filings_.load(std::memory_order_relaxed), long_filings_.load(std::memory_order_relaxed)},
          start_slots_);
      return true;
    });
  }
  sync_.arrive_and_wait();
  if (stopped()) {
    return false;
  }
  std::array<Lookup, STAGES> staged;
  std::size_t size = std::max<std::size_t>(1, block_ / FIRST_BLOCK_SHARE);
  // Every thread works out the same blocks by itself. With the default size they are 1024, 2048,
  // 4096, 8192 and then 16384 entries; `begin` moves on by the old size before it doubles.
  for (std::size_t begin = 0; begin < part.count; begin += size, size = std::min(block_, size * 2)) {
    const std::size_t end = std::min(part.count, begin + size);
    // Reads only and allocates nothing, so it cannot fail and leave the
    // others waiting. Each entry is asked for ASK_AHEAD entries ahead of
    // its answer and passed PASS_AHEAD ahead, so that the cache misses of
    // several entries overlap.
    take_runs(taken_, end - begin, RUN, [&](std::size_t from, std::size_t to) {
      // Runs are handed out in no fixed order per thread, so each finds its first tag anew.
      std::size_t tag = tags_.tags.empty() ? 0 : tags_.first_from(begin + from);
      const std::size_t start = begin + from;
      const std::size_t last = begin + to;
      // For a run from 0, step 0 asks for entry 0, step 1 asks for 1 and passes 0, step 2 asks for
      // 2, passes 1 and answers 0. Step 3 can then reuse the first of the three lookups. The two
      // steps beyond `last` only finish the entries already asked for.
      for (std::size_t step = start; step < last + ASK_AHEAD; ++step) {
        if (step < last) {
          staged[step % STAGES].ask(index_, index_.key(step));
        }
        if (step >= start + (ASK_AHEAD - PASS_AHEAD) && step - (ASK_AHEAD - PASS_AHEAD) < last) {
          staged[(step - (ASK_AHEAD - PASS_AHEAD)) % STAGES].pass(index_);
        }
        if (step >= start + ASK_AHEAD) {
          const std::size_t position = step - ASK_AHEAD;
          first_leader_[position - begin] = answer(staged[position % STAGES], position, tag);
        }
      }
    });
    sync_.arrive_and_wait();
    if (which == 0) {
      alone([&] {
        taken_.store(0, std::memory_order_relaxed);  // for the next block
        // No progress is handed over, because place counts the whole block.
        if (poll(begin, part, nullptr)) {
          return false;
        }
        place(part, begin, end, lookup);
        return true;
      });
    }
    sync_.arrive_and_wait();
    if (stopped()) {
      return false;
    }
  }
  return true;
}

bool SharedPartAssigner::stopped() {
  const MutexLock lock(mutex_);
  return stop_;
}

// Patterns filed here get numbers from block_patterns on: with 40 filed before the block, its
// first is number 40, and the repeated lookups start there.
void SharedPartAssigner::place(const Part& part, std::size_t begin, std::size_t end, Lookup& lookup) {
  // An entry that found no leader before the block can only find one among
  // the block's own patterns: those before are not asked again.
  const std::int32_t block_patterns = index_.pattern_count();
  std::size_t tag = tags_.tags.empty() ? 0 : tags_.first_from(begin);
  for (std::size_t position = begin; position < end; ++position) {
    std::int32_t leader = first_leader_[position - begin];
    if (leader < 0) {
      // Entries that already have a leader skip the lookup that would move `tag` on, so their tags
      // are stepped over here.
      while (tag < tags_.tags.size() && static_cast<std::size_t>(tags_.tags[tag].position) < position) {
        ++tag;
      }
      leader = find_leader(lookup, position, tag, block_patterns);
      if (leader < 0) {
        index_.file(static_cast<std::int32_t>(position), lookup.fingerprints_to_file());
      }
    }
    leader_of_[static_cast<std::size_t>(part.indices[position])] = leader < 0 ? -1 : part.indices[leader];
  }
  if (progress_ != nullptr) {
    progress_->done.fetch_add(end - begin, std::memory_order_relaxed);
    progress_->current.store(part.indices[begin], std::memory_order_relaxed);
  }
}

}  // namespace trevik
