#include "search/fuzzy_match.h"

#include <cstdint>

namespace trevik {

namespace {
unsigned char fold(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 'a' && byte <= 'z' ? static_cast<unsigned char>(byte - 'a' + 'A') : byte;
}
// The table below with unit costs and a pattern of 1 to 8 characters, a
// column of it at a time as bits (the bit-parallel method of Myers and
// Hyyrö): the same answer and the same last_distance, in a fraction of the
// time. `n` and `k` are the lengths the table would use.
bool unit_cost_match(FuzzyMatcher& m, const char* key, std::int32_t n, std::int32_t k) {
  constexpr std::uint64_t ONES = 0x0101010101010101ULL;
  constexpr std::uint64_t LOW7 = 0x7F7F7F7F7F7F7F7FULL;
  constexpr std::uint64_t GATHER = 0x0102040810204080ULL;  // byte i's low bit to bit 56 + i
  std::uint64_t packed = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    packed |= static_cast<std::uint64_t>(static_cast<unsigned char>(m.pattern[i])) << (8 * i);
  }
  const std::uint32_t all = (1U << n) - 1;
  const std::uint32_t last = 1U << (n - 1);
  // Bit i of pv / mv: the cell of row i + 1 is one more / one less than the
  // cell above it. Column 0 counts up: every bit of pv set.
  std::uint32_t pv = all;
  std::uint32_t mv = 0;
  std::int32_t score = n;   // the cell of the last row in the current column
  std::int32_t lowest = n;  // the least cell of the last row so far
  for (std::int32_t j = 0; j < k; ++j) {
    // The rows whose pattern character equals this key character.
    const std::uint64_t x = packed ^ (static_cast<unsigned char>(key[j]) * ONES);
    const std::uint64_t zero_bytes = ~(((x & LOW7) + LOW7) | x | LOW7);
    const auto eq = static_cast<std::uint32_t>(((zero_bytes >> 7) * GATHER) >> 56) & all;
    const std::uint32_t xv = eq | mv;
    const std::uint32_t xh = (((eq & pv) + pv) ^ pv) | eq;
    std::uint32_t ph = mv | ~(xh | pv);
    std::uint32_t mh = pv & xh;
    if ((ph & last) != 0) {
      ++score;
    } else if ((mh & last) != 0) {
      --score;
    }
    ph = (ph << 1) | 1;  // row 0 counts up along the key
    mh <<= 1;
    pv = (mh | ~(xv | ph)) & all;
    mv = ph & xv & all;
    if (score < lowest) {
      lowest = score;
    }
  }
  // The row-by-row table stops once a whole row is at or above the cut-off;
  // rows never get smaller, so it ran to the end exactly when its last row
  // has a cell below it.
  if (lowest >= m.max_distance) {
    return false;
  }
  m.last_distance = score;
  return score < m.max_distance;
}

}  // namespace

std::int32_t distance_limit(std::int32_t key_length) {
  if (key_length <= 3) {
    return 1;
  }
  return key_length <= 6 ? 2 : 3;
}

bool fuzzy_match(FuzzyMatcher& m, const char* key, std::int32_t key_length) {
  if (fold(m.pattern[0]) != fold(key[0])) {
    return false;
  }
  const std::int32_t difference =
      m.pattern_length > key_length ? m.pattern_length - key_length : key_length - m.pattern_length;
  if (difference >= m.max_distance) {
    return false;
  }
  const std::int32_t n = m.pattern_length < FUZZY_MAX_LENGTH ? m.pattern_length : FUZZY_MAX_LENGTH;
  const std::int32_t k = key_length < FUZZY_MAX_LENGTH ? key_length : FUZZY_MAX_LENGTH;
  if (m.insert_cost == 1 && m.delete_cost == 1 && m.substitute_cost == 1 && n >= 1 && n <= 8) {
    return unit_cost_match(m, key, n, k);
  }
  std::int32_t* row = m.row;
  row[0] = 0;
  for (std::int32_t j = 1; j <= k; ++j) {
    row[j] = row[j - 1] + m.insert_cost;
  }
  // One row of the distance table at a time; stop as soon as no cell of a
  // row is below the cut-off, since costs never make a later row smaller.
  for (std::int32_t i = 1; i <= n; ++i) {
    const char c = m.pattern[i - 1];
    std::int32_t diagonal = row[0];
    row[0] += m.delete_cost;
    std::int32_t row_minimum = row[0];
    for (std::int32_t j = 1; j <= k; ++j) {
      const std::int32_t upper = row[j];
      const std::int32_t pair_cost = key[j - 1] == c ? 0 : m.substitute_cost;
      std::int32_t cell = row[j - 1] + m.insert_cost;
      if (upper + m.delete_cost < cell) {
        cell = upper + m.delete_cost;
      }
      if (diagonal + pair_cost < cell) {
        cell = diagonal + pair_cost;
      }
      row[j] = cell;
      if (cell < row_minimum) {
        row_minimum = cell;
      }
      diagonal = upper;
    }
    if (row_minimum >= m.max_distance) {
      return false;
    }
  }
  m.last_distance = row[k];
  return row[k] < m.max_distance;
}

}  // namespace trevik
