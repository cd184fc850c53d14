#include "search/part_index.h"

#include <cstring>

namespace trevik {

void PartIndex::start(const EntryOrder& entries, const Part& part, std::size_t start_cap) {
  begin(part.count);
  reset_tables(copy_keys(entries, part, 0, part.count), start_cap);
}

void PartIndex::begin(std::size_t count) {
  keys_.resize(count);
  patterns_.clear();
}

PartIndex::Bounds PartIndex::copy_keys(const EntryOrder& entries, const Part& part, std::size_t from, std::size_t to) {
  // The part's keys copied next to each other. The part's entries lie
  // scattered among the others: they, and before that the places where
  // their addresses are kept, are fetched ahead. The tables are sized by the
  // variants the part's keys would be filed under if all became patterns.
  Bounds bounds;
  constexpr std::size_t AHEAD = 8;
  for (std::size_t position = from; position < to; ++position) {
    if (position + 2 * AHEAD < to) {
      __builtin_prefetch(&entries[static_cast<std::size_t>(part.indices[position + 2 * AHEAD])]);
    }
    if (position + AHEAD < to) {
      __builtin_prefetch(entries[static_cast<std::size_t>(part.indices[position + AHEAD])]);
    }
    const FileEntry& entry = *entries[static_cast<std::size_t>(part.indices[position])];
    PartKey& key = keys_[position];
    std::memcpy(key.key, entry.key, sizeof key.key);
    key.length = static_cast<std::int8_t>(entry.key_length);
    const int rest = key.length - 1;
    if (is_short_key(key.length)) {
      bounds.short_filings += static_cast<std::size_t>(level_start(rest, SHORT_DELETIONS + 1));
    } else {
      const Levels levels = long_levels(rest);
      bounds.long_filings +=
          static_cast<std::size_t>(level_start(rest, levels.to + 1) - level_start(rest, levels.from));
    }
  }
  return bounds;
}

void PartIndex::reset_tables(const Bounds& bounds, std::size_t start_cap) {
  short_patterns_.reset(bounds.short_filings, start_cap);
  long_patterns_.reset(bounds.long_filings, start_cap);
}

}  // namespace trevik
