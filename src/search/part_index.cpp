#include "search/part_index.h"

#include <cstring>

namespace trevik {

void PartIndex::start(const EntryOrder& entries, const Part& part, std::size_t start_cap) {
  // The part's keys copied next to each other. The part's entries lie
  // scattered among the others: they, and before that the places where
  // their addresses are kept, are fetched ahead. The tables are sized by the
  // variants the part's keys would be filed under if all became patterns.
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
    if (is_short_key(key.length)) {
      short_bound += static_cast<std::size_t>(level_start(rest, SHORT_DELETIONS + 1));
    } else {
      const Levels levels = long_levels(rest);
      long_bound += static_cast<std::size_t>(level_start(rest, levels.to + 1) - level_start(rest, levels.from));
    }
  }
  short_patterns_.reset(short_bound, start_cap);
  long_patterns_.reset(long_bound, start_cap);
  patterns_.clear();
}

}  // namespace trevik
