// The table of the indexed search from a variant's fingerprint to the
// patterns filed under it, in filing order, with a filter in front that
// answers most lookups that find nothing. Internal to src/search.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/large_memory.h"
#include "platform/platform.h"

namespace trevik {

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
// cache. Every fingerprint filed sets its bits, and nothing clears them
// before reset: the filter never turns away one that is there.
//
// The table is at most half full, so the runs a lookup or an insert walks
// mostly end in their first cache line. It starts with room for every
// filing the part's keys could make, up to MAX_START_SLOTS / 2, and grows
// only past that: a part is filed into one table, never moved. Where few
// names join a group nearly every entry is filed, and a growth (a fresh
// table twice the size, every slot moved) would be the largest single cost
// of the run (bench/RESULTS.md, "The variant tables half full at most").
class VariantIndex {
 public:
  /// The size of a table after reset, in slots, is at least MIN_SLOTS and
  /// at most MAX_START_SLOTS. A short list's parts get small tables: one of
  /// a few entries costs a few cache lines, not half a megabyte to clear.
  static constexpr std::size_t MIN_SLOTS = std::size_t{1} << 6;
  static constexpr std::size_t MAX_START_SLOTS = std::size_t{1} << 22;

  /// Takes its tables from `system`; reset() before the first use.
  explicit VariantIndex(platform::System& system) : slots_(system), spare_(system), filter_(system) {}

  /// Empties the index, with room for `most` filings (the most the part
  /// can make) before it grows, in at most `start_cap` slots.
  void reset(std::size_t most, std::size_t start_cap = MAX_START_SLOTS);

  /// The table's size, in slots.
  std::size_t slot_count() const { return slots_.size(); }

  /// A fingerprint of a variant from its hash: never 0.
  static std::uint32_t fingerprint_of(std::uint64_t hash) {
    const auto fingerprint = static_cast<std::uint32_t>(hash >> 32);
    return fingerprint == 0 ? 1 : fingerprint;  // 0 marks a free slot
  }

  /// Brings the filter word a lookup of `fingerprint` reads into the cache.
  void prefetch_filter(std::uint32_t fingerprint) const { __builtin_prefetch(&filter_[word_of(fingerprint)]); }
  /// Brings the home slot of `fingerprint` into the cache.
  void prefetch_slot(std::uint32_t fingerprint) const { __builtin_prefetch(&slots_[home(fingerprint)]); }

  /// False only when nothing is filed under `fingerprint`.
  bool may_hold(std::uint32_t fingerprint) const {
    const std::uint64_t mask = bits_of(fingerprint);
    return (filter_[word_of(fingerprint)] & mask) == mask;
  }

  /// Files `pattern` under `fingerprint`. Patterns come in ascending order,
  /// which is the order in which a walk hands them out again.
  void add(std::uint32_t fingerprint, std::int32_t pattern) {
    if ((filed_ + 1) * 2 > slots_.size()) {
      grow();
    }
    place_slot(fingerprint, pattern);
    mark(fingerprint);
    ++filed_;
  }

  /// A walk through the patterns filed under one fingerprint, in the order
  /// they were filed.
  struct Cursor {
    std::size_t slot;
    std::uint32_t fingerprint;
    std::int32_t pattern;  ///< the one at hand
  };

  /// Starts a walk at the first pattern filed under `fingerprint`; false
  /// when there is none. May be asked also when may_hold(fingerprint) was
  /// not.
  bool first(std::uint32_t fingerprint, Cursor& cursor) const {
    cursor.slot = home(fingerprint);
    cursor.fingerprint = fingerprint;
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

  bool seek(Cursor& cursor) const {
    const std::size_t size = slots_.size();
    for (;;) {
      const Slot& slot = slots_[cursor.slot];
      if (slot.fingerprint == cursor.fingerprint) {
        cursor.pattern = slot.pattern;
        return true;
      }
      if (slot.fingerprint == 0) {
        return false;
      }
      cursor.slot = cursor.slot + 1 == size ? 0 : cursor.slot + 1;
    }
  }

  void allocate(std::size_t size);
  void grow();

  std::size_t home(std::uint32_t fingerprint) const {
    return static_cast<std::size_t>((static_cast<std::uint64_t>(fingerprint) * slots_.size()) >> 32);
  }
  static std::uint32_t remix(std::uint32_t fingerprint) { return fingerprint * 0x9E3779B1U; }
  std::size_t word_of(std::uint32_t fingerprint) const { return remix(fingerprint) & filter_mask_; }
  static std::uint64_t bits_of(std::uint32_t fingerprint) {
    const std::uint32_t r = remix(fingerprint);
    return std::uint64_t{1} << (r >> 26) | std::uint64_t{1} << (r >> 20 & 63);
  }

  void place_slot(std::uint32_t fingerprint, std::int32_t pattern) {
    const std::size_t size = slots_.size();
    std::size_t slot = home(fingerprint);
    while (slots_[slot].fingerprint != 0) {
      slot = slot + 1 == size ? 0 : slot + 1;
    }
    slots_[slot] = {fingerprint, pattern};
  }
  void mark(std::uint32_t fingerprint) { filter_[word_of(fingerprint)] |= bits_of(fingerprint); }

  LargeArray<Slot> slots_;
  LargeArray<Slot> spare_;  // the table before the last growth
  LargeArray<std::uint64_t> filter_;
  std::size_t filter_mask_ = 0;
  std::size_t filed_ = 0;
};

}  // namespace trevik
