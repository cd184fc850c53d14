#include "search/variant_index.h"

#include <algorithm>
#include <utility>

namespace trevik {

void VariantIndex::reset(std::size_t most, std::size_t start_cap) {
  // Both blocks get the room of the largest table so far, so that a part
  // that grows as far as an earlier one needs no fresh memory.
  const std::size_t room = std::max(slots_.capacity(), spare_.capacity());
  slots_.reserve(room);
  spare_.reserve(room);
  allocate(std::clamp(most * 2, MIN_SLOTS, std::clamp(start_cap, MIN_SLOTS, MAX_START_SLOTS)));
  filed_ = 0;
}

void VariantIndex::allocate(std::size_t size) {
  slots_.assign(size, Slot{0, -1});
  std::size_t words = 64;
  while (words * 16 < size) {
    words *= 2;
  }
  filter_.assign(words, 0);
  filter_mask_ = words - 1;
}

// Doubles the table, in a block kept from part to part, as is the old one's:
// fresh memory costs page faults. The old table is walked from a free slot,
// so that every run is met from its start and each fingerprint's patterns
// come in the order they were filed: placed in that order, they keep it.
// Homes grow with the fingerprint, so the walk places front to back in the
// new table too; only the filter is written at random places, and its words
// are asked for ahead.
void VariantIndex::grow() {
  std::swap(slots_, spare_);
  const LargeArray<Slot>& old = spare_;
  const std::size_t size = old.size();
  // A table that started small on purpose grows four times at a step up to
  // the largest start, so that it grows a few times, not many.
  allocate(size < MAX_START_SLOTS ? std::min(size * 4, MAX_START_SLOTS) : size * 2);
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

}  // namespace trevik
