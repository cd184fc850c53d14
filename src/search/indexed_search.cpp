#include "search/indexed_search.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstring>
#include <exception>
#include <functional>
#include <system_error>
#include <thread>

#include "driver/break_handler.h"
#include "search/fuzzy_match.h"

// Why this finds every pair the pairwise search finds: a pattern P accepts a
// key E when the edit distance is at most k (1 for keys of 4 to 6
// characters, 2 for 7 or 8). Then some string arises from P by deleting at
// most k characters and from E by deleting at most k characters: the common
// part of an optimal alignment. So each pattern is filed under all its
// variants with up to k deletions, and each entry looks up its own variants
// with up to 2 deletions; every pattern found is confirmed with fuzzy_match.
//
// The entries are taken in file order. An entry joins the earliest earlier
// pattern that accepts it, and is a pattern itself when none does: exactly
// the pairwise rule, since a pattern step takes every entry still waiting.
// Keys can only be similar when their first letters agree apart from case,
// so each first letter is an independent part, and parts run in parallel.

namespace trevik {

namespace {

using Packed = std::uint64_t;  // up to 8 key bytes, none of them 0

constexpr int MAX_VARIANTS = 1 + 8 + 28;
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
// characters deleted and at least `min_length` left. A run of equal
// characters gives the same variant more than once; that costs a repeated
// posting, never a wrong answer, and is cheaper than sorting them out.
int make_variants(Packed value, int length, int deletions, int min_length,
                  std::array<Packed, MAX_VARIANTS>& out) {
  int count = 0;
  if (length >= min_length) {
    out[count++] = value;
  }
  if (deletions >= 1 && length - 1 >= min_length) {
    for (int i = 0; i < length; ++i) {
      const Packed once = delete_at(value, i);
      out[count++] = once;
      if (deletions >= 2 && length - 2 >= min_length) {
        for (int j = i; j < length - 1; ++j) {
          out[count++] = delete_at(once, j);
        }
      }
    }
  }
  return count;
}

std::uint64_t mix(Packed value) {
  std::uint64_t h = value * 0x9E3779B97F4A7C15ULL;
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ULL;
  return h ^ (h >> 32);
}

// Open addressing from a variant to the list of patterns filed under it.
// A slot keeps a 32-bit fingerprint of the variant, not the variant: two
// variants that share one share a list, which only adds candidates, and
// every candidate is confirmed anyway. The newest pattern of a list sits in
// the slot itself, so a list of one costs no further cache miss. A bitmap a
// few times smaller than the table answers most lookups, which find
// nothing, without touching the table.
class VariantIndex {
 public:
  // Empties the index, sized for about `expected` variants.
  void reset(std::size_t expected) {
    std::size_t size = 1024;
    while (size * 5 < expected * 8) {
      size *= 2;
    }
    resize(size);
    used_ = 0;
    overflow_.clear();
  }

  /// Brings the filter word a lookup of `hash` reads into the cache.
  void prefetch_filter(std::uint64_t hash) const {
    __builtin_prefetch(&filter_[bit_of(hash) / 64]);
    __builtin_prefetch(&slots_[home(fingerprint(hash))]);
  }
  /// Brings the home slot of `hash` into the cache, for an add.
  void prefetch_slot(std::uint64_t hash) const { __builtin_prefetch(&slots_[home(fingerprint(hash))], 1); }

  void add(std::uint64_t hash, std::int32_t pattern) {
    if ((used_ + 1) * 8 > (mask_ + 1) * 5) {
      grow();
    }
    const std::uint32_t print = fingerprint(hash);
    Slot& slot = slots_[find_slot(print)];
    // Every variant sets its own bit, also one that shares a fingerprint.
    const std::size_t bit = bit_of(hash);
    filter_[bit / 64] |= std::uint64_t{1} << (bit % 64);
    if (slot.fingerprint == 0) {
      slot.fingerprint = print;
      ++used_;
    } else {
      overflow_.push_back({slot.pattern, slot.more});
      slot.more = static_cast<std::int32_t>(overflow_.size() - 1);
    }
    slot.pattern = pattern;
  }

  template <typename Visit>
  void visit(std::uint64_t hash, Visit&& visit_pattern) const {
    const std::size_t bit = bit_of(hash);
    if ((filter_[bit / 64] >> (bit % 64) & 1) == 0) {
      return;
    }
    const Slot& slot = slots_[find_slot(fingerprint(hash))];
    if (slot.fingerprint == 0) {
      return;
    }
    visit_pattern(slot.pattern);
    for (std::int32_t more = slot.more; more >= 0; more = overflow_[static_cast<std::size_t>(more)].more) {
      visit_pattern(overflow_[static_cast<std::size_t>(more)].pattern);
    }
  }

 private:
  struct Slot {
    std::uint32_t fingerprint = 0;  // 0 marks a free slot
    std::int32_t pattern = -1;      // the newest pattern filed here
    std::int32_t more = -1;         // the older ones, in overflow_
  };
  struct Posting {
    std::int32_t pattern;
    std::int32_t more;
  };

  // The low bits of the fingerprint are the home slot, so that a growing
  // table can place a slot again without its variant.
  static std::uint32_t fingerprint(std::uint64_t hash) {
    return static_cast<std::uint32_t>(hash) | 0x80000000U;
  }
  std::size_t home(std::uint32_t print) const { return print & mask_; }
  // Sixteen filter bits per slot, from hash bits above those of the home
  // slot: most lookups of a variant that is not there end here.
  static constexpr std::size_t FILTER_BITS_PER_SLOT = 16;
  std::size_t bit_of(std::uint64_t hash) const {
    return (hash >> 24) & ((mask_ + 1) * FILTER_BITS_PER_SLOT - 1);
  }

  std::size_t find_slot(std::uint32_t print) const {
    std::size_t slot = home(print);
    while (slots_[slot].fingerprint != 0 && slots_[slot].fingerprint != print) {
      slot = (slot + 1) & mask_;
    }
    return slot;
  }

  void resize(std::size_t size) {
    if (slots_.size() < size) {
      slots_.resize(size);
      filter_.resize(size * FILTER_BITS_PER_SLOT / 64);
    }
    mask_ = size - 1;
    std::fill(slots_.begin(), slots_.begin() + static_cast<std::ptrdiff_t>(size), Slot{});
    std::fill(filter_.begin(), filter_.begin() + static_cast<std::ptrdiff_t>(size * FILTER_BITS_PER_SLOT / 64), 0);
  }

  // Doubles the table and the filter.
  void grow() {
    const std::vector<Slot> old(slots_.begin(), slots_.begin() + static_cast<std::ptrdiff_t>(mask_ + 1));
    const std::size_t old_bits = (mask_ + 1) * FILTER_BITS_PER_SLOT;
    const std::vector<std::uint64_t> old_filter(filter_.begin(),
                                                filter_.begin() + static_cast<std::ptrdiff_t>(old_bits / 64));
    resize((mask_ + 1) * 2);
    for (const Slot& slot : old) {
      if (slot.fingerprint != 0) {
        slots_[find_slot(slot.fingerprint)] = slot;
      }
    }
    // A filter bit of the smaller table stands for two of the larger one.
    for (std::size_t bit = 0; bit < old_bits; ++bit) {
      if (old_filter[bit / 64] >> (bit % 64) & 1) {
        for (const std::size_t wider : {bit, bit + old_bits}) {
          filter_[wider / 64] |= std::uint64_t{1} << (wider % 64);
        }
      }
    }
  }

  std::vector<Slot> slots_;
  std::vector<std::uint64_t> filter_;
  std::size_t mask_ = 0;
  std::size_t used_ = 0;
  std::vector<Posting> overflow_;
};

// A key copied next to its neighbours in a part, for cache-friendly checks.
struct PartKey {
  char key[KEY_MAX_LENGTH + 1];
  std::int8_t length;
  std::int32_t seen_by;  // the entry that last looked at this pattern
};

// One thread's tools, reused from part to part.
class Worker {
 public:
  Worker() { matcher_.insert_cost = matcher_.delete_cost = matcher_.substitute_cost = 1; }

  // `part` lists entry indices in file order; positions in it name patterns.
  bool assign(const std::vector<FileEntry*>& entries, const std::vector<std::int32_t>& part,
              std::vector<std::int32_t>& leader_of) {
    keys_.resize(part.size());
    std::size_t short_bound = 0;
    std::size_t long_bound = 0;
    for (std::size_t position = 0; position < part.size(); ++position) {
      const FileEntry& entry = *entries[static_cast<std::size_t>(part[position])];
      std::memcpy(keys_[position].key, entry.key, sizeof entry.key);
      keys_[position].length = static_cast<std::int8_t>(entry.key_length);
      keys_[position].seen_by = -1;
      (entry.key_length <= 6 ? short_bound : long_bound) +=
          entry.key_length <= 6 ? static_cast<std::size_t>(entry.key_length) + 1 : 37;
    }
    // About half the entries become patterns in lists dense with dupes, and
    // more in others: start the tables near that and let them grow.
    short_patterns_.reset(short_bound / 2);
    long_patterns_.reset(long_bound / 2);

    for (std::size_t position = 0; position < part.size(); ++position) {
      if (position % POLL_INTERVAL == 0 && break_requested.load(std::memory_order_relaxed) != 0) {
        return false;
      }
      const std::int32_t leader = find_leader(static_cast<std::int32_t>(position));
      leader_of[static_cast<std::size_t>(part[position])] =
          leader < 0 ? -1 : part[static_cast<std::size_t>(leader)];
      if (leader < 0) {
        file_pattern(static_cast<std::int32_t>(position));
      }
    }
    return true;
  }

 private:
  // The earliest pattern before `me` that accepts it, or -1.
  std::int32_t find_leader(std::int32_t me) {
    const PartKey& entry = keys_[static_cast<std::size_t>(me)];
    const int length = entry.length;
    const Packed key = pack(entry.key, length);
    // A pattern of 4 to 6 characters accepts keys of 3 to 7; one of 7 or 8
    // accepts keys of 5 to 10, through variants of at least 5 characters.
    short_count_ = length <= 7 ? make_variants(key, length, 1, 0, short_variants_) : 0;
    long_count_ = length >= 5 ? make_variants(key, length, 2, 5, long_variants_) : 0;
    // Hash and prefetch every probe first, so that the cache misses overlap.
    for (int i = 0; i < short_count_; ++i) {
      short_hashes_[static_cast<std::size_t>(i)] = mix(short_variants_[static_cast<std::size_t>(i)]);
      short_patterns_.prefetch_filter(short_hashes_[static_cast<std::size_t>(i)]);
    }
    for (int i = 0; i < long_count_; ++i) {
      long_hashes_[static_cast<std::size_t>(i)] = mix(long_variants_[static_cast<std::size_t>(i)]);
      long_patterns_.prefetch_filter(long_hashes_[static_cast<std::size_t>(i)]);
    }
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
      if (fuzzy_match(matcher_, entry.key, length)) {
        best = pattern;
      }
    };
    for (int i = 0; i < short_count_; ++i) {
      short_patterns_.visit(short_hashes_[static_cast<std::size_t>(i)], consider);
    }
    for (int i = 0; i < long_count_; ++i) {
      long_patterns_.visit(long_hashes_[static_cast<std::size_t>(i)], consider);
    }
    return best == INT32_MAX ? -1 : best;
  }

  // Files a new pattern under its insert variants. These are the variants
  // its own lookup in the same table used, so their hashes are at hand.
  void file_pattern(std::int32_t me) {
    const bool is_short = keys_[static_cast<std::size_t>(me)].length <= 6;
    VariantIndex& index = is_short ? short_patterns_ : long_patterns_;
    const int count = is_short ? short_count_ : long_count_;
    const auto& hashes = is_short ? short_hashes_ : long_hashes_;
    for (int i = 0; i < count; ++i) {
      index.prefetch_slot(hashes[static_cast<std::size_t>(i)]);
    }
    for (int i = 0; i < count; ++i) {
      index.add(hashes[static_cast<std::size_t>(i)], me);
    }
  }

  VariantIndex short_patterns_;  // keys of 4 to 6 characters: one edit allowed
  VariantIndex long_patterns_;   // keys of 7 or 8 characters: two edits allowed
  std::vector<PartKey> keys_;
  std::array<Packed, MAX_VARIANTS> short_variants_{};
  std::array<Packed, MAX_VARIANTS> long_variants_{};
  std::array<std::uint64_t, MAX_VARIANTS> short_hashes_{};
  std::array<std::uint64_t, MAX_VARIANTS> long_hashes_{};
  int short_count_ = 0;
  int long_count_ = 0;
  FuzzyMatcher matcher_{};
};

}  // namespace

bool keys_fit_index(const std::vector<FileEntry*>& entries) {
  for (const FileEntry* entry : entries) {
    if (entry->key_length < 4 || entry->key_length > KEY_MAX_LENGTH) {
      return false;
    }
    for (int i = 0; i < entry->key_length; ++i) {
      if (entry->key[i] == '\0') {
        return false;
      }
    }
  }
  return true;
}

bool assign_groups(const std::vector<FileEntry*>& entries, std::vector<std::int32_t>& leader_of,
                   unsigned threads) {
  std::array<std::vector<std::int32_t>, 256> parts;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    parts[fold(entries[i]->key[0])].push_back(static_cast<std::int32_t>(i));
  }
  std::vector<const std::vector<std::int32_t>*> order;
  for (const auto& part : parts) {
    if (!part.empty()) {
      order.push_back(&part);
    }
  }
  // Largest parts first, so that the threads finish close together.
  std::stable_sort(order.begin(), order.end(),
                   [](const auto* a, const auto* b) { return a->size() > b->size(); });

  std::atomic<std::size_t> next_part{0};
  std::atomic<bool> aborted{false};
  auto work = [&](std::exception_ptr& failure) {
    try {
      Worker worker;
      for (std::size_t k = next_part++; k < order.size() && !aborted; k = next_part++) {
        if (!worker.assign(entries, *order[k], leader_of)) {
          aborted = true;
        }
      }
    } catch (...) {
      aborted = true;  // stops the others; the failure is raised after the join
      failure = std::current_exception();
    }
  };

  std::vector<std::thread> helpers;
  std::vector<std::exception_ptr> helper_failures(threads > 1 ? threads - 1 : 0);
  if (entries.size() >= 4096) {
    for (unsigned t = 1; t < threads; ++t) {
      try {
        helpers.emplace_back(work, std::ref(helper_failures[t - 1]));
      } catch (const std::system_error&) {
        break;  // fewer threads only make it slower
      }
    }
  }
  std::exception_ptr own_failure;
  work(own_failure);
  for (std::thread& helper : helpers) {
    helper.join();
  }
  if (own_failure) {
    std::rethrow_exception(own_failure);
  }
  for (const std::exception_ptr& failure : helper_failures) {
    if (failure) {
      std::rethrow_exception(failure);
    }
  }
  return !aborted;
}

}  // namespace trevik
