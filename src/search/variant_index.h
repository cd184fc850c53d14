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
// only past that: a part is filed into one table, never moved. A table a
// third full at most, started at the same size, grew on lists where few
// names join a group: such a run of 1,000,000 names took 2.2 times the
// memory and a fifth more time.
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

  /// A fingerprint of a variant from its hash: never 0.
  static std::uint32_t fingerprint(std::uint64_t hash) {
    const auto print = static_cast<std::uint32_t>(hash >> 32);
    return print == 0 ? 1 : print;  // 0 marks a free slot
  }

  /// Brings the filter word a lookup of `print` reads into the cache.
  void prefetch_filter(std::uint32_t print) const { __builtin_prefetch(&filter_[word_of(print)]); }
  /// Brings the home slot of `print` into the cache.
  void prefetch_slot(std::uint32_t print) const { __builtin_prefetch(&slots_[home(print)]); }

  /// False only when nothing is filed under `print`.
  bool may_hold(std::uint32_t print) const {
    const std::uint64_t mask = bits_of(print);
    return (filter_[word_of(print)] & mask) == mask;
  }

  /// Files `pattern` under `print`. Patterns come in ascending order, which
  /// is the order in which a walk hands them out again.
  void add(std::uint32_t print, std::int32_t pattern) {
    if ((filed_ + 1) * 2 > slots_.size()) {
      grow();
    }
    place_slot(print, pattern);
    mark(print);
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

  void allocate(std::size_t size);
  void grow();

  std::size_t home(std::uint32_t print) const {
    return static_cast<std::size_t>((static_cast<std::uint64_t>(print) * slots_.size()) >> 32);
  }
  static std::uint32_t remix(std::uint32_t print) { return print * 0x9E3779B1U; }
  std::size_t word_of(std::uint32_t print) const { return remix(print) & filter_mask_; }
  static std::uint64_t bits_of(std::uint32_t print) {
    const std::uint32_t r = remix(print);
    return std::uint64_t{1} << (r >> 26) | std::uint64_t{1} << (r >> 20 & 63);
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

}  // namespace trevik
