#include "search/indexed_search.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

#include "base/large_memory.h"
#include "base/threads.h"
#include "platform/platform.h"
#include "search/fuzzy_match.h"

// Why this finds every pair the pairwise search finds: a pattern P accepts a
// key E when the edit distance is at most k (1 for keys of 4 to 6
// characters, 2 for 7 or 8). Then some string arises from P by deleting at
// most k characters and from E by deleting at most k characters: the common
// part of an optimal alignment. So a pattern is filed under variants with
// deletions, and each entry looks up its own variants; every pattern found
// is confirmed with fuzzy_match.
//
// The entries are taken in file order. An entry joins the earliest earlier
// pattern that accepts it, and is a pattern itself when none does: exactly
// the pairwise rule, since a pattern step takes every entry still waiting.
// Keys can only be similar when their first letters agree apart from case,
// so each first letter is an independent part, and parts run in parallel.
//
// Only the characters after the first are taken apart into variants, which
// makes a quarter fewer of them. No pair is lost: the rests of two keys are
// never further apart than the keys. The distance of aX and bY is the least
// of d(X, bY) + 1, d(aX, Y) + 1 and d(X, Y) + (a != b), and none of these is
// below d(X, Y), since one more character changes a distance by at most one.
//
// Short patterns (keys of 4 to 6 characters) are filed under their rest and
// its one-deletion variants. Long ones (7 or 8 characters, rests p of 6 or
// 7) only under the variants of their rest that have 4 or 5 characters, and
// an entry looks up only its own of those lengths. Nothing is lost: with
// at most 2 edits, a deletes from P and b from the rest E (e characters)
// give a common part W of p - a = e - b characters, a and b at most 2, and
// e is at most 7. Deleting more characters of W gives common parts of any
// shorter length. For p = 7 take 5 characters: P loses 2, E loses e - 5,
// which is at most 2. For p = 6 and e of 6 or less take 4 characters: P
// loses 2, E loses e - 4, at most 2. For p = 6 and e = 7, b = a + 1, so W
// has at least 5 characters: take 5, P loses 1 and E loses 2.

namespace trevik {

namespace {

using Packed = std::uint64_t;  // up to 8 key bytes, none of them 0

constexpr int MAX_VARIANTS = 1 + 7 + 21;  // of a rest of up to 7 characters
constexpr int POLL_INTERVAL = 1024;

Packed delete_at(Packed value, int position) {
  const Packed low = value & ((Packed{1} << (8 * position)) - 1);
  const Packed high = position >= 7 ? 0 : value >> (8 * (position + 1));
  return low | (high << (8 * position));
}

// The variants of `value` (of `length` characters) with at most `deletions`
// characters deleted: the value itself, then those with one character
// deleted, then those with two. A run of equal characters gives the same
// variant more than once; that costs a repeated posting, never a wrong
// answer, and is cheaper than sorting them out.
void make_variants(Packed value, int length, int deletions, std::array<Packed, MAX_VARIANTS>& out) {
  out[0] = value;
  if (deletions >= 1) {
    for (int i = 0; i < length; ++i) {
      out[static_cast<std::size_t>(1 + i)] = delete_at(value, i);
    }
  }
  if (deletions >= 2) {
    std::size_t count = 1 + static_cast<std::size_t>(length);
    for (int i = 0; i < length; ++i) {
      const Packed once = out[static_cast<std::size_t>(1 + i)];
      for (int j = i; j < length - 1; ++j) {
        out[count++] = delete_at(once, j);
      }
    }
  }
}

// Where the variants with `deletions` characters deleted begin in that order.
int level_start(int length, int deletions) {
  switch (deletions) {
    case 0:
      return 0;
    case 1:
      return 1;
    case 2:
      return 1 + length;
    default:
      return 1 + length + length * (length - 1) / 2;
  }
}

// The variants of a rest of `length` (4 to 7) characters that the long
// table holds: those with 4 or 5 characters.
struct Levels {
  int from;
  int to;
};
Levels long_levels(int length) {
  return {std::max(0, length - 5), std::min(2, length - 4)};
}

std::uint64_t mix(Packed value) {
  std::uint64_t h = value * 0x9E3779B97F4A7C15ULL;
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ULL;
  return h ^ (h >> 32);
}

// Open addressing from a variant to the patterns filed under it. A slot
// keeps a 32-bit fingerprint of the variant, not the variant: two variants
// that share one share their patterns, which only adds candidates, and every
// candidate is confirmed anyway. A pattern filed under a fingerprint that is
// already there takes a slot of its own further along the same run, so a
// lookup walks its run and takes every slot with its fingerprint, in the
// order in which they were filed. Slots are eight bytes; the home slot comes
// from the fingerprint by multiplication, so the size need not be a power
// of two.
//
// A filter of two bits per variant in one 64-bit word, 12 or more bits per
// variant, answers most lookups, which find nothing, from the core's own
// cache.
//
// The table grows with the patterns filed, and is at most a third full, so
// the runs a lookup or an insert walks mostly end in their first cache line.
// It is sized by what is filed, not by the part: on a list of closely
// numbered names almost every entry joins a group, few become patterns, and
// a small table stays in the cache.
class VariantIndex {
 public:
  /// Empties the index.
  void reset(std::size_t most) {
    // Both blocks get the room of the largest table so far, so that a part
    // that grows as far as an earlier one needs no fresh memory.
    const std::size_t room = std::max(slots_.capacity(), spare_.capacity());
    slots_.reserve(room);
    spare_.reserve(room);
    allocate(std::clamp(most * 2, MIN_SLOTS, MAX_START_SLOTS));
    filed_ = 0;
  }

  static std::uint32_t fingerprint(std::uint64_t hash) {
    const auto print = static_cast<std::uint32_t>(hash >> 32);
    return print == 0 ? 1 : print;  // 0 marks a free slot
  }

  /// Brings the filter word a lookup of `print` reads into the cache.
  void prefetch_filter(std::uint32_t print) const { __builtin_prefetch(&filter_[word_of(print)]); }
  /// Brings the home slot of `print` into the cache.
  void prefetch_slot(std::uint32_t print) const { __builtin_prefetch(&slots_[home(print)]); }

  bool may_hold(std::uint32_t print) const {
    const std::uint64_t mask = bits_of(print);
    return (filter_[word_of(print)] & mask) == mask;
  }

  /// Files `pattern` under `print`. Patterns come in ascending order, which
  /// is the order in which a walk hands them out again.
  void add(std::uint32_t print, std::int32_t pattern) {
    if ((filed_ + 1) * 3 > slots_.size()) {
      grow();
    }
    place(print, pattern);
    ++filed_;
  }

  /// A walk through the patterns filed under one fingerprint, in the order
  /// they were filed.
  struct Cursor {
    std::size_t slot;
    std::uint32_t print;
    std::int32_t pattern;  ///< the one at hand
  };

  /// Starts a walk at the first pattern filed under `print`; false when
  /// there is none. May be asked also when may_hold(print) was not.
  bool first(std::uint32_t print, Cursor& cursor) const {
    cursor.slot = home(print);
    cursor.print = print;
    return seek(cursor);
  }

  /// Moves the walk to the next pattern; false when there is none.
  bool next(Cursor& cursor) const {
    cursor.slot = cursor.slot + 1 == slots_.size() ? 0 : cursor.slot + 1;
    return seek(cursor);
  }

 private:
  struct Slot {
    std::uint32_t fingerprint;
    std::int32_t pattern;
  };
  static constexpr std::size_t MIN_SLOTS = std::size_t{1} << 16;
  static constexpr std::size_t MAX_START_SLOTS = std::size_t{1} << 22;

  bool seek(Cursor& cursor) const {
    const std::size_t size = slots_.size();
    for (;;) {
      const Slot& slot = slots_[cursor.slot];
      if (slot.fingerprint == cursor.print) {
        cursor.pattern = slot.pattern;
        return true;
      }
      if (slot.fingerprint == 0) {
        return false;
      }
      cursor.slot = cursor.slot + 1 == size ? 0 : cursor.slot + 1;
    }
  }

  void allocate(std::size_t size) {
    slots_.assign(size, Slot{0, -1});
    std::size_t words = 64;
    while (words * 16 < size) {
      words *= 2;
    }
    filter_.assign(words, 0);
    filter_mask_ = words - 1;
  }

  // Doubles the table, in a block kept from part to part, as is the old
  // one's: fresh memory costs page faults. The old table is walked from a
  // free slot, so that every run is met from its start and each
  // fingerprint's patterns come in the order they were filed: placed in that
  // order, they keep it. Homes grow with the fingerprint, so the walk places
  // front to back in the new table too; only the filter is written at random
  // places, and its words are asked for ahead.
  void grow() {
    std::swap(slots_, spare_);
    const LargeArray<Slot>& old = spare_;
    const std::size_t size = old.size();
    allocate(size * 2);
    std::size_t start = 0;
    while (old[start].fingerprint != 0) {
      ++start;
    }
    for (std::size_t slot = start + 1; slot < size; ++slot) {
      if (old[slot].fingerprint != 0) {
        place_slot(old[slot].fingerprint, old[slot].pattern);
      }
    }
    for (std::size_t slot = 0; slot < start; ++slot) {
      if (old[slot].fingerprint != 0) {
        place_slot(old[slot].fingerprint, old[slot].pattern);
      }
    }
    constexpr std::size_t AHEAD = 16;
    for (std::size_t slot = 0; slot < size; ++slot) {
      if (slot + AHEAD < size && old[slot + AHEAD].fingerprint != 0) {
        prefetch_filter(old[slot + AHEAD].fingerprint);
      }
      if (old[slot].fingerprint != 0) {
        mark(old[slot].fingerprint);
      }
    }
  }

  std::size_t home(std::uint32_t print) const {
    return static_cast<std::size_t>((static_cast<std::uint64_t>(print) * slots_.size()) >> 32);
  }
  static std::uint32_t remix(std::uint32_t print) { return print * 0x9E3779B1U; }
  std::size_t word_of(std::uint32_t print) const { return remix(print) & filter_mask_; }
  static std::uint64_t bits_of(std::uint32_t print) {
    const std::uint32_t r = remix(print);
    return std::uint64_t{1} << (r >> 26) | std::uint64_t{1} << (r >> 20 & 63);
  }

  void place(std::uint32_t print, std::int32_t pattern) {
    place_slot(print, pattern);
    mark(print);
  }
  void place_slot(std::uint32_t print, std::int32_t pattern) {
    const std::size_t size = slots_.size();
    std::size_t slot = home(print);
    while (slots_[slot].fingerprint != 0) {
      slot = slot + 1 == size ? 0 : slot + 1;
    }
    slots_[slot] = {print, pattern};
  }
  void mark(std::uint32_t print) { filter_[word_of(print)] |= bits_of(print); }

  LargeArray<Slot> slots_;
  LargeArray<Slot> spare_;  // the table before the last growth
  LargeArray<std::uint64_t> filter_;
  std::size_t filter_mask_ = 0;
  std::size_t filed_ = 0;
};

// A key copied next to its neighbours in a part, for cache-friendly checks.
struct PartKey {
  char key[KEY_MAX_LENGTH + 1];
  std::int8_t length;
};

// A pattern's key, kept with the other patterns of the part: on a list of
// closely numbered names they are few, and all of them stay in the cache.
struct PatternKey {
  std::uint64_t packed;  // the key, by pack_key
  std::int8_t length;
  std::int32_t position;  // in the part
};

// The entries of one first letter: a stretch of the entries sorted by first
// letter, in file order within it.
struct Part {
  const std::int32_t* indices;  // into the entries
  std::size_t count;
};

class Lookup;

// The index of one part: its keys, and the patterns so far, filed under
// their variants. Reused from part to part: the largest part comes first,
// so its room is allocated once.
class PartIndex {
 public:
  void start(const EntryOrder& entries, const Part& part) {
    // The part's keys copied next to each other. The part's entries lie
    // scattered among the others: they, and before that the places where
    // their addresses are kept, are fetched ahead.
    keys_.resize(part.count);
    std::size_t short_bound = 0;
    std::size_t long_bound = 0;
    constexpr std::size_t AHEAD = 8;
    for (std::size_t position = 0; position < part.count; ++position) {
      if (position + 2 * AHEAD < part.count) {
        __builtin_prefetch(&entries[static_cast<std::size_t>(part.indices[position + 2 * AHEAD])]);
      }
      if (position + AHEAD < part.count) {
        __builtin_prefetch(entries[static_cast<std::size_t>(part.indices[position + AHEAD])]);
      }
      const FileEntry& entry = *entries[static_cast<std::size_t>(part.indices[position])];
      PartKey& key = keys_[position];
      std::memcpy(key.key, entry.key, sizeof key.key);
      key.length = static_cast<std::int8_t>(entry.key_length);
      const int rest = key.length - 1;
      if (key.length <= 6) {
        short_bound += static_cast<std::size_t>(level_start(rest, 2));
      } else {
        const Levels levels = long_levels(rest);
        long_bound += static_cast<std::size_t>(level_start(rest, levels.to + 1) - level_start(rest, levels.from));
      }
    }
    short_patterns_.reset(short_bound);
    long_patterns_.reset(long_bound);
    patterns_.clear();
  }

  const PartKey& key(std::size_t position) const { return keys_[position]; }

  /// Files the entry at `position` as a pattern; `lookup` has just looked
  /// it up, so the fingerprints of its variants are at hand.
  void file(const Lookup& lookup, std::int32_t position);

 private:
  friend class Lookup;

  VariantIndex short_patterns_;  // keys of 4 to 6 characters: one edit allowed
  VariantIndex long_patterns_;   // keys of 7 or 8 characters: two edits allowed
  std::vector<PartKey> keys_;    // those of the part
  std::vector<PatternKey> patterns_;  // the part's patterns so far, in file order
};

// One thread's tools for looking entries up in a PartIndex. Reads the index
// only, so several can look up in one index at a time.
class Lookup {
 public:
  /// The position of the earliest pattern in `index` that accepts `entry`,
  /// or -1.
  std::int32_t find_leader(const PartIndex& index, const PartKey& entry) {
    make_lookups(entry);
    const int short_passed = pass_filters(index);
    const std::int32_t pattern = earliest_accepting(index, entry, short_passed);
    return pattern < 0 ? -1 : index.patterns_[static_cast<std::size_t>(pattern)].position;
  }

 private:
  friend class PartIndex;

  // The entry's variants and their fingerprints, and which of them each
  // table is asked for. A pattern of 4 to 6 characters accepts keys of 3 to
  // 7; one of 7 or 8 accepts keys of 5 to 10. Both lookups take their
  // variants from one list: the short one its first, the long one a later
  // stretch.
  void make_lookups(const PartKey& entry) {
    const int length = entry.length;
    const int rest = length - 1;  // what follows the first character
    const Packed key = pack_key(entry.key + 1, rest);
    const bool looks_short = length <= 7;
    const bool looks_long = length >= 5;
    const Levels levels = looks_long ? long_levels(rest) : Levels{0, -1};
    make_variants(key, rest, std::max(looks_short ? 1 : 0, levels.to), variants_);
    short_end_ = looks_short ? level_start(rest, 2) : 0;
    long_begin_ = level_start(rest, levels.from);
    long_end_ = level_start(rest, levels.to + 1);
    const int first = looks_short ? 0 : long_begin_;
    const int end = std::max(short_end_, long_end_);
    for (int i = first; i < end; ++i) {
      prints_[static_cast<std::size_t>(i)] = VariantIndex::fingerprint(mix(variants_[static_cast<std::size_t>(i)]));
    }
  }

  // Puts the fingerprints that the filters let through into passed_, the
  // short table's first, up to passed_end_; returns where the long table's
  // begin. Each stage issues all its reads before the next one waits for
  // them, so that the cache misses overlap: filter words first, then the
  // slots of the few variants the filters let through.
  int pass_filters(const PartIndex& index) {
    for (int i = long_begin_; i < long_end_; ++i) {
      index.long_patterns_.prefetch_filter(prints_[static_cast<std::size_t>(i)]);
    }
    for (int i = 0; i < short_end_; ++i) {
      index.short_patterns_.prefetch_filter(prints_[static_cast<std::size_t>(i)]);
    }
    int passed = 0;
    for (int i = 0; i < short_end_; ++i) {
      const std::uint32_t print = prints_[static_cast<std::size_t>(i)];
      if (index.short_patterns_.may_hold(print)) {
        index.short_patterns_.prefetch_slot(print);
        passed_[static_cast<std::size_t>(passed++)] = print;
      }
    }
    const int short_passed = passed;
    for (int i = long_begin_; i < long_end_; ++i) {
      const std::uint32_t print = prints_[static_cast<std::size_t>(i)];
      if (index.long_patterns_.may_hold(print)) {
        index.long_patterns_.prefetch_slot(print);
        passed_[static_cast<std::size_t>(passed++)] = print;
      }
    }
    passed_end_ = passed;
    return short_passed;
  }

  // What fuzzy_match answers for `pattern` and `entry` with unit costs:
  // their first characters agree apart from letter case, as in every part.
  static bool accepts(const PatternKey& pattern, const PartKey& entry) {
    return unit_cost_accepts(pattern.packed, pattern.length, entry.key, entry.length, distance_limit(pattern.length));
  }

  // The earliest of the patterns filed under the passed fingerprints that
  // accepts `entry`, or -1. Each fingerprint's patterns come in the order
  // they were filed, so merging them visits the candidates in file order,
  // and the first that accepts is the answer: on a list of closely numbered
  // names, where an entry has dozens of candidates, most are never compared.
  std::int32_t earliest_accepting(const PartIndex& index, const PartKey& entry, int short_passed) {
    int runs = 0;  // the walks not yet at their end
    for (int i = 0; i < passed_end_; ++i) {
      const VariantIndex& table = i < short_passed ? index.short_patterns_ : index.long_patterns_;
      const auto r = static_cast<std::size_t>(runs);
      if (table.first(passed_[static_cast<std::size_t>(i)], walks_[r])) {
        __builtin_prefetch(&index.patterns_[static_cast<std::size_t>(walks_[r].pattern)]);
        walk_index_[r] = &table;
        ++runs;
      }
    }
    // The pattern at hand of each walk, INT32_MAX once it is at its end,
    // padded to a multiple of eight: the least is then found by a loop
    // that the compiler runs on several at a time.
    const int width = (runs + 7) & ~7;
    for (int r = 0; r < width; ++r) {
      heads_[static_cast<std::size_t>(r)] = r < runs ? walks_[static_cast<std::size_t>(r)].pattern : INT32_MAX;
    }
    for (;;) {
      std::int32_t smallest = INT32_MAX;
      for (int r = 0; r < width; ++r) {
        smallest = std::min(smallest, heads_[static_cast<std::size_t>(r)]);
      }
      if (smallest == INT32_MAX) {
        return -1;
      }
      // Every walk at it moves on, so a pattern filed under several of the
      // variants is compared once.
      for (int r = 0; r < runs; ++r) {
        const auto k = static_cast<std::size_t>(r);
        if (heads_[k] == smallest) {
          heads_[k] = walk_index_[k]->next(walks_[k]) ? walks_[k].pattern : INT32_MAX;
        }
      }
      if (accepts(index.patterns_[static_cast<std::size_t>(smallest)], entry)) {
        return smallest;
      }
    }
  }

  // The entry's variants and their fingerprints: the short lookup takes
  // [0, short_end_), the long one [long_begin_, long_end_).
  std::array<Packed, MAX_VARIANTS> variants_{};
  std::array<std::uint32_t, MAX_VARIANTS> prints_{};
  std::array<std::uint32_t, 2 * MAX_VARIANTS> passed_{};
  // The walks a lookup merges, and the table of each.
  std::array<VariantIndex::Cursor, 2 * MAX_VARIANTS> walks_{};
  std::array<const VariantIndex*, 2 * MAX_VARIANTS> walk_index_{};
  alignas(64) std::array<std::int32_t, 2 * MAX_VARIANTS + 7> heads_{};
  int short_end_ = 0;
  int long_begin_ = 0;
  int long_end_ = 0;
  int passed_end_ = 0;  // fingerprints in passed_
};


void PartIndex::file(const Lookup& lookup, std::int32_t position) {
  const PartKey& entry = keys_[static_cast<std::size_t>(position)];
  const auto pattern = static_cast<std::int32_t>(patterns_.size());
  PatternKey& kept = patterns_.emplace_back();
  kept.packed = pack_key(entry.key, entry.length);
  kept.length = entry.length;
  kept.position = position;
  // Under the variants the lookup asked the same table for.
  const bool is_short = entry.length <= 6;
  VariantIndex& table = is_short ? short_patterns_ : long_patterns_;
  const int begin = is_short ? 0 : lookup.long_begin_;
  const int end = is_short ? lookup.short_end_ : lookup.long_end_;
  for (int i = begin; i < end; ++i) {
    table.prefetch_slot(lookup.prints_[static_cast<std::size_t>(i)]);
  }
  for (int i = begin; i < end; ++i) {
    table.add(lookup.prints_[static_cast<std::size_t>(i)], pattern);
  }
}

// Whether to stop: polled every POLL_INTERVAL entries, when the progress is
// brought up to date as well.
bool poll(std::size_t position, const Part& part, GroupingProgress* progress) {
  if (platform::break_requested.load(std::memory_order_relaxed) != 0) {
    return true;
  }
  if (progress != nullptr && position > 0) {
    progress->done.fetch_add(POLL_INTERVAL, std::memory_order_relaxed);
    progress->current.store(part.indices[position], std::memory_order_relaxed);
  }
  return false;
}

void finish_progress(const Part& part, GroupingProgress* progress) {
  if (progress != nullptr && part.count > 0) {
    progress->done.fetch_add((part.count - 1) % POLL_INTERVAL + 1, std::memory_order_relaxed);
  }
}

// Assigns the entries of `part` one after the other: each is looked up
// among the patterns before it, and becomes one when none accepts it.
// False when break_requested was seen.
bool assign_alone(const EntryOrder& entries, const Part& part, PartIndex& index, Lookup& lookup,
                  std::span<std::int32_t> leader_of, GroupingProgress* progress) {
  index.start(entries, part);
  for (std::size_t position = 0; position < part.count; ++position) {
    if (position % POLL_INTERVAL == 0 && poll(position, part, progress)) {
      return false;
    }
    const std::int32_t leader = lookup.find_leader(index, index.key(position));
    leader_of[static_cast<std::size_t>(part.indices[position])] = leader < 0 ? -1 : part.indices[leader];
    if (leader < 0) {
      index.file(lookup, static_cast<std::int32_t>(position));
    }
  }
  finish_progress(part, progress);
  return true;
}

// Assigns the entries of one large part on two threads, a block at a time,
// with the same result as assign_alone. First both threads look the block's
// entries up among the patterns before the block, each taking every other
// entry, while the index is only read. An entry that finds one there has
// found its leader, since every pattern of the block comes later. Then one
// thread takes the block's entries in order and looks up again only those
// that found none, now among the block's own patterns too, and files each
// that still finds none. On a list of closely numbered names almost every
// entry finds its leader in the first step, and the work is shared.
class Together {
 public:
  static constexpr std::size_t BLOCK = 4 * POLL_INTERVAL;

  Together(const EntryOrder& entries, const Part& part, std::span<std::int32_t> leader_of,
           GroupingProgress* progress)
      : part_(part), leader_of_(leader_of), progress_(progress), first_leader_(BLOCK) {
    index_.start(entries, part);
  }

  /// The share of thread `which`, 0 or 1: both run it at the same time.
  /// Thread 0 files the patterns and decides when to stop. False when
  /// break_requested was seen; a failure of thread 0 is raised on it.
  bool run(int which, Lookup& lookup) {
    for (std::size_t begin = 0; begin < part_.count; begin += BLOCK) {
      const std::size_t end = std::min(part_.count, begin + BLOCK);
      // Reads only and allocates nothing, so it cannot fail and leave the
      // other thread waiting.
      for (std::size_t position = begin + static_cast<std::size_t>(which); position < end; position += 2) {
        first_leader_[position - begin] = lookup.find_leader(index_, index_.key(position));
      }
      sync_.arrive_and_wait();
      if (which == 0) {
        try {
          if (poll(begin, part_, nullptr)) {
            aborted_ = stop_ = true;
          } else {
            place(begin, end, lookup);
          }
        } catch (...) {
          failure_ = std::current_exception();
          stop_ = true;
        }
      }
      sync_.arrive_and_wait();
      if (stop_) {
        break;
      }
    }
    if (which == 0 && failure_) {
      std::rethrow_exception(failure_);
    }
    return !aborted_;
  }

 private:
  void place(std::size_t begin, std::size_t end, Lookup& lookup) {
    for (std::size_t position = begin; position < end; ++position) {
      std::int32_t leader = first_leader_[position - begin];
      if (leader < 0) {
        leader = lookup.find_leader(index_, index_.key(position));
        if (leader < 0) {
          index_.file(lookup, static_cast<std::int32_t>(position));
        }
      }
      leader_of_[static_cast<std::size_t>(part_.indices[position])] = leader < 0 ? -1 : part_.indices[leader];
    }
    if (progress_ != nullptr) {
      progress_->done.fetch_add(end - begin, std::memory_order_relaxed);
      progress_->current.store(part_.indices[begin], std::memory_order_relaxed);
    }
  }

  const Part& part_;
  std::span<std::int32_t> leader_of_;
  GroupingProgress* progress_;
  PartIndex index_;
  std::vector<std::int32_t> first_leader_;  // of the block's entries, before the block
  Meeting sync_{2};
  // Written by thread 0 between the two meetings of a block.
  bool stop_ = false;
  bool aborted_ = false;
  std::exception_ptr failure_;
};

bool fits_index(const FileEntry& entry) {
  const int length = entry.key_length;
  if (length < 4 || length > KEY_MAX_LENGTH) {
    return false;
  }
  for (int k = 0; k < length; ++k) {
    if (entry.key[k] == '\0') {
      return false;
    }
  }
  return true;
}

// Checks the keys of entries [begin, end) and takes their first letters.
bool take_letters(IndexInput& input, std::size_t begin, std::size_t end) {
  for (std::size_t i = begin; i < end; ++i) {
    const FileEntry& entry = *input.entries[i];
    if (!fits_index(entry)) {
      return false;
    }
    input.letters[i] = fold(entry.key[0]);
  }
  return true;
}

}  // namespace

bool collect_index_input(const EntryList& list, IndexInput& input) {
  const auto count = static_cast<std::size_t>(list.count);
  input.letters.resize(count);
  input.entries.resize(count);
  std::size_t i = 0;
  for (FileEntry* entry = list.head; entry != nullptr && i < count; entry = entry->next, ++i) {
    input.entries[i] = entry;
  }
  return i == count && take_letters(input, 0, count);
}

bool assign_groups(const IndexInput& input, std::span<std::int32_t> leader_of, unsigned threads,
                   GroupingProgress* progress) {
  const EntryOrder& entries = input.entries;
  const LargeVector<unsigned char>& letters = input.letters;
  // The entries sorted by first letter, file order kept within each letter:
  // each part is then one stretch of `by_letter`.
  const std::size_t n = entries.size();
  std::array<std::size_t, 257> starts{};
  for (std::size_t i = 0; i < n; ++i) {
    ++starts[letters[i] + 1U];
  }
  for (std::size_t letter = 1; letter < starts.size(); ++letter) {
    starts[letter] += starts[letter - 1];
  }
  LargeVector<std::int32_t> by_letter(n);
  std::array<std::size_t, 256> next{};
  std::copy_n(starts.begin(), next.size(), next.begin());
  for (std::size_t i = 0; i < n; ++i) {
    by_letter[next[letters[i]]++] = static_cast<std::int32_t>(i);
  }
  std::vector<Part> order;
  for (std::size_t letter = 0; letter + 1 < starts.size(); ++letter) {
    if (starts[letter + 1] > starts[letter]) {
      order.push_back(Part{by_letter.data() + starts[letter], starts[letter + 1] - starts[letter]});
    }
  }
  // Largest parts first, so that the threads finish close together.
  std::stable_sort(order.begin(), order.end(), [](const Part& a, const Part& b) { return a.count > b.count; });

  // A part with more than half the entries would keep one thread busy
  // while the others wait: both threads work on it together first.
  std::size_t first_alone = 0;
  if (threads >= 2 && !order.empty() && order[0].count >= ENTRIES_WORTH_A_THREAD && order[0].count * 2 > n) {
    Together together(entries, order[0], leader_of, progress);
    Lookup theirs;
    Beside helper([&] { together.run(1, theirs); }, IfNoThread::skip);
    if (helper.started()) {
      Lookup mine;
      const bool done = together.run(0, mine);
      helper.join();
      if (!done) {
        return false;
      }
      first_alone = 1;
    }
  }

  std::atomic<std::size_t> next_part{first_alone};
  std::atomic<bool> aborted{false};
  auto work = [&] {
    try {
      PartIndex index;
      Lookup lookup;
      for (std::size_t k = next_part++; k < order.size() && !aborted; k = next_part++) {
        if (!assign_alone(entries, order[k], index, lookup, leader_of, progress)) {
          aborted = true;
        }
      }
    } catch (...) {
      aborted = true;  // stops the others
      throw;
    }
  };

  std::vector<std::unique_ptr<Beside>> helpers;
  if (entries.size() >= ENTRIES_WORTH_A_THREAD) {
    for (unsigned t = 1; t < threads; ++t) {
      // Without a thread the work is only slower: the others take its parts.
      helpers.push_back(std::make_unique<Beside>(work, IfNoThread::skip));
    }
  }
  work();
  // Every helper is waited for before the first failure is raised.
  std::exception_ptr failure;
  for (const std::unique_ptr<Beside>& helper : helpers) {
    try {
      helper->join();
    } catch (...) {
      if (!failure) {
        failure = std::current_exception();
      }
    }
  }
  if (failure) {
    std::rethrow_exception(failure);
  }
  return !aborted;
}

}  // namespace trevik
