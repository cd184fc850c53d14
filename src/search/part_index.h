// The index of one part of the indexed search, the entries of one first
// letter: their keys side by side, and the patterns found so far, filed
// under their variants. Internal to src/search.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/platform.h"
#include "reader/entry_list.h"
#include "search/key_variants.h"
#include "search/variant_index.h"

namespace trevik {

/// A key copied next to its neighbours in a part, for cache-friendly checks.
struct PartKey {
  char key[KEY_MAX_LENGTH + 1];
  std::int8_t length;
};

/// A pattern's key, kept with the other patterns of the part: on a list of
/// closely numbered names they are few, and all of them stay in the cache.
struct PatternKey {
  Packed packed;  ///< the key, by pack_key
  std::int8_t length;
  std::int32_t position;  ///< in the part
};

/// The entries of one first letter: a stretch of the entries sorted by first
/// letter, in file order within it.
struct Part {
  const std::int32_t* indices;  ///< into the entries
  std::size_t count;
};

/// Whether a pattern of `length` characters goes to the short table.
inline bool is_short_key(int length) {
  return length <= SHORT_KEY_MAX;
}

/// Reused from part to part: the largest part comes first, so its room is
/// allocated once.
class PartIndex {
 public:
  /// Its tables take their memory from `system`.
  explicit PartIndex(platform::System& system) : short_patterns_(system), long_patterns_(system) {}

  /// Empties the index and takes the keys of `part`; its tables start with
  /// at most `start_cap` slots each.
  void start(const EntryOrder& entries, const Part& part, std::size_t start_cap = VariantIndex::MAX_START_SLOTS);

  /// The filings the keys copied by copy_keys could make, by table.
  struct Bounds {
    std::size_t short_filings = 0;
    std::size_t long_filings = 0;
  };

  /// start() in three steps, so that several threads can copy the keys:
  /// begin() makes room for the keys of a part of `count` entries;
  /// copy_keys() copies those of positions [from, to) of `part`, and may run
  /// on several threads at a time for ranges that do not overlap; then
  /// reset_tables() empties the tables for the sum of their Bounds.
  void begin(std::size_t count);
  Bounds copy_keys(const EntryOrder& entries, const Part& part, std::size_t from, std::size_t to);
  void reset_tables(const Bounds& bounds, std::size_t start_cap);

  /// The slots of the larger of the two tables.
  std::size_t largest_table() const { return std::max(short_patterns_.slot_count(), long_patterns_.slot_count()); }

  const PartKey& key(std::size_t position) const { return keys_[position]; }

  /// Patterns of 4 to 6 characters, one edit allowed: filed under their
  /// rest and its one-deletion variants.
  const VariantIndex& short_patterns() const { return short_patterns_; }
  /// Patterns of 7 or 8 characters, two edits allowed: filed under the
  /// variants of their rest of LONG_VARIANT_MIN to LONG_VARIANT_MAX
  /// characters.
  const VariantIndex& long_patterns() const { return long_patterns_; }

  /// The patterns filed so far.
  std::int32_t pattern_count() const { return static_cast<std::int32_t>(patterns_.size()); }

  /// The pattern filed `number`th, from 0.
  const PatternKey& pattern(std::int32_t number) const { return patterns_[static_cast<std::size_t>(number)]; }

  /// Files the entry at `position` as the next pattern, under
  /// `fingerprints`, those of its variants for the table of its length.
  void file(std::int32_t position, std::span<const std::uint32_t> fingerprints) {
    const PartKey& entry = keys_[static_cast<std::size_t>(position)];
    const auto pattern = static_cast<std::int32_t>(patterns_.size());
    PatternKey& kept = patterns_.emplace_back();
    kept.packed = pack_key(entry.key, entry.length);
    kept.length = entry.length;
    kept.position = position;
    VariantIndex& table = is_short_key(entry.length) ? short_patterns_ : long_patterns_;
    for (const std::uint32_t fingerprint : fingerprints) {
      table.prefetch_slot(fingerprint);
    }
    for (const std::uint32_t fingerprint : fingerprints) {
      table.add(fingerprint, pattern);
    }
  }

 private:
  VariantIndex short_patterns_;
  VariantIndex long_patterns_;
  std::vector<PartKey> keys_;         // those of the part
  std::vector<PatternKey> patterns_;  // the part's patterns so far, in file order
};

}  // namespace trevik
