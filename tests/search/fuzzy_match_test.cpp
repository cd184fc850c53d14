#include "search/fuzzy_match.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace trevik;

namespace {

// Written into last_distance before every call, so that "left as it was"
// can be told apart from any distance a comparison could produce.
constexpr std::int32_t UNCHANGED = -7;

struct MatchCase {
  std::string pattern;
  std::string key;
  std::int32_t max_distance;
  bool similar;
  std::int32_t last_distance;        // UNCHANGED: no full table run
  std::int32_t pattern_length = -1;  // -1: the pattern's own length
  std::int32_t key_length = -1;      // -1: the key's own length
};

std::string repeat_to(const std::string& text, std::size_t length) {
  std::string out;
  while (out.size() < length) {
    out += text;
  }
  return out.substr(0, length);
}

const std::string FIRST20 = "ABCDEFGHIJKLMNOPQRST";

const std::vector<MatchCase>& match_cases() {
  static const std::vector<MatchCase> cases{
      // The worked results, unit costs.
      {"TOOLS", "TOOLS", 2, true, 0},
      {"TOOLS", "TOOLZ", 2, true, 1},
      {"EDITOR", "EDTOR2", 2, false, 2},        // distance equal to the maximum
      {"TOOLS", "TOLOS", 2, false, UNCHANGED},  // early stop on the last row
      {"TOOLS", "BOOLS", 2, false, UNCHANGED},  // first character differs
      {"tools", "TOOLS", 2, false, UNCHANGED},  // early stop on the second row
      {"Tools", "tools", 2, true, 1},
      {"EDITOR12", "EDIT", 3, false, UNCHANGED},
      {"EDITOR12", "EDITOR", 3, true, 2},
      {"GRAPHICS", "GRAPHCIS", 3, true, 2},  // a swap costs two steps
      {"MODEM", "MODEM12", 2, false, UNCHANGED},

      // Letter case: only the first-character test folds it.
      {"game", "GAME", 3, false, UNCHANGED},
      {"GAME", "game", 4, false, UNCHANGED},
      {"GAME", "game", 5, true, 4},
      {"GAMES", "gAMES", 2, true, 1},
      {"GAMES", "gAmES", 2, false, UNCHANGED},
      {"GAMES", "gAmES", 3, true, 2},
      // Only a to z fold: bytes 32 apart elsewhere stay different.
      {"{ABC", "[ABC", 2, false, UNCHANGED},
      {"@ABC", "`ABC", 2, false, UNCHANGED},
      {"\xE1"
       "BCD",
       "\xC1"
       "BCD",
       2, false, UNCHANGED},
      // A first byte of 128 or more matches only itself.
      {"\x81"
       "BCD",
       "\x81"
       "BCD",
       2, true, 0},
      {"\xFF"
       "BCD",
       "\xFF"
       "BXD",
       2, true, 1},
      {"\x81"
       "BCD",
       "\x82"
       "BCD",
       2, false, UNCHANGED},

      // Lengths: a difference equal to the maximum rejects before the table.
      {"ABCD", "ABCDEF", 2, false, UNCHANGED},
      {"ABCDEFGH", "ABCDE", 3, false, UNCHANGED},
      {"ABCDEFGH", "ABCDEF", 3, true, 2},
      {"TOOLS", "TOOLS", 0, false, UNCHANGED},
      {"TOOLS", "TOOLS", 1, true, 0},

      // Only the first 20 characters enter the table; the length test
      // still uses the full lengths.
      {FIRST20 + "UVWXY", FIRST20 + "123", 3, true, 0},
      {FIRST20 + "UVWXY", FIRST20 + "12", 3, false, UNCHANGED},
      {FIRST20 + "UVWXY",
       "ABCDEFGHIJKLMNOPQRSZ"
       "UVW",
       3, true, 1},
      {repeat_to("AB", 30), repeat_to("AB", 29), 2, true, 0},

      // A pattern of no characters costs one insertion per key character.
      {"", "", 1, true, 0},
      {"ABC", "ABCD", 5, true, 4, 0},
      {"ABC", "ABCD", 4, false, UNCHANGED, 0},
      // The first key character is read even for a key length of 0.
      {"BC", "BXYZ", 3, true, 2, -1, 0},
      {"BC", "XYZ", 3, false, UNCHANGED, -1, 0},

      // A character without partner costs 1, on either side.
      {"TOOLS", "TOOL", 2, true, 1},
      {"TOOL", "TOOLS", 2, true, 1},
  };
  return cases;
}

std::string printable(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte >= 127) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

TEST(FuzzyMatch, CaseTable) {
  // One matcher for the whole table, as the search keeps one: nothing of a
  // comparison may leak into the next.
  FuzzyMatcher matcher{};
  for (const MatchCase& c : match_cases()) {
    SCOPED_TRACE("pattern '" + printable(c.pattern) + "' key '" + printable(c.key) + "' max " +
                 std::to_string(c.max_distance));
    matcher.pattern = c.pattern.c_str();
    matcher.pattern_length = c.pattern_length >= 0 ? c.pattern_length : static_cast<std::int32_t>(c.pattern.size());
    matcher.max_distance = c.max_distance;
    matcher.last_distance = UNCHANGED;
    const std::int32_t key_length = c.key_length >= 0 ? c.key_length : static_cast<std::int32_t>(c.key.size());
    EXPECT_EQ(fuzzy_match(matcher, c.key.c_str(), key_length), c.similar);
    EXPECT_EQ(matcher.last_distance, c.last_distance);
  }
}

// The whole distance table, filled without stopping early, for unit costs:
// what fuzzy_match must answer, and the last_distance it must leave.
struct FullTable {
  bool similar = false;
  std::int32_t last_distance = UNCHANGED;
};

FullTable full_table(const std::string& pattern, const std::string& key, std::int32_t max_distance) {
  auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  const auto difference = static_cast<std::int32_t>(pattern.size()) - static_cast<std::int32_t>(key.size());
  if (fold(pattern[0]) != fold(key[0]) || (difference < 0 ? -difference : difference) >= max_distance) {
    return {};
  }
  const std::size_t n = pattern.size();
  const std::size_t k = key.size();
  std::vector<std::vector<std::int32_t>> d(n + 1, std::vector<std::int32_t>(k + 1));
  for (std::size_t i = 0; i <= n; ++i) {
    for (std::size_t j = 0; j <= k; ++j) {
      if (i == 0 || j == 0) {
        d[i][j] = static_cast<std::int32_t>(i + j);
      } else {
        d[i][j] =
            std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (pattern[i - 1] == key[j - 1] ? 0 : 1)});
      }
    }
  }
  // A row whose cells are all at or above the cut-off ends the comparison.
  for (std::size_t i = 1; i <= n; ++i) {
    if (*std::min_element(d[i].begin(), d[i].end()) >= max_distance) {
      return {};
    }
  }
  return {d[n][k] < max_distance, d[n][k]};
}

// Keys of up to eight characters from a small alphabet, so that many pairs
// come close, against the full table.
TEST(FuzzyMatch, AgreesWithTheFullTableOnRandomKeys) {
  std::mt19937 random(20261216);
  const std::string alphabet = "aAbB01";
  auto random_key = [&](std::size_t length) {
    std::string key;
    for (std::size_t i = 0; i < length; ++i) {
      key += alphabet[random() % alphabet.size()];
    }
    return key;
  };
  FuzzyMatcher matcher{};
  for (int round = 0; round < 200000; ++round) {
    const std::string pattern = random_key(1 + random() % 8);
    const std::string key = random_key(1 + random() % 8);
    const auto max_distance = static_cast<std::int32_t>(1 + random() % 4);
    const FullTable expected = full_table(pattern, key, max_distance);
    matcher.pattern = pattern.c_str();
    matcher.pattern_length = static_cast<std::int32_t>(pattern.size());
    matcher.max_distance = max_distance;
    matcher.last_distance = UNCHANGED;
    ASSERT_EQ(fuzzy_match(matcher, key.c_str(), static_cast<std::int32_t>(key.size())), expected.similar)
        << pattern << " / " << key << " max " << max_distance;
    ASSERT_EQ(matcher.last_distance, expected.last_distance) << pattern << " / " << key << " max " << max_distance;
  }
}

// The edit distance of two keys, unit costs, the whole table.
std::int32_t plain_distance(const std::string& a, const std::string& b) {
  std::vector<std::int32_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) {
    row[j] = static_cast<std::int32_t>(j);
  }
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::int32_t diagonal = row[0];
    row[0] = static_cast<std::int32_t>(i);
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::int32_t upper = row[j];
      row[j] = std::min({upper + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = upper;
    }
  }
  return row[b.size()];
}

struct SameLengthCase {
  std::string a;
  std::string b;
  std::int32_t limit;
  bool similar;
};

TEST(SameLengthAccepts, CaseTable) {
  const std::vector<SameLengthCase> cases{
      {"A1234567", "A1234567", 1, true},
      {"A1234567", "A1234568", 1, false},
      {"TOOLS", "TOOLZ", 2, true},
      {"TOOLS", "TOLOS", 2, false},       // a swap costs two
      {"A1234567", "A1294569", 3, true},  // two changes
      {"A1234567", "A9234569", 3, true},  // at both ends
      {"A1234567", "A1934599", 3, false},
      {"A1234567", "A1345677", 3, true},   // one deleted, one added at the end
      {"A1234567", "A0123456", 3, true},   // one added, one deleted at the end
      {"A1234567", "A1243567", 3, true},   // a swap
      {"A1234567", "A2143567", 3, false},  // two swaps
      {"A1234567", "A2395678", 3, false},  // a shift with a change inside
      {"ABCD", "BCDA", 3, true},           // the first character moved to the end
      {"ABCDEFGH", "BCDEFGHX", 3, true},
      {"ABCDEFGH", "HABCDEFG", 3, true},
      {"ABCDEFGH", "BCDEFGXY", 3, false},
      {"tsbat50", "TSBAT50", 3, false},  // case matters beyond the first letter too
      {"Abcd", "abcd", 2, true},
      {"\xFF"
       "ABC",
       "\x7F"
       "ABC",
       2, true},  // bytes that differ in the top bit alone
  };
  for (const SameLengthCase& c : cases) {
    const auto length = static_cast<std::int32_t>(c.a.size());
    ASSERT_EQ(c.b.size(), c.a.size());
    EXPECT_EQ(same_length_accepts(pack_key(c.a.c_str(), length), pack_key(c.b.c_str(), length), c.limit), c.similar)
        << printable(c.a) << " / " << printable(c.b) << " limit " << c.limit;
    EXPECT_EQ(plain_distance(c.a, c.b) < c.limit, c.similar) << printable(c.a) << " / " << printable(c.b);
  }
}

// Every pair of keys of one length over a small alphabet, against the
// whole table.
TEST(SameLengthAccepts, AgreesWithTheTableOnRandomKeys) {
  std::mt19937 random(20270104);
  const std::string alphabet = "ab1\x80";
  for (int round = 0; round < 300000; ++round) {
    const std::size_t length = 1 + random() % 8;
    std::string a;
    std::string b;
    for (std::size_t i = 0; i < length; ++i) {
      a += alphabet[random() % alphabet.size()];
      b += alphabet[random() % alphabet.size()];
    }
    // Often b is a with a few edits, so that the near pairs are many.
    if (round % 2 == 0) {
      b = a;
      for (std::uint32_t edits = random() % 3; edits > 0; --edits) {
        const std::size_t at = random() % length;
        if (random() % 2 == 0) {
          b[at] = alphabet[random() % alphabet.size()];
        } else {
          b.erase(at, 1);
          b.insert(random() % (b.size() + 1), 1, alphabet[random() % alphabet.size()]);
        }
      }
    }
    const auto limit = static_cast<std::int32_t>(1 + random() % 3);
    const auto n = static_cast<std::int32_t>(length);
    ASSERT_EQ(same_length_accepts(pack_key(a.c_str(), n), pack_key(b.c_str(), n), limit), plain_distance(a, b) < limit)
        << printable(a) << " / " << printable(b) << " limit " << limit;
  }
}

TEST(DistanceLimit, GrowsWithTheKeyLength) {
  struct Limit {
    std::int32_t key_length;
    std::int32_t max_distance;
  };
  const std::vector<Limit> limits{{0, 1}, {1, 1}, {3, 1}, {4, 2}, {5, 2}, {6, 2}, {7, 3}, {8, 3}, {20, 3}};
  for (const Limit& limit : limits) {
    EXPECT_EQ(distance_limit(limit.key_length), limit.max_distance) << "length " << limit.key_length;
  }
}

}  // namespace
