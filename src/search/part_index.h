// The index of one part of the indexed search, the entries of one first
// letter: their keys side by side, and the patterns found so far, filed
// under their variants. Internal to src/search.
#pragma once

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
inline bool is_short_key(int length) { return length <= SHORT_KEY_MAX; }

/// Reused from part to part: the largest part comes first, so its room is
/// allocated once.
class PartIndex {
 public:
  /// Its tables take their memory from `system`.
  explicit PartIndex(platform::System& system)
      : short_patterns_(system), long_patterns_(system), repeat_table_(system) {}

  /// Empties the index and takes the keys of `part`.
  void start(const EntryOrder& entries, const Part& part);

  const PartKey& key(std::size_t position) const { return keys_[position]; }

  /// The latest position before `position` whose key is the same, byte for
  /// byte (the first character's case too), or -1.
  ///
  /// Such an entry needs no lookup: it joins the group its earlier twin
  /// joined, or that twin's own group when the twin became a pattern. The
  /// rule takes an entry into the earliest pattern whose test accepts it,
  /// and the test depends on nothing but the two keys (the pattern's
  /// length, which sets the edits allowed, is its key's). Patterns are
  /// only ever added, each after those already filed. So when the twin
  /// joined pattern P, every pattern before P turned the same key away
  /// then and does now, and P still accepts it: P is the earliest. When
  /// the twin found none and became a pattern, the patterns before it still
  /// turn the key away, and the twin accepts its own key (no edit, the
  /// same first character): the twin is the earliest. Patterns filed after
  /// the twin come later still.
  std::int32_t earlier_same(std::size_t position) const { return earlier_same_[position]; }

  /// Patterns of 4 to 6 characters, one edit allowed: filed under their
  /// rest and its one-deletion variants.
  const VariantIndex& short_patterns() const { return short_patterns_; }
  /// Patterns of 7 or 8 characters, two edits allowed: filed under the
  /// variants of their rest of LONG_VARIANT_MIN to LONG_VARIANT_MAX
  /// characters.
  const VariantIndex& long_patterns() const { return long_patterns_; }

  /// The pattern filed `number`th, from 0.
  const PatternKey& pattern(std::int32_t number) const { return patterns_[static_cast<std::size_t>(number)]; }

  /// Files the entry at `position` as the next pattern, under `prints`, the
  /// fingerprints of its variants for the table of its length.
  void file(std::int32_t position, std::span<const std::uint32_t> prints) {
    const PartKey& entry = keys_[static_cast<std::size_t>(position)];
    const auto pattern = static_cast<std::int32_t>(patterns_.size());
    PatternKey& kept = patterns_.emplace_back();
    kept.packed = pack_key(entry.key, entry.length);
    kept.length = entry.length;
    kept.position = position;
    VariantIndex& table = is_short_key(entry.length) ? short_patterns_ : long_patterns_;
    for (const std::uint32_t print : prints) {
      table.prefetch_slot(print);
    }
    for (const std::uint32_t print : prints) {
      table.add(print, pattern);
    }
  }

 private:
  // Eight bytes: the key is compared at its position when the tag agrees.
  struct RepeatSlot {
    std::uint32_t tag;
    std::int32_t position;  // -1: free
  };
  // Sets earlier_same_ through a table of the keys by their packed bytes.
  void find_repeats();

  VariantIndex short_patterns_;
  VariantIndex long_patterns_;
  LargeArray<RepeatSlot> repeat_table_;
  std::vector<std::int32_t> earlier_same_;  // of the part's positions
  std::vector<PartKey> keys_;               // those of the part
  std::vector<PatternKey> patterns_;  // the part's patterns so far, in file order
};

}  // namespace trevik
