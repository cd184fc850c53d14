// The deletion variants that the indexed search files keys under, and the
// keys it takes. Its key range and deletion depth are checked here, at
// compile time, against the similarity rule and the keys the load pass
// makes. Internal to src/search.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "reader/entry_list.h"
#include "reader/load_pass.h"
#include "search/fuzzy_match.h"

// Why the variants find every pair fuzzy_match accepts: a pattern P accepts
// a key E when the edit distance is at most k (1 for keys of 4 to 6
// characters, 2 for 7 or 8). Then some string arises from P by deleting at
// most k characters and from E by deleting at most k characters: the common
// part of an optimal alignment. So a pattern is filed under variants with
// deletions, and each entry looks up its own variants; every pattern found
// is confirmed with fuzzy_match's rule.
//
// Only the characters after the first are taken apart into variants, which
// makes a quarter fewer of them. No pair is lost: the rests of two keys are
// never further apart than the keys. The distance of aX and bY is the least
// of d(X, bY) + 1, d(aX, Y) + 1 and d(X, Y) + (a != b), and none of these is
// below d(X, Y), since one more character changes a distance by at most one.
//
// Short patterns (keys of 4 to 6 characters) are filed under their rest and
// its one-deletion variants. Long ones (7 or 8 characters, rests p of 6 or
// 7) only under the variants of their rest that have 4 or 5 characters, and
// an entry looks up only its own of those lengths. Nothing is lost: with
// at most 2 edits, a deletes from P and b from the rest E (e characters)
// give a common part W of p - a = e - b characters, a and b at most 2, and
// e is at most 7. Deleting more characters of W gives common parts of any
// shorter length. For p = 7 take 5 characters: P loses 2, E loses e - 5,
// which is at most 2. For p = 6 and e of 6 or less take 4 characters: P
// loses 2, E loses e - 4, at most 2. For p = 6 and e = 7, b = a + 1, so W
// has at least 5 characters: take 5, P loses 1 and E loses 2.

namespace trevik {

/// Up to 8 key bytes, character i in byte i (pack_key), none of them 0.
using Packed = std::uint64_t;

/// The key lengths the index takes. A list with any other key is searched
/// pairwise instead (see index_takes_key).
inline constexpr int INDEX_KEY_MIN = 4;
inline constexpr int INDEX_KEY_MAX = 8;
/// Patterns up to this length allow one edit and go to the short table;
/// longer ones allow two and go to the long table.
inline constexpr int SHORT_KEY_MAX = 6;
/// The most characters a variant of a short pattern lacks, and of any: the
/// edits a short and a long pattern allow.
inline constexpr int SHORT_DELETIONS = 1;
inline constexpr int MAX_DELETIONS = 2;
/// The longest rest, the characters after the first.
inline constexpr int REST_MAX = INDEX_KEY_MAX - 1;
/// The variants of a rest of REST_MAX characters with up to MAX_DELETIONS
/// deleted, repeats included.
inline constexpr int MAX_VARIANTS = 1 + REST_MAX + REST_MAX * (REST_MAX - 1) / 2;
/// The lengths of the variants of a long pattern's rest that are filed: the
/// shortest and the longest rest of a long pattern, less MAX_DELETIONS.
inline constexpr int LONG_VARIANT_MIN = SHORT_KEY_MAX - MAX_DELETIONS;
inline constexpr int LONG_VARIANT_MAX = REST_MAX - MAX_DELETIONS;

/// The edits a pattern of `length` characters allows: a distance below its
/// limit.
constexpr int edits_allowed(int length) { return distance_limit(length) - 1; }

/// The longest key a short pattern accepts, and the shortest a long one does.
inline constexpr int SHORT_ACCEPTS_MAX = SHORT_KEY_MAX + edits_allowed(SHORT_KEY_MAX);
inline constexpr int LONG_ACCEPTS_MIN = SHORT_KEY_MAX + 1 - edits_allowed(SHORT_KEY_MAX + 1);

/// Whether every pattern of `from` to `to` characters allows `edits` edits.
constexpr bool every_length_allows(int from, int to, int edits) {
  for (int length = from; length <= to; ++length) {
    if (edits_allowed(length) != edits) {
      return false;
    }
  }
  return true;
}

static_assert(INDEX_KEY_MIN == KEY_MIN_LENGTH && INDEX_KEY_MAX == KEY_MAX_LENGTH,
              "the index takes every key the load pass makes");
static_assert(INDEX_KEY_MAX <= static_cast<int>(sizeof(Packed)), "a key fits in one Packed");
static_assert(INDEX_KEY_MAX <= 8, "unit_cost_columns takes patterns of up to 8 characters");
static_assert(every_length_allows(INDEX_KEY_MIN, SHORT_KEY_MAX, SHORT_DELETIONS),
              "short patterns allow SHORT_DELETIONS edits");
static_assert(every_length_allows(SHORT_KEY_MAX + 1, INDEX_KEY_MAX, MAX_DELETIONS),
              "long patterns allow MAX_DELETIONS edits");
static_assert(SHORT_KEY_MAX + 1 == 7 && INDEX_KEY_MAX == 8 && SHORT_DELETIONS == 1 && MAX_DELETIONS == 2,
              "the argument above is made for short patterns with one edit and long ones of 7 and 8 "
              "characters with two, "
              "and make_variants and level_start go as far as two deletions");

/// `value` without its character at `position`.
inline Packed delete_at(Packed value, int position) {
  const Packed low = value & ((Packed{1} << (8 * position)) - 1);
  const Packed high = position >= 7 ? 0 : value >> (8 * (position + 1));
  return low | (high << (8 * position));
}

/// The variants of `value` (of `length` characters) with at most `deletions`
/// characters deleted: the value itself, then those with one character
/// deleted, then those with two. A run of equal characters gives the same
/// variant more than once; that costs a repeated posting, never a wrong
/// answer, and is cheaper than sorting them out.
inline void make_variants(Packed value, int length, int deletions, std::array<Packed, MAX_VARIANTS>& out) {
  out[0] = value;
  if (deletions >= 1) {
    for (int i = 0; i < length; ++i) {
      out[static_cast<std::size_t>(1 + i)] = delete_at(value, i);
    }
  }
  if (deletions >= 2) {
    std::size_t count = 1 + static_cast<std::size_t>(length);
    for (int i = 0; i < length; ++i) {
      const Packed once = out[static_cast<std::size_t>(1 + i)];
      for (int j = i; j < length - 1; ++j) {
        out[count++] = delete_at(once, j);
      }
    }
  }
}

/// Where the variants with `deletions` characters deleted begin in that
/// order; with MAX_DELETIONS + 1, where the last level ends.
inline int level_start(int length, int deletions) {
  switch (deletions) {
    case 0:
      return 0;
    case 1:
      return 1;
    case 2:
      return 1 + length;
    default:
      return 1 + length + length * (length - 1) / 2;
  }
}

/// The deletion levels from `from` to `to`, both included.
struct Levels {
  int from;
  int to;
};

/// The levels of the variants of a rest of `length` characters (4 to 7)
/// that the long table holds: those of LONG_VARIANT_MIN to LONG_VARIANT_MAX
/// characters.
inline Levels long_levels(int length) {
  return {std::max(0, length - LONG_VARIANT_MAX), std::min(MAX_DELETIONS, length - LONG_VARIANT_MIN)};
}

/// Spreads the bits of a variant for the fingerprint.
inline std::uint64_t mix(Packed value) {
  std::uint64_t h = value * 0x9E3779B97F4A7C15ULL;
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ULL;
  return h ^ (h >> 32);
}

}  // namespace trevik
