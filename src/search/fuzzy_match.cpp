#include "search/fuzzy_match.h"

#include <cstdint>

namespace trevik {

namespace {

// The distance table, a row at a time, for a pattern of `n` and a key of
// `k` characters: for the patterns unit_cost_accepts cannot take.
bool table_match(FuzzyMatcher& m, const char* key, std::int32_t n, std::int32_t k) {
  std::int32_t* row = m.row;
  row[0] = 0;
  for (std::int32_t j = 1; j <= k; ++j) {
    row[j] = j;
  }
  // Stop as soon as no cell of a row is below the cut-off, since a later
  // row is never smaller.
  for (std::int32_t i = 1; i <= n; ++i) {
    const char c = m.pattern[i - 1];
    std::int32_t diagonal = row[0];
    ++row[0];
    std::int32_t row_minimum = row[0];
    for (std::int32_t j = 1; j <= k; ++j) {
      const std::int32_t upper = row[j];
      std::int32_t cell = (row[j - 1] < upper ? row[j - 1] : upper) + 1;
      const std::int32_t paired = diagonal + (key[j - 1] == c ? 0 : 1);
      if (paired < cell) {
        cell = paired;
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

}  // namespace

bool fuzzy_match(FuzzyMatcher& m, const char* key, std::int32_t key_length) {
  if (fold(m.pattern[0]) != fold(key[0])) {
    return false;
  }
  const std::int32_t n = m.pattern_length < FUZZY_MAX_LENGTH ? m.pattern_length : FUZZY_MAX_LENGTH;
  const std::int32_t k = key_length < FUZZY_MAX_LENGTH ? key_length : FUZZY_MAX_LENGTH;
  if (n >= 1 && n <= 8) {
    // The same answer and the same last_distance as the table, in a
    // fraction of the time. n is the whole pattern here.
    return unit_cost_accepts(pack_key(m.pattern, n), n, key, key_length, k, m.max_distance, &m.last_distance);
  }
  if (!lengths_close(m.pattern_length, key_length, m.max_distance)) {
    return false;
  }
  return table_match(m, key, n, k);
}

}  // namespace trevik
