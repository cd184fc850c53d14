// Whether two file-name keys are similar: a weighted edit distance with a
// cut-off, after two cheap tests on the first character and the lengths.
#pragma once

#include <cstdint>

namespace trevik {

inline constexpr int FUZZY_MAX_LENGTH = 20;

/// One pattern and the costs to compare it with. The caller owns it; one
/// matcher serves one comparison at a time.
struct FuzzyMatcher {
  std::int32_t row[FUZZY_MAX_LENGTH + 1];  ///< work row, scratch
  std::int32_t max_distance;               ///< similar only below this
  std::int32_t insert_cost;                ///< a key character without partner
  std::int32_t delete_cost;                ///< a pattern character without partner
  std::int32_t substitute_cost;            ///< two different characters paired
  std::int32_t pattern_length;
  const char* pattern;         ///< not owned; must outlive the comparisons
  std::int32_t last_distance;  ///< written only by a comparison that ran to the end
};

/// True when `key` (of `key_length` characters) is similar to the pattern.
/// The first characters must agree apart from ASCII letter case, the lengths
/// must differ by less than max_distance, and the distance over at most the
/// first 20 characters of each must be below it.
bool fuzzy_match(FuzzyMatcher& matcher, const char* key, std::int32_t key_length);

/// The maximum distance for a pattern key of `key_length` characters.
std::int32_t distance_limit(std::int32_t key_length);

}  // namespace trevik
