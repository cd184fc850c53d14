// The indexed search must print and produce exactly what the pairwise
// search does, on lists crowded with near-duplicate names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "options/flavour.h"
#include "options/settings.h"
#include "reader/area_table.h"
#include "reader/entry_list.h"
#include "reader/ignore_list.h"
#include "reader/load_pass.h"
#include "search/find_duplicates.h"
#include "search/indexed_search.h"
#include "search/part_lookup.h"
#include "search/part_work.h"
#include "support/console_capture.h"
#include "support/records.h"
#include "support/test_support.h"

using namespace trevik;
using trevik::test::add_entry;
using trevik::test::ConsoleCapture;
using trevik::test::keys_of;

namespace {

using SearchFunction = SearchResult (*)(EntryList&, EntryList&, const SearchContext&);

// Area indexes run from 0 to 5. name_areas sets area_count to AREAS - 1, which makes it the
// highest slot in use rather than the number of slots, so loops over the areas have to include it.
constexpr int AREAS = 6;

struct Generated {
  std::string key;
  int area;
  std::int32_t size;
};

// Few first letters, both cases, digits: many keys share a first letter
// and lie one or two edits apart.
const std::string ALPHABET = "ABEMSTabes0129";

// Keys in one letter case, as most lists have them: every key of a first
// letter then begins with the same byte.
const std::string ONE_CASE_ALPHABET = "ABEMST0129";

class ListGenerator {
 public:
  explicit ListGenerator(unsigned seed, const std::string& alphabet = ALPHABET) : rng_(seed), alphabet_(alphabet) {}

  // Builds a list in clusters: one random stem for about five entries, each entry a stem with up
  // to two random edits. A count of 60 gives 60 / 5 + 1 = 13 stems. The + 1 keeps the pick of a
  // stem valid when count is below 5.
  std::vector<Generated> entries(int count) {
    struct Stem {
      std::string text;
      std::int32_t size;
    };
    std::vector<Stem> stems;
    const int stem_count = count / 5 + 1;
    for (int i = 0; i < stem_count; ++i) {
      stems.push_back({random_text(pick(3, 8)), random_size()});
    }
    std::vector<Generated> out;
    for (int i = 0; i < count; ++i) {
      const Stem& stem = stems[static_cast<std::size_t>(pick(0, stem_count - 1))];
      std::string key = stem.text;
      const int edits = pick(0, 2);
      for (int e = 0; e < edits; ++e) {
        key = edit(key);
      }
      // The edits can leave fewer than four characters. Padding keeps each key long enough for the
      // index, which a single shorter key would turn off for the whole list; the test of short
      // keys cuts one down itself.
      while (key.size() < 4) {
        key += random_char();
      }
      // Two edits can lengthen an 8-character stem to 12, for instance by appending "12" and then
      // "10". Cutting to 8 may undo the edits and yield an exact duplicate, which is welcome here.
      key.resize(std::min<std::size_t>(key.size(), 8));
      out.push_back({key, pick(0, AREAS - 1), near_size(stem.size)});
    }
    return out;
  }

  // Both bounds are inclusive, and low must not exceed high. All randomness comes through here
  // from one engine, so adding, removing or reordering a call changes everything drawn after it
  // for that seed. The standard leaves the distribution's algorithm open, so a seed stands for the
  // same list only within one standard library.
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }

 private:
  char random_char() { return alphabet_[static_cast<std::size_t>(pick(0, static_cast<int>(alphabet_.size()) - 1))]; }
  // Derived from the alphabet instead of a flag, so a generator given an alphabet without
  // lower-case letters keeps to one case by itself.
  bool one_case() const { return alphabet_.find_first_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos; }

  std::string random_text(int length) {
    std::string text;
    for (int i = 0; i < length; ++i) {
      text += random_char();
    }
    return text;
  }

  // Mixes zero, small, medium and large sizes with some within 1000 of INT32_MAX, where 32-bit
  // arithmetic on sizes would overflow.
  std::int32_t random_size() {
    switch (pick(0, 4)) {
      case 0:
        return 0;
      case 1:
        return pick(1, 500);
      case 2:
        return pick(1000, 2000000);
      case 3:
        return INT32_MAX - pick(0, 1000);
      default:
        return pick(100, 100000);
    }
  }

  // Gives the entries of one stem sizes that are equal, slightly smaller, halved or zero, so that
  // a size limit splits some groups and spares others. The result is never above base, so a base
  // of INT32_MAX cannot overflow.
  std::int32_t near_size(std::int32_t base) {
    switch (pick(0, 5)) {
      case 0:
        return base;
      case 1:
        // The product needs 64 bits: 2147483647 * 30 does not fit in 32. With a base of 1000 and a
        // pick of 30 the result is 1000 - 300 = 700.
        return static_cast<std::int32_t>(base - static_cast<std::int64_t>(base) * pick(0, 30) / 100);
      case 2:
        return static_cast<std::int32_t>(base / 2);
      case 3:
        return 0;
      default:
        return base - static_cast<std::int32_t>(static_cast<std::int64_t>(base) * pick(0, 10) / 100);
    }
  }

  // Applies one random change. The key must not be empty, because position(0) would ask pick for
  // the range 0 to -1. Stems have at least three characters and no case below returns an empty
  // key, so a second edit can follow the first.
  std::string edit(std::string key) {
    const auto position = [&](std::size_t size) {
      return static_cast<std::size_t>(pick(0, static_cast<int>(size) - 1));
    };
    switch (pick(0, 8)) {
      case 0:  // version number
        return key + std::to_string(pick(1, 12));
      case 1:
        key[position(key.size())] = random_char();
        return key;
      case 2: {  // letter case
        // Flipping a letter here would bring lower case into a list whose keys must all be in one
        // case.
        if (one_case()) {
          return key;
        }
        char& c = key[position(key.size())];
        if (c >= 'a' && c <= 'z') {
          c = static_cast<char>(c - 'a' + 'A');
        } else if (c >= 'A' && c <= 'Z') {
          c = static_cast<char>(c - 'A' + 'a');
        }
        return key;
      }
      case 3:
        // A one-character key is left alone, so that the next edit still has a position to choose.
        if (key.size() > 1) {
          key.erase(position(key.size()), 1);
        }
        return key;
      case 4:
        if (key.size() > 1) {
          // The last index is left out so that at + 1 stays inside the key. With two characters
          // the only choice is 0.
          const std::size_t at = position(key.size() - 1);
          std::swap(key[at], key[at + 1]);
        }
        return key;
      case 5:
        // size() + 1 positions are offered because inserting at the end is valid too.
        key.insert(position(key.size() + 1), 1, random_char());
        return key;
      case 6:  // a shared prefix with a different tail
        return key.substr(0, std::min<std::size_t>(key.size(), 4)) + random_text(pick(0, 4));
      case 7:
        return random_text(pick(4, 8));
      default:
        return key;
    }
  }

  std::mt19937 rng_;
  std::string alphabet_;
};

// Everything a search leaves behind that the report or the console shows.
struct Observed {
  ErrorCode error = ErrorCode::none;
  std::vector<std::string> keys;
  std::vector<std::string> fields;  // area, size, group count, line offset
  // Comes from the search result, while area_dupes holds the tallies the search leaves in the area
  // table. Both are compared, so a count that is right in total but credited to the wrong area
  // still shows.
  std::int32_t dupe_count = 0;
  std::vector<std::int32_t> area_dupes;
  std::int32_t candidates_left = 0;
  std::string out;
  std::string err;
};

Observed observe(const SearchResult& found, const test::RunRecords& records, const ConsoleCapture& capture) {
  // Taken after the search has returned, since the lists, the area tallies and the captured text
  // are all read in their final state.
  Observed seen;
  seen.error = found.error;
  seen.keys = keys_of(records.results);
  // Adds one string per entry in list order, so fields[i] belongs to the same entry as keys[i].
  // same_outcome relies on that pairing.
  for (const FileEntry* entry = records.results.head; entry != nullptr; entry = entry->next) {
    seen.fields.push_back(std::to_string(entry->area_index) + "/" + std::to_string(entry->size) + "/" +
                          std::to_string(entry->group_count) + "/" + std::to_string(entry->line_offset));
  }
  seen.dupe_count = found.dupe_count;
  // The bound is inclusive because area_count is the highest slot; slot 0 is counted too, as
  // entries may belong to it.
  for (int slot = 0; slot <= records.areas.area_count; ++slot) {
    seen.area_dupes.push_back(records.areas.slots[static_cast<std::size_t>(slot)].dupes);
  }
  seen.candidates_left = records.candidates.count;
  seen.out = capture.out();
  seen.err = capture.err();
  // The report walks this order instead of the links when it is given.
  if (!found.order.empty()) {
    EXPECT_TRUE(found.order == test::order_of(records.results)) << "the order given is not results head to tail";
  }
  return seen;
}

// Searches the candidates of `records`, whose load pass kept `file_count`
// entries, with the maximum of its settings and the pairs of `ignored`.
Observed search_records(SearchFunction search, test::RunRecords& records, std::int32_t file_count,
                        const ConsoleCapture& capture, const IgnoredPairs* ignored = nullptr) {
  const SearchContext context{records.pool, records.areas,           file_count, records.settings.max_size_difference,
                              capture,      platform::real_system(), true,       ignored};
  const SearchResult found = search(records.candidates, records.results, context);
  return observe(found, records, capture);
}

// Slot 0 keeps the name it had. The other names differ in length, "AREA #" to "AREA #####", so an
// entry credited to the wrong area shows in any output that prints area names.
void name_areas(AreaTable& areas) {
  areas.area_count = AREAS - 1;
  for (int slot = 1; slot < AREAS; ++slot) {
    areas.slots[static_cast<std::size_t>(slot)].name = "AREA " + std::string(static_cast<std::size_t>(slot), '#');
  }
}

// Entry i stands at line offset i + 1.
void add_entries(test::RunRecords& records, const std::vector<Generated>& list) {
  long long offset = 0;
  for (const Generated& entry : list) {
    add_entry(records.pool, records.candidates, entry.key, entry.area, entry.size, ++offset);
  }
}

// The name of a generated entry's line.
std::string entry_name(const Generated& entry) {
  return entry.key + ".ZIP";
}

// The pairs the load pass would tag for `list`, added by add_entries, with
// the names of `ignore`.
IgnoredPairs tag_entries(const std::vector<Generated>& list, const IgnoreList& ignore) {
  IgnoredPairs pairs(ignore);
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::int32_t name = ignore.find(entry_name(list[i]).c_str());
    if (name >= 0) {
      pairs.tag(static_cast<std::int64_t>(i) + 1, name);
    }
  }
  return pairs;
}

Observed search_entries(SearchFunction search, const std::vector<Generated>& list, std::int32_t max_difference,
                        const IgnoreList* ignore = nullptr) {
  test::RunRecords records;
  name_areas(records.areas);
  records.settings.max_size_difference = max_difference;
  add_entries(records, list);
  const IgnoredPairs pairs = ignore != nullptr ? tag_entries(list, *ignore) : IgnoredPairs{};
  ConsoleCapture capture;
  return search_records(search, records, records.candidates.count, capture, ignore != nullptr ? &pairs : nullptr);
}

// An ignore file of `lines` lines (0: one for every six entries) drawn from
// the names of `list`: lines of two names at most `reach` entries apart (so
// often a pair the search would accept), lines of many, lines with a name
// twice; each name in its own letter case, since the names are compared
// without it.
std::string random_ignore_text(ListGenerator& generator, const std::vector<Generated>& list, int reach = 12,
                               int lines = 0) {
  const int n = static_cast<int>(list.size());
  const auto name_at = [&](int i) {
    std::string name = entry_name(list[static_cast<std::size_t>(i)]);
    const int which_case = generator.pick(0, 3);
    for (char& c : name) {
      if (which_case == 0 && c >= 'a' && c <= 'z') {
        c = static_cast<char>(c - 'a' + 'A');
      } else if (which_case == 1 && c >= 'A' && c <= 'Z') {
        c = static_cast<char>(c - 'A' + 'a');
      }
    }
    return name;
  };
  std::string text = "# drawn from the list\n";
  for (int line = 0; line < (lines > 0 ? lines : 1 + n / 6); ++line) {
    const int first = generator.pick(0, n - 1);
    const auto near = [&] { return std::max(0, first - generator.pick(1, reach)); };
    switch (generator.pick(0, 5)) {
      case 0: {
        const int count = generator.pick(3, std::min(200, n + 3));
        const int from = std::max(0, first - 3 * count);
        for (int k = 0; k < count; ++k) {
          text += name_at(generator.pick(from, first)) + (k % 2 == 0 ? " " : "\t");
        }
        break;
      }
      case 1:
        text += name_at(first) + " " + name_at(near()) + "\t" + name_at(first);
        break;
      default:
        text += name_at(near()) + " " + name_at(first);
        break;
    }
    text += generator.pick(0, 3) == 0 ? "\r\n" : "\n";
  }
  return text;
}

// Reports the first difference only: whole outputs of thousands of lines
// would bury it.
::testing::AssertionResult same_outcome(const Observed& fast, const Observed& reference) {
  if (fast.error != reference.error) {
    return ::testing::AssertionFailure() << "error " << exit_status(fast.error) << " vs "
                                         << exit_status(reference.error);
  }
  // The common part is compared before the counts, so when an entry is missing from the middle the
  // message names the place where the lists part, not just two totals.
  const std::size_t shorter = std::min(fast.keys.size(), reference.keys.size());
  for (std::size_t i = 0; i < shorter; ++i) {
    if (fast.keys[i] != reference.keys[i] || fast.fields[i] != reference.fields[i]) {
      return ::testing::AssertionFailure() << "results entry " << i << ": " << fast.keys[i] << " " << fast.fields[i]
                                           << " vs " << reference.keys[i] << " " << reference.fields[i];
    }
  }
  if (fast.keys.size() != reference.keys.size()) {
    return ::testing::AssertionFailure() << "results count " << fast.keys.size() << " vs " << reference.keys.size();
  }
  if (fast.dupe_count != reference.dupe_count) {
    return ::testing::AssertionFailure() << "dupe_count " << fast.dupe_count << " vs " << reference.dupe_count;
  }
  if (fast.area_dupes != reference.area_dupes) {
    return ::testing::AssertionFailure() << "area dupes differ";
  }
  if (fast.candidates_left != reference.candidates_left) {
    return ::testing::AssertionFailure() << "candidates left " << fast.candidates_left << " vs "
                                         << reference.candidates_left;
  }
  if (fast.out != reference.out) {
    std::size_t at = 0;
    // Stops at the first differing byte or at the end of the shorter text. In the second case at
    // equals that text's length, for which substr returns an empty string and does not throw:
    // "abc" against "abcd" reports byte 3, '' vs 'd'.
    while (at < fast.out.size() && at < reference.out.size() && fast.out[at] == reference.out[at]) {
      ++at;
    }
    return ::testing::AssertionFailure() << "console output differs from byte " << at << ": '"
                                         << fast.out.substr(at, 40) << "' vs '" << reference.out.substr(at, 40) << "'";
  }
  if (fast.err != reference.err) {
    return ::testing::AssertionFailure() << "error output differs";
  }
  return ::testing::AssertionSuccess();
}

void compare_searches(const std::vector<Generated>& list, std::int32_t max_difference) {
  const Observed fast = search_entries(find_duplicates, list, max_difference);
  const Observed reference = search_entries(find_duplicates_pairwise, list, max_difference);
  EXPECT_TRUE(same_outcome(fast, reference));
}

// The tests that pick by seed % 3 rely on there being exactly three values here. A fourth would
// never be chosen by them, and with fewer the index would run past the end.
const std::int32_t MAXIMA[] = {0, 20, -1};

TEST(IndexedSearchMatchesPairwise, SmallLists) {
  for (unsigned seed = 1; seed <= 300; ++seed) {
    ListGenerator generator(seed);
    const auto list = generator.entries(generator.pick(2, 60));
    // One list is searched under all three maxima, which makes 900 comparisons over the 300 seeds.
    for (const std::int32_t maximum : MAXIMA) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " maximum " + std::to_string(maximum));
      compare_searches(list, maximum);
    }
  }
}

TEST(IndexedSearchMatchesPairwise, MediumLists) {
  for (unsigned seed = 1001; seed <= 1012; ++seed) {
    ListGenerator generator(seed);
    const auto list = generator.entries(generator.pick(200, 1500));
    // Medium lists cost more to compare pairwise, so each gets one maximum. Seed 1001 leaves
    // remainder 2 and takes -1, 1002 takes 0 and 1003 takes 20; the twelve seeds use each value
    // four times.
    const std::int32_t maximum = MAXIMA[seed % 3];
    SCOPED_TRACE("seed " + std::to_string(seed) + " maximum " + std::to_string(maximum));
    compare_searches(list, maximum);
  }
}

TEST(IndexedSearchMatchesPairwise, OneCaseLists) {
  for (unsigned seed = 501; seed <= 700; ++seed) {
    ListGenerator generator(seed, ONE_CASE_ALPHABET);
    // Seeds divisible by ten may draw up to 1500 entries, the others up to 80. As 10 is no
    // multiple of 3, these larger lists still go through all the maxima: 510 takes 0, 520 takes
    // 20, 530 takes -1.
    const auto list = generator.entries(generator.pick(2, seed % 10 == 0 ? 1500 : 80));
    const std::int32_t maximum = MAXIMA[seed % 3];
    SCOPED_TRACE("seed " + std::to_string(seed) + " maximum " + std::to_string(maximum));
    compare_searches(list, maximum);
  }
}

// Keys too short for the index send the search back to comparing every
// pair, wherever they lie.
TEST(IndexedSearchMatchesPairwise, ListsWithKeysTooShortForTheIndex) {
  for (unsigned seed = 4001; seed <= 4040; ++seed) {
    ListGenerator generator(seed);
    auto list = generator.entries(generator.pick(2, 300));
    const auto at = static_cast<std::size_t>(generator.pick(0, static_cast<int>(list.size()) - 1));
    // Generated keys have at least four characters, so this only ever shortens. Exactly one entry
    // is cut, to between zero and three characters, so the empty key is covered as well.
    list[at].key.resize(static_cast<std::size_t>(generator.pick(0, 3)));
    const std::int32_t maximum = MAXIMA[seed % 3];
    SCOPED_TRACE("seed " + std::to_string(seed) + " short key at " + std::to_string(at));
    const Observed fast = search_entries(find_duplicates, list, maximum);
    const Observed reference = search_entries(find_duplicates_pairwise, list, maximum);
    EXPECT_TRUE(same_outcome(fast, reference));
  }
}

// Above 4096 entries the indexed search spreads the work over threads.
TEST(IndexedSearchMatchesPairwise, ListsLargeEnoughForThreads) {
  for (unsigned seed = 2001; seed <= 2002; ++seed) {
    ListGenerator generator(seed);
    // The fixed 4100 keeps every list above the threshold whatever pick returns. Lowering it could
    // leave the threads untested while the test still passes.
    const auto list = generator.entries(4100 + generator.pick(0, 1500));
    const std::int32_t maximum = MAXIMA[seed % 3];
    SCOPED_TRACE("seed " + std::to_string(seed) + " maximum " + std::to_string(maximum));
    compare_searches(list, maximum);
  }
}

// Pairs named on one line of an ignore file are never similar, in both
// searches alike: the later entry waits for a later pattern.
TEST(IndexedSearchMatchesPairwise, ListsWithIgnoredPairs) {
  int changed = 0;
  for (unsigned seed = 5001; seed <= 5240; ++seed) {
    ListGenerator generator(seed, seed % 2 == 0 ? ALPHABET : ONE_CASE_ALPHABET);
    const auto list = generator.entries(generator.pick(2, seed % 20 == 0 ? 1500 : 80));
    IgnoreList ignore;
    ignore.add_text(random_ignore_text(generator, list));
    const std::int32_t maximum = MAXIMA[seed % 3];
    SCOPED_TRACE("seed " + std::to_string(seed) + " maximum " + std::to_string(maximum));
    const Observed fast = search_entries(find_duplicates, list, maximum, &ignore);
    const Observed reference = search_entries(find_duplicates_pairwise, list, maximum, &ignore);
    EXPECT_TRUE(same_outcome(fast, reference));
    changed += reference.keys != search_entries(find_duplicates_pairwise, list, maximum).keys ? 1 : 0;
  }
  EXPECT_GT(changed, 60) << "the ignored pairs change the groups";
}

TEST(IndexedSearchMatchesPairwise, ListsLargeEnoughForThreadsWithIgnoredPairs) {
  for (unsigned seed = 2101; seed <= 2103; ++seed) {
    ListGenerator generator(seed);
    const auto list = generator.entries(4100 + generator.pick(0, 1500));
    IgnoreList ignore;
    ignore.add_text(random_ignore_text(generator, list));
    const std::int32_t maximum = MAXIMA[seed % 2];  // some groups are left
    SCOPED_TRACE("seed " + std::to_string(seed) + " maximum " + std::to_string(maximum));
    const Observed fast = search_entries(find_duplicates, list, maximum, &ignore);
    const Observed reference = search_entries(find_duplicates_pairwise, list, maximum, &ignore);
    EXPECT_TRUE(same_outcome(fast, reference));
    EXPECT_NE(reference.keys, search_entries(find_duplicates_pairwise, list, maximum).keys);
  }
}

// Closely numbered names: every entry has dozens of near neighbours, and
// one first letter may hold most of the list, which the indexed search then
// shares between threads a block of entries at a time.
struct DenseCase {
  const char* name;
  int count;
  const char* letters;  // first letters, drawn in turn
  int digits;           // after the letter
  long long modulus;    // the numbers: i * step mod modulus, or scattered
  // Must share no factor with modulus. The steps used are odd and not divisible by 5, and the
  // moduli are powers of ten, so the numbers do not repeat within a list, as each count is below
  // its modulus.
  long long step;
  std::int32_t maximum;
  // Checked against the reference count only for cases whose maximum is 0.
  bool almost_all_join;
};

const DenseCase DENSE_CASES[] = {
    // 9 % of 100,000 numbers of 7 digits: about 75 near neighbours each.
    {"one letter, long keys", 9000, "A", 7, 100000, 7919, -1, true},
    // 60 % of 10,000 numbers of 4 digits: one edit from a dozen others.
    {"one letter, short keys", 6000, "A", 4, 10000, 79, 20, true},
    {"one letter in both cases and another", 9000, "AAAAaB", 7, 100000, 7919, 0, true},
    {"letters of even shares", 6000, "ABC", 5, 100000, 313, 20, true},
    // Two parts each larger than a thread's share of what is left, shared
    // by the threads one after the other, and a small one left alone.
    {"two large letters shared in turn, a small one alone", 12100, "AAAAAABBBBC", 7, 100000, 7919, -1, true},
    // Scattered over 26^7 strings of letters: hardly any two are near.
    {"almost none joins", 6000, "AAAB", 7, 0, 0, 0, false},
    // Every key nine times over, and in both cases of its first letter:
    // repeats take their twin's group, in a part that threads share too.
    {"one letter, each key nine times", 9000, "A", 4, 1000, 7, 20, true},
    {"both cases of one letter, each key many times", 9000, "AaA", 6, 500, 11, 0, true},
};

// Depends on nothing but the case and i, so a dense list is the same in every run. For the first
// case i = 0, 1 and 13 give "A0000000", "A0007919" and "A0002947", the last from 13 * 7919 =
// 102947 mod 100000.
std::string dense_key(const DenseCase& c, int i) {
  const std::string letters = c.letters;
  std::string key(1, letters[static_cast<std::size_t>(i) % letters.size()]);
  if (c.modulus > 0) {
    char number[16];
    // Zero padding to c.digits gives all keys of a case the same length. The buffer has room for
    // 15 digits; a wider case would be cut off silently by snprintf.
    std::snprintf(number, sizeof number, "%0*lld", c.digits, static_cast<long long>(i) * c.step % c.modulus);
    return key + number;
  }
  // i + 1 keeps the first entry from multiplying to zero, which would spell "AAAAAAA". The
  // unsigned product may wrap, which is well defined. The shift then folds high bits into the low
  // ones, which decide the first letters taken by % 26.
  std::uint64_t scattered = static_cast<std::uint64_t>(i + 1) * 0x9E3779B97F4A7C15ULL;
  scattered ^= scattered >> 31;
  for (int d = 0; d < c.digits; ++d) {
    key += static_cast<char>('A' + scattered % 26);
    scattered /= 26;
  }
  return key;
}

// Sizes run through all of 0 to 22 before repeating, since 7 and 23 share no factor; neighbours in
// the list therefore differ in size as well as in area.
std::vector<Generated> dense_list(const DenseCase& c) {
  std::vector<Generated> list;
  for (int i = 0; i < c.count; ++i) {
    // Small sizes, so that the size filter has differences to weigh.
    list.push_back({dense_key(c, i), i % AREAS, (i * 7) % 23});
  }
  return list;
}

TEST(IndexedSearchMatchesPairwise, DenseLists) {
  for (const DenseCase& c : DENSE_CASES) {
    SCOPED_TRACE(c.name);
    const auto list = dense_list(c);
    const Observed fast = search_entries(find_duplicates, list, c.maximum);
    const Observed reference = search_entries(find_duplicates_pairwise, list, c.maximum);
    EXPECT_TRUE(same_outcome(fast, reference));
    // The lists are what they claim to be, where no size filter thins them.
    const auto members = static_cast<int>(reference.dupe_count);
    if (c.maximum == 0) {
      // Guards against a list that no longer tests what its name says. The case of 9000 must have
      // more than 7200 members in groups, the scattered case of 6000 fewer than 600.
      EXPECT_TRUE(c.almost_all_join ? members > c.count * 8 / 10 : members < c.count / 10) << members;
    }
  }
}

TEST(IndexedSearchMatchesPairwise, DenseListsWithIgnoredPairs) {
  unsigned seed = 7001;
  for (const DenseCase& c : DENSE_CASES) {
    SCOPED_TRACE(c.name);
    const auto list = dense_list(c);
    ListGenerator generator(seed++);
    IgnoreList ignore;
    // Their names repeat: a line of many keeps most of the list apart.
    ignore.add_text(random_ignore_text(generator, list, 3000, c.count / 100));
    const Observed fast = search_entries(find_duplicates, list, c.maximum, &ignore);
    const Observed reference = search_entries(find_duplicates_pairwise, list, c.maximum, &ignore);
    EXPECT_TRUE(same_outcome(fast, reference));
    if (c.almost_all_join && c.maximum == 0) {
      EXPECT_NE(reference.keys, search_entries(find_duplicates_pairwise, list, c.maximum).keys);
    }
  }
}

// Each entry's leader by the pairwise search of `list` with the pairs of
// `ignore`: the index of the entry whose group it joins, or -1.
std::vector<std::int32_t> pairwise_leaders(const std::vector<Generated>& list, const IgnoreList& ignore) {
  test::RunRecords records;
  add_entries(records, list);
  const IgnoredPairs pairs = tag_entries(list, ignore);
  ConsoleCapture capture;
  const SearchContext context{
      records.pool, records.areas, records.candidates.count, 0, capture, platform::real_system(), true, &pairs};
  EXPECT_TRUE(find_duplicates_pairwise(records.candidates, records.results, context).ok());
  std::vector<std::int32_t> leader_of(list.size(), -1);
  std::vector<std::int32_t> members;
  for (const FileEntry* entry = records.results.head; entry != nullptr; entry = entry->next) {
    const auto index = static_cast<std::int32_t>(entry->line_offset - 1);
    if (entry->group_count == 0) {
      members.push_back(index);
    } else {
      for (const std::int32_t member : members) {
        leader_of[static_cast<std::size_t>(member)] = index;
      }
      members.clear();
    }
  }
  return leader_of;
}

// The part that threads share, a block at a time: an entry whose pair with
// the pattern that accepts it before its block is ignored looks on, among
// the later patterns before the block, then among the block's own.
TEST(IndexedSearchMatchesPairwise, SharedPartWithIgnoredPairs) {
  const DenseCase dense{"one letter, long keys", 9000, "A", 7, 100000, 7919, 0, true};
  const auto list = dense_list(dense);
  constexpr std::size_t BLOCK = 1000;
  // A third of the entries whose leader comes before their block are kept
  // from it, and so are some from the next pattern that accepts them.
  IgnoreList none;
  const std::vector<std::int32_t> unignored = pairwise_leaders(list, none);
  std::string text;
  int before_block = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::int32_t leader = unignored[i];
    if (leader >= 0 && static_cast<std::size_t>(leader) / BLOCK != i / BLOCK && i % 3 == 0) {
      text += entry_name(list[static_cast<std::size_t>(leader)]) + " " + entry_name(list[i]) + "\n";
      ++before_block;
    }
  }
  ASSERT_GT(before_block, 500);
  IgnoreList first_pass;
  first_pass.add_text(text);
  const std::vector<std::int32_t> once_ignored = pairwise_leaders(list, first_pass);
  for (std::size_t i = 0; i < list.size(); i += 6) {
    if (once_ignored[i] >= 0 && once_ignored[i] != unignored[i]) {
      text += entry_name(list[static_cast<std::size_t>(once_ignored[i])]) + " " + entry_name(list[i]) + "\n";
    }
  }
  ListGenerator generator(7101);
  IgnoreList ignore;
  ignore.add_text(text + random_ignore_text(generator, list, 3000));
  const std::vector<std::int32_t> expected = pairwise_leaders(list, ignore);

  test::RunRecords records;
  add_entries(records, list);
  const IgnoredPairs pairs = tag_entries(list, ignore);
  IndexInput input(platform::real_system());
  input.ignored = &pairs;
  ASSERT_TRUE(collect_index_input(records.candidates, input));
  const Ignoring ignoring(input);
  std::vector<std::int32_t> indices(list.size());
  std::iota(indices.begin(), indices.end(), 0);
  const Part part{indices.data(), indices.size()};
  for (const int shares : {1, 3}) {
    SCOPED_TRACE(std::to_string(shares) + " shares");
    std::vector<std::int32_t> leader_of(list.size(), -2);
    SharedPartAssigner assigner(platform::real_system(), input.entries, {&part, 1}, leader_of, nullptr, shares, BLOCK,
                                &ignoring);
    std::vector<Lookup> lookups(static_cast<std::size_t>(shares));
    {
      std::vector<std::jthread> others;
      for (int which = 1; which < shares; ++which) {
        others.emplace_back(
            [&assigner, &lookups, which] { assigner.run(which, lookups[static_cast<std::size_t>(which)]); });
      }
      EXPECT_TRUE(assigner.run(0, lookups[0]));
    }
    EXPECT_EQ(leader_of, expected);
  }
}

// The same through the load pass: list text with area lines, continuation
// and decorative lines, sizes at a column, read by each flavour.
std::string list_text(ListGenerator& generator, const std::vector<Generated>& list) {
  std::ostringstream text;
  text << "Files of the week\n* decoration *\n\n";
  int areas = 0;
  for (const Generated& entry : list) {
    // At most five area lines are written, and once the fifth is out no further number is drawn
    // for this. The area stored in each generated entry is ignored here: the area line above an
    // entry decides.
    if (areas < 5 && generator.pick(0, 30) == 0) {
      ++areas;
      text << "Area : " << std::string(static_cast<std::size_t>(areas), static_cast<char>('A' + areas)) << " files\n";
    }
    std::string name = entry.key;
    if (generator.pick(0, 3) == 0) {
      // The position starts at 1, so the underscore never comes first; it may land right after the
      // key, just before the extension.
      name.insert(static_cast<std::size_t>(generator.pick(1, static_cast<int>(name.size()))), "_");
    }
    name += generator.pick(0, 1) == 0 ? ".ZIP" : ".arj";
    char line[80];
    // The widest name is 8 characters, an underscore and a 4-character extension, exactly 13. With
    // the space after it the size field starts at offset 14, the size_column that load_list sets.
    // Its 10 places hold 2147483647 in full, so the column does not shift.
    std::snprintf(line, sizeof line, "%-13s %10ld 01-02-95 Some program", name.c_str(), static_cast<long>(entry.size));
    text << line << (generator.pick(0, 4) == 0 ? "\r\n" : "\n");
    if (generator.pick(0, 5) == 0) {
      text << "              continued description\n";
    }
    if (generator.pick(0, 20) == 0) {
      text << "| -----------\n";
    }
  }
  return text.str();
}

// Reads the list at `path` into `records` as `flavour` reads it.
LoadResult load_list(test::RunRecords& records, const std::string& path, const Flavour& flavour,
                     std::int32_t max_difference, const ConsoleCapture& capture) {
  // The settings have to be complete before the load, which reads them. search_records takes
  // max_size_difference from the same records afterwards.
  records.settings.list_file = path;
  records.settings.size_column = 14;
  records.settings.max_size_difference = max_difference;
  return load_file_list(records.candidates, records.pool, records.areas, records.settings, flavour.text_mode, capture,
                        platform::real_system());
}

// Loads and searches as a run does.
Observed search_loaded(SearchFunction search, const std::string& path, const Flavour& flavour,
                       std::int32_t max_difference) {
  test::RunRecords records;
  // One capture serves both the load and the search, so the compared output includes whatever the
  // load pass printed ahead of the search.
  ConsoleCapture capture;
  const LoadResult loaded = load_list(records, path, flavour, max_difference, capture);
  EXPECT_TRUE(loaded.ok());
  return search_records(search, records, loaded.file_count, capture);
}

TEST(IndexedSearchMatchesPairwise, LoadedLists) {
  test::TempDir dir;
  for (unsigned seed = 3001; seed <= 3006; ++seed) {
    ListGenerator generator(seed);
    const auto list = generator.entries(generator.pick(50, 700));
    const std::string path = dir.write("list" + std::to_string(seed) + ".txt", list_text(generator, list));
    for (const Flavour* flavour : {&DOS_FLAVOUR, &OS2_FLAVOUR}) {
      // The flavours take different maxima for the same seed: with 3001 DOS gets index 2, so -1,
      // and OS/2 index 1, so 20. Over the six seeds each flavour meets each maximum twice.
      const std::int32_t maximum = MAXIMA[(seed + (flavour == &DOS_FLAVOUR ? 1 : 0)) % 3];
      SCOPED_TRACE("seed " + std::to_string(seed) + " maximum " + std::to_string(maximum) + " flavour " +
                   flavour->banner_name);
      const Observed fast = search_loaded(find_duplicates, path, *flavour, maximum);
      const Observed reference = search_loaded(find_duplicates_pairwise, path, *flavour, maximum);
      // Two empty results would match without proving anything, so the reference must have found
      // groups. This is not demanded under the maximum of -1.
      if (maximum >= 0) {
        EXPECT_GT(reference.keys.size(), 0u) << "the list holds groups";
      }
      EXPECT_TRUE(same_outcome(fast, reference));
    }
  }
}

}  // namespace
