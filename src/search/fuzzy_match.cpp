#include "search/fuzzy_match.h"

#include <cstdint>

namespace trevik {

namespace {
unsigned char fold(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 'a' && byte <= 'z' ? static_cast<unsigned char>(byte - 'a' + 'A') : byte;
}
// The table below with unit costs and a pattern of 1 to 8 characters, by
// unit_cost_columns: the same answer and the same last_distance, in a
// fraction of the time. `n` and `k` are the lengths the table would use.
bool unit_cost_match(FuzzyMatcher& m, const char* key, std::int32_t n, std::int32_t k) {
  std::int32_t lowest = 0;
  const std::int32_t score = unit_cost_columns(pack_pattern(m.pattern, n), n, key, k, lowest);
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
