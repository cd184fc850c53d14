#include "search/indexed_search.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

#include "base/large_memory.h"
#include "base/threads.h"
#include "platform/platform.h"
#include "search/fuzzy_match.h"

// Why this finds every pair the pairwise search finds: a pattern P accepts a
// key E when the edit distance is at most k (1 for keys of 4 to 6
// characters, 2 for 7 or 8). Then some string arises from P by deleting at
// most k characters and from E by deleting at most k characters: the common
// part of an optimal alignment. So a pattern is filed under variants with
// deletions, and each entry looks up its own variants; every pattern found
// is confirmed with fuzzy_match.
//
// The entries are taken in file order. An entry joins the earliest earlier
// pattern that accepts it, and is a pattern itself when none does: exactly
// the pairwise rule, since a pattern step takes every entry still waiting.
// Keys can only be similar when their first letters agree apart from case,
// so each first letter is an independent part, and parts run in parallel.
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

namespace {

using Packed = std::uint64_t;  // up to 8 key bytes, none of them 0

constexpr int MAX_VARIANTS = 1 + 7 + 21;  // of a rest of up to 7 characters
constexpr int POLL_INTERVAL = 1024;

unsigned char fold(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 'a' && byte <= 'z' ? static_cast<unsigned char>(byte - 'a' + 'A') : byte;
}

Packed pack(const char* key, int length) {
  Packed value = 0;
  for (int i = 0; i < length; ++i) {
    value |= static_cast<Packed>(static_cast<unsigned char>(key[i])) << (8 * i);
  }
  return value;
}

Packed delete_at(Packed value, int position) {
  const Packed low = value & ((Packed{1} << (8 * position)) - 1);
  const Packed high = position >= 7 ? 0 : value >> (8 * (position + 1));
  return low | (high << (8 * position));
}

// The variants of `value` (of `length` characters) with at most `deletions`
// characters deleted: the value itself, then those with one character
// deleted, then those with two. A run of equal characters gives the same
// variant more than once; that costs a repeated posting, never a wrong
// answer, and is cheaper than sorting them out.
void make_variants(Packed value, int length, int deletions, std::array<Packed, MAX_VARIANTS>& out) {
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

// Where the variants with `deletions` characters deleted begin in that order.
int level_start(int length, int deletions) {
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

// The variants of a rest of `length` (4 to 7) characters that the long
// table holds: those with 4 or 5 characters.
struct Levels {
  int from;
  int to;
};
Levels long_levels(int length) {
  return {std::max(0, length - 5), std::min(2, length - 4)};
}

std::uint64_t mix(Packed value) {
  std::uint64_t h = value * 0x9E3779B97F4A7C15ULL;
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ULL;
  return h ^ (h >> 32);
}

// Open addressing from a variant to the patterns filed under it. A slot
// keeps a 32-bit fingerprint of the variant, not the variant: two variants
// that share one share their patterns, which only adds candidates, and every
// candidate is confirmed anyway. A pattern filed under a fingerprint that is
// already there takes a slot of its own further along the same run, so a
// lookup walks its run and takes every slot with its fingerprint. Slots are
// eight bytes; the home slot comes from the fingerprint by multiplication,
// so the table needs no power-of-two size.
//
// A filter of two bits per variant in one 64-bit word, about 16 bits per
// variant, answers most lookups, which find nothing, from the core's own
// cache.
//
// The table never grows: it has room for every variant of every key of the
// part, twice over. Only some keys become patterns, so it is a quarter full
// or so, and the runs a lookup or an insert walks mostly end in their first
// cache line; that measured faster than a table half the size. Parts so
// large that this would cost hundreds of megabytes get one and a half times
// the room: still never more than two thirds full.
class VariantIndex {
 public:
  // Empties the index, for at most `most` variants, of which about half are
  // expected: the filter is sized for those.
  void reset(std::size_t most) {
    constexpr std::size_t ROOMY_UP_TO = std::size_t{1} << 23;  // variants: 128 MB of slots
    const std::size_t size = most < 1024 ? 1024 : most;
    slots_.assign(size <= ROOMY_UP_TO ? size * 2 : size + size / 2, Slot{0, -1});
    std::size_t words = 64;
    while (words * 8 < size) {
      words *= 2;
    }
    filter_.assign(words, 0);
    filter_mask_ = words - 1;
  }

  static std::uint32_t fingerprint(std::uint64_t hash) {
    const auto print = static_cast<std::uint32_t>(hash >> 32);
    return print == 0 ? 1 : print;  // 0 marks a free slot
  }

  /// Brings the filter word a lookup of `print` reads into the cache.
  void prefetch_filter(std::uint32_t print) const { __builtin_prefetch(&filter_[word_of(print)]); }
  /// Brings the home slot of `print` into the cache.
  void prefetch_slot(std::uint32_t print) const { __builtin_prefetch(&slots_[home(print)]); }

  bool may_hold(std::uint32_t print) const {
    const std::uint64_t mask = bits_of(print);
    return (filter_[word_of(print)] & mask) == mask;
  }

  /// REQUIRES: fewer variants added since reset than `most`.
  void add(std::uint32_t print, std::int32_t pattern) { place(print, pattern); }

  /// Calls visit_pattern for every pattern filed under `print`, also when
  /// may_hold(print) was not asked first.
  template <typename Visit>
  void visit(std::uint32_t print, Visit&& visit_pattern) const {
    const std::size_t size = slots_.size();
    for (std::size_t slot = home(print); slots_[slot].fingerprint != 0; slot = slot + 1 == size ? 0 : slot + 1) {
      if (slots_[slot].fingerprint == print) {
        visit_pattern(slots_[slot].pattern);
      }
    }
  }

 private:
  struct Slot {
    std::uint32_t fingerprint;
    std::int32_t pattern;
  };

  std::size_t home(std::uint32_t print) const {
    return static_cast<std::size_t>((static_cast<std::uint64_t>(print) * slots_.size()) >> 32);
  }
  static std::uint32_t remix(std::uint32_t print) { return print * 0x9E3779B1U; }
  std::size_t word_of(std::uint32_t print) const { return remix(print) & filter_mask_; }
  static std::uint64_t bits_of(std::uint32_t print) {
    const std::uint32_t r = remix(print);
    return std::uint64_t{1} << (r >> 26) | std::uint64_t{1} << (r >> 20 & 63);
  }

  void place(std::uint32_t print, std::int32_t pattern) {
    const std::size_t size = slots_.size();
    std::size_t slot = home(print);
    while (slots_[slot].fingerprint != 0) {
      slot = slot + 1 == size ? 0 : slot + 1;
    }
    slots_[slot] = {print, pattern};
    filter_[word_of(print)] |= bits_of(print);
  }

  LargeArray<Slot> slots_;
  LargeArray<std::uint64_t> filter_;
  std::size_t filter_mask_ = 0;
};

// A key copied next to its neighbours in a part, for cache-friendly checks.
struct PartKey {
  char key[KEY_MAX_LENGTH + 1];
  std::int8_t length;
  std::int32_t seen_by;  // the entry that last looked at this pattern
};

// The entries of one first letter: a stretch of the entries sorted by first
// letter, in file order within it.
struct Part {
  const std::int32_t* indices;  // into the entries
  std::size_t count;
};

// One thread's tools, reused from part to part.
class Worker {
 public:
  Worker() { matcher_.insert_cost = matcher_.delete_cost = matcher_.substitute_cost = 1; }

  bool assign(const EntryOrder& entries, const Part& part, std::span<std::int32_t> leader_of,
              GroupingProgress* progress) {
    // The part's keys copied next to each other, into room kept from part
    // to part: the largest part comes first, so it is allocated once.
    keys_.resize(part.count);
    std::size_t short_bound = 0;
    std::size_t long_bound = 0;
    // The part's entries lie scattered among the others: they, and before
    // that the places where their addresses are kept, are fetched ahead.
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
      key.seen_by = -1;
      const int rest = key.length - 1;
      if (key.length <= 6) {
        short_bound += static_cast<std::size_t>(level_start(rest, 2));
      } else {
        const Levels levels = long_levels(rest);
        long_bound += static_cast<std::size_t>(level_start(rest, levels.to + 1) - level_start(rest, levels.from));
      }
    }
    // Every key's variants: no table can need more.
    short_patterns_.reset(short_bound);
    long_patterns_.reset(long_bound);

    const std::int32_t* const indices = part.indices;
    for (std::size_t position = 0; position < part.count; ++position) {
      if (position % POLL_INTERVAL == 0) {
        if (platform::break_requested.load(std::memory_order_relaxed) != 0) {
          return false;
        }
        if (progress != nullptr && position > 0) {
          progress->done.fetch_add(POLL_INTERVAL, std::memory_order_relaxed);
          progress->current.store(indices[position], std::memory_order_relaxed);
        }
      }
      const std::int32_t leader = find_leader(static_cast<std::int32_t>(position));
      leader_of[static_cast<std::size_t>(indices[position])] = leader < 0 ? -1 : indices[leader];
      if (leader < 0) {
        file_pattern(static_cast<std::int32_t>(position));
      }
    }
    if (progress != nullptr && part.count > 0) {
      progress->done.fetch_add((part.count - 1) % POLL_INTERVAL + 1, std::memory_order_relaxed);
    }
    return true;
  }

 private:
  // The earliest pattern before `me` that accepts it, or -1.
  std::int32_t find_leader(std::int32_t me) {
    make_lookups(keys_[static_cast<std::size_t>(me)]);
    const int short_passed = pass_filters();
    return earliest_accepting(me, short_passed);
  }

  // The entry's variants and their fingerprints, and which of them each
  // table is asked for. A pattern of 4 to 6 characters accepts keys of 3 to
  // 7; one of 7 or 8 accepts keys of 5 to 10. Both lookups take their
  // variants from one list: the short one its first, the long one a later
  // stretch.
  void make_lookups(const PartKey& entry) {
    const int length = entry.length;
    const int rest = length - 1;  // what follows the first character
    const Packed key = pack(entry.key + 1, rest);
    const bool looks_short = length <= 7;
    const bool looks_long = length >= 5;
    const Levels levels = looks_long ? long_levels(rest) : Levels{0, -1};
    make_variants(key, rest, std::max(looks_short ? 1 : 0, levels.to), variants_);
    short_end_ = looks_short ? level_start(rest, 2) : 0;
    long_begin_ = level_start(rest, levels.from);
    long_end_ = level_start(rest, levels.to + 1);
    const int first = looks_short ? 0 : long_begin_;
    const int end = std::max(short_end_, long_end_);
    for (int i = first; i < end; ++i) {
      prints_[static_cast<std::size_t>(i)] = VariantIndex::fingerprint(mix(variants_[static_cast<std::size_t>(i)]));
    }
  }

  // Puts the fingerprints that the filters let through into passed_, the
  // short table's first, up to passed_end_; returns where the long table's
  // begin. Each stage issues all its reads before the next one waits for
  // them, so that the cache misses overlap: filter words first, then the
  // slots of the few variants the filters let through.
  int pass_filters() {
    for (int i = long_begin_; i < long_end_; ++i) {
      long_patterns_.prefetch_filter(prints_[static_cast<std::size_t>(i)]);
    }
    for (int i = 0; i < short_end_; ++i) {
      short_patterns_.prefetch_filter(prints_[static_cast<std::size_t>(i)]);
    }
    int passed = 0;
    for (int i = 0; i < short_end_; ++i) {
      const std::uint32_t print = prints_[static_cast<std::size_t>(i)];
      if (short_patterns_.may_hold(print)) {
        short_patterns_.prefetch_slot(print);
        passed_[static_cast<std::size_t>(passed++)] = print;
      }
    }
    const int short_passed = passed;
    for (int i = long_begin_; i < long_end_; ++i) {
      const std::uint32_t print = prints_[static_cast<std::size_t>(i)];
      if (long_patterns_.may_hold(print)) {
        long_patterns_.prefetch_slot(print);
        passed_[static_cast<std::size_t>(passed++)] = print;
      }
    }
    passed_end_ = passed;
    return short_passed;
  }

  // The earliest of the patterns filed under the passed fingerprints that
  // accepts entry `me`, or -1. Each pattern is compared once, and none
  // later than the best found so far.
  std::int32_t earliest_accepting(std::int32_t me, int short_passed) {
    const PartKey& entry = keys_[static_cast<std::size_t>(me)];
    std::int32_t best = INT32_MAX;
    auto consider = [&](std::int32_t pattern) {
      if (pattern >= best) {
        return;
      }
      PartKey& candidate = keys_[static_cast<std::size_t>(pattern)];
      if (candidate.seen_by == me) {
        return;
      }
      candidate.seen_by = me;
      matcher_.pattern = candidate.key;
      matcher_.pattern_length = candidate.length;
      matcher_.max_distance = distance_limit(candidate.length);
      if (fuzzy_match(matcher_, entry.key, entry.length)) {
        best = pattern;
      }
    };
    // The candidates' keys lie anywhere in the part: all of them are asked
    // for before the first is compared.
    std::size_t found = 0;
    auto collect = [&](std::int32_t pattern) {
      if (found == candidates_.size()) {
        for (const std::int32_t earlier : candidates_) {
          consider(earlier);
        }
        found = 0;
      }
      __builtin_prefetch(&keys_[static_cast<std::size_t>(pattern)]);
      candidates_[found++] = pattern;
    };
    for (int i = 0; i < passed_end_; ++i) {
      (i < short_passed ? short_patterns_ : long_patterns_).visit(passed_[static_cast<std::size_t>(i)], collect);
    }
    for (std::size_t k = 0; k < found; ++k) {
      consider(candidates_[k]);
    }
    return best == INT32_MAX ? -1 : best;
  }

  // Files a new pattern under the variants its own lookup in the same table
  // used, so their fingerprints are at hand.
  void file_pattern(std::int32_t me) {
    const bool is_short = keys_[static_cast<std::size_t>(me)].length <= 6;
    VariantIndex& index = is_short ? short_patterns_ : long_patterns_;
    const int begin = is_short ? 0 : long_begin_;
    const int end = is_short ? short_end_ : long_end_;
    for (int i = begin; i < end; ++i) {
      index.prefetch_slot(prints_[static_cast<std::size_t>(i)]);
    }
    for (int i = begin; i < end; ++i) {
      index.add(prints_[static_cast<std::size_t>(i)], me);
    }
  }

  VariantIndex short_patterns_;  // keys of 4 to 6 characters: one edit allowed
  VariantIndex long_patterns_;   // keys of 7 or 8 characters: two edits allowed
  std::vector<PartKey> keys_;    // those of the part at work
  // The entry's variants and their fingerprints: the short lookup takes
  // [0, short_end_), the long one [long_begin_, long_end_).
  std::array<Packed, MAX_VARIANTS> variants_{};
  std::array<std::uint32_t, MAX_VARIANTS> prints_{};
  std::array<std::uint32_t, 2 * MAX_VARIANTS> passed_{};
  std::array<std::int32_t, 64> candidates_{};  // patterns found, not yet compared
  int short_end_ = 0;
  int long_begin_ = 0;
  int long_end_ = 0;
  int passed_end_ = 0;  // fingerprints in passed_
  FuzzyMatcher matcher_{};
};

bool fits_index(const FileEntry& entry) {
  const int length = entry.key_length;
  if (length < 4 || length > KEY_MAX_LENGTH) {
    return false;
  }
  for (int k = 0; k < length; ++k) {
    if (entry.key[k] == '\0') {
      return false;
    }
  }
  return true;
}

// Checks the keys of entries [begin, end) and takes their first letters.
bool take_letters(IndexInput& input, std::size_t begin, std::size_t end) {
  for (std::size_t i = begin; i < end; ++i) {
    const FileEntry& entry = *input.entries[i];
    if (!fits_index(entry)) {
      return false;
    }
    input.letters[i] = fold(entry.key[0]);
  }
  return true;
}

}  // namespace

bool collect_index_input(const EntryList& list, IndexInput& input) {
  const auto count = static_cast<std::size_t>(list.count);
  input.letters.resize(count);
  input.entries.resize(count);
  std::size_t i = 0;
  for (FileEntry* entry = list.head; entry != nullptr && i < count; entry = entry->next, ++i) {
    input.entries[i] = entry;
  }
  return i == count && take_letters(input, 0, count);
}

bool assign_groups(const IndexInput& input, std::span<std::int32_t> leader_of, unsigned threads,
                   GroupingProgress* progress) {
  const EntryOrder& entries = input.entries;
  const LargeVector<unsigned char>& letters = input.letters;
  // The entries sorted by first letter, file order kept within each letter:
  // each part is then one stretch of `by_letter`.
  const std::size_t n = entries.size();
  std::array<std::size_t, 257> starts{};
  for (std::size_t i = 0; i < n; ++i) {
    ++starts[letters[i] + 1U];
  }
  for (std::size_t letter = 1; letter < starts.size(); ++letter) {
    starts[letter] += starts[letter - 1];
  }
  LargeVector<std::int32_t> by_letter(n);
  std::array<std::size_t, 256> next{};
  std::copy_n(starts.begin(), next.size(), next.begin());
  for (std::size_t i = 0; i < n; ++i) {
    by_letter[next[letters[i]]++] = static_cast<std::int32_t>(i);
  }
  std::vector<Part> order;
  for (std::size_t letter = 0; letter + 1 < starts.size(); ++letter) {
    if (starts[letter + 1] > starts[letter]) {
      order.push_back(Part{by_letter.data() + starts[letter], starts[letter + 1] - starts[letter]});
    }
  }
  // Largest parts first, so that the threads finish close together.
  std::stable_sort(order.begin(), order.end(), [](const Part& a, const Part& b) { return a.count > b.count; });

  std::atomic<std::size_t> next_part{0};
  std::atomic<bool> aborted{false};
  auto work = [&] {
    try {
      Worker worker;
      for (std::size_t k = next_part++; k < order.size() && !aborted; k = next_part++) {
        if (!worker.assign(entries, order[k], leader_of, progress)) {
          aborted = true;
        }
      }
    } catch (...) {
      aborted = true;  // stops the others
      throw;
    }
  };

  std::vector<std::unique_ptr<Beside>> helpers;
  if (entries.size() >= ENTRIES_WORTH_A_THREAD) {
    for (unsigned t = 1; t < threads; ++t) {
      // Without a thread the work is only slower: the others take its parts.
      helpers.push_back(std::make_unique<Beside>(work, IfNoThread::skip));
    }
  }
  work();
  // Every helper is waited for before the first failure is raised.
  std::exception_ptr failure;
  for (const std::unique_ptr<Beside>& helper : helpers) {
    try {
      helper->join();
    } catch (...) {
      if (!failure) {
        failure = std::current_exception();
      }
    }
  }
  if (failure) {
    std::rethrow_exception(failure);
  }
  return !aborted;
}

}  // namespace trevik
