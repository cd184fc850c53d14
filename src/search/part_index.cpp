#include "search/part_index.h"

#include <cstring>

namespace trevik {

void PartIndex::start(const EntryOrder& entries, const Part& part) {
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
  short_patterns_.reset(short_bound);
  long_patterns_.reset(long_bound);
  patterns_.clear();
  find_repeats();
}

void PartIndex::find_repeats() {
  const std::size_t count = keys_.size();
  earlier_same_.resize(count);
  int bits = 6;
  while ((std::size_t{1} << bits) < 2 * count) {
    ++bits;
  }
  const std::size_t size = std::size_t{1} << bits;
  repeat_table_.assign(size, RepeatSlot{0, -1});
  const std::size_t mask = size - 1;
  // A key's home slot from the high bits of a product with its bytes (the
  // low bits of such a product depend only on the key's first characters),
  // its tag from the high bits of a second mix.
  auto packed = [&](std::size_t position) { return pack_key(keys_[position].key, keys_[position].length); };
  auto home = [&](Packed key) { return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> (64 - bits)); };
  constexpr std::size_t AHEAD = 8;
  for (std::size_t position = 0; position < count; ++position) {
    if (position + AHEAD < count) {
      __builtin_prefetch(&repeat_table_[home(packed(position + AHEAD))]);
    }
    const Packed key = packed(position);
    const auto tag = static_cast<std::uint32_t>(((key ^ (key >> 29)) * 0xBF58476D1CE4E5B9ULL) >> 32);
    std::size_t slot = home(key);
    for (;; slot = (slot + 1) & mask) {
      const RepeatSlot& at = repeat_table_[slot];
      if (at.position < 0 || (at.tag == tag && packed(static_cast<std::size_t>(at.position)) == key)) {
        break;
      }
    }
    earlier_same_[position] = repeat_table_[slot].position;  // -1 in a free slot
    repeat_table_[slot] = RepeatSlot{tag, static_cast<std::int32_t>(position)};
  }
}

}  // namespace trevik
