// Whether two file-name keys are similar: an edit distance with unit costs
// and a cut-off, after two cheap tests on the first character and the lengths.
// The indexed search decides with the same pieces (the fold, the limit, the
// unit-cost answer), so that the two searches cannot drift apart.
#pragma once

#include <cstdint>

namespace trevik {

inline constexpr int FUZZY_MAX_LENGTH = 20;

/// One pattern and the cut-off to compare it with. Every inserted, deleted
/// or changed character costs 1. The caller owns it; one matcher serves one
/// comparison at a time.
struct FuzzyMatcher {
  std::int32_t row[FUZZY_MAX_LENGTH + 1];  ///< work row, scratch
  std::int32_t max_distance;               ///< similar only below this
  std::int32_t pattern_length;
  const char* pattern;         ///< not owned; must outlive the comparisons
  std::int32_t last_distance;  ///< written only by a comparison that ran to the end
};

/// True when `key` (of `key_length` characters) is similar to the pattern.
/// The first characters must agree apart from ASCII letter case, the lengths
/// must differ by less than max_distance, and the distance over at most the
/// first 20 characters of each must be below it.
bool fuzzy_match(FuzzyMatcher& matcher, const char* key, std::int32_t key_length);

/// The maximum distance for a pattern key of `key_length` characters. Known
/// at compile time, so that the index of the indexed search can be checked
/// against it where it is built.
constexpr std::int32_t distance_limit(std::int32_t key_length) {
  if (key_length <= 3) {
    return 1;
  }
  return key_length <= 6 ? 2 : 3;
}

/// `c` with ASCII a to z in upper case, every other byte as it is: the
/// first characters of similar keys agree so.
inline unsigned char fold(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 'a' && byte <= 'z' ? static_cast<unsigned char>(byte - 'a' + 'A') : byte;
}

/// Whether lengths `a` and `b` differ by less than `limit`, which keys must
/// before their distance counts.
inline bool lengths_close(std::int32_t a, std::int32_t b, std::int32_t limit) {
  return (a > b ? a - b : b - a) < limit;
}

/// The first `length` (at most 8) characters of `key`, character i in byte
/// i: for unit_cost_columns, and for the variants of the indexed search.
inline std::uint64_t pack_key(const char* key, std::int32_t length) {
  std::uint64_t packed = 0;
  for (std::int32_t i = 0; i < length; ++i) {
    packed |= static_cast<std::uint64_t>(static_cast<unsigned char>(key[i])) << (8 * i);
  }
  return packed;
}

/// The last row of the distance table with unit costs between a pattern of
/// n characters (1 to 8, packed by pack_key) and the first k characters
/// of `key`, a column at a time as bits (the bit-parallel method of Myers
/// and Hyyrö): returns its last cell, the distance, and sets `lowest` to its
/// least cell.
inline std::int32_t unit_cost_columns(std::uint64_t packed, std::int32_t n, const char* key, std::int32_t k,
                                      std::int32_t& lowest) {
  constexpr std::uint64_t ONES = 0x0101010101010101ULL;
  constexpr std::uint64_t LOW7 = 0x7F7F7F7F7F7F7F7FULL;
  constexpr std::uint64_t GATHER = 0x0102040810204080ULL;  // byte i's low bit to bit 56 + i
  const std::uint32_t all = (1U << n) - 1;
  const std::uint32_t last = 1U << (n - 1);
  // Bit i of pv / mv: the cell of row i + 1 is one more / one less than the
  // cell above it. Column 0 counts up: every bit of pv set.
  std::uint32_t pv = all;
  std::uint32_t mv = 0;
  std::int32_t score = n;  // the cell of the last row in the current column
  lowest = n;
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
  return score;
}

/// fuzzy_match's answer with unit costs, once the first characters agree
/// apart from case, for a pattern of n characters (1 to 8, packed by
/// pack_key) and `key` of `key_length`, of which the first k, at most
/// FUZZY_MAX_LENGTH, enter the distance. The indexed search asks it
/// directly. Stores the distance in `*distance` when the row-by-row table
/// would have run to its end; `distance` may be null.
inline bool unit_cost_accepts(std::uint64_t packed, std::int32_t n, const char* key, std::int32_t key_length,
                              std::int32_t k, std::int32_t limit, std::int32_t* distance = nullptr) {
  if (!lengths_close(n, key_length, limit)) {
    return false;
  }
  std::int32_t lowest = 0;
  const std::int32_t score = unit_cost_columns(packed, n, key, k, lowest);
  // The table stops once a whole row is at or above the cut-off; rows never
  // get smaller, so it runs to the end exactly when its last row has a cell
  // below it.
  if (distance != nullptr && lowest < limit) {
    *distance = score;
  }
  return score < limit;
}

/// unit_cost_accepts's answer for two keys of the same length, 1 to 8, packed
/// by pack_key, under a `limit` of 1 to 3 (what distance_limit gives), the
/// whole of both entering the distance: a few word operations instead of a
/// column per character.
///
/// Keys of one length are within distance 2 exactly when they differ in at
/// most two places or one less a character is the other less one: with
/// lengths alike, insertions and deletions come in pairs, so two edits are
/// two changes or one of each. Should a deletion at a and one at b > a make
/// the keys alike, so do those at the first and the last place where they
/// differ, p >= a and q <= b: the characters from p to q then stand one
/// place apart in the two, which one shifted word shows.
inline bool same_length_accepts(std::uint64_t a, std::uint64_t b, std::int32_t limit) {
  constexpr std::uint64_t LOW7 = 0x7F7F7F7F7F7F7F7FULL;
  const std::uint64_t x = a ^ b;
  // The top bit of each byte where the keys differ, less the lowest.
  std::uint64_t differ = ((x & LOW7) + LOW7) | x;
  differ &= ~LOW7;
  const std::uint64_t beyond_one = differ & (differ - 1);
  if (limit <= 2) {
    return limit == 2 ? beyond_one == 0 : x == 0;
  }
  if ((beyond_one & (beyond_one - 1)) == 0) {
    return true;  // two changes at most
  }
  const int first = __builtin_ctzll(x) & ~7;
  const int last = (63 - __builtin_clzll(x)) & ~7;
  // The bytes from the first difference up to the last, that one excluded.
  const std::uint64_t between = ((std::uint64_t{1} << last) - 1) & ~((std::uint64_t{1} << first) - 1);
  return (((a >> 8) ^ b) & between) == 0 || (((b >> 8) ^ a) & between) == 0;
}

}  // namespace trevik
