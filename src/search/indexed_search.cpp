#include "search/indexed_search.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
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
// characters deleted and at least `min_length` left, without repeats.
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
  std::sort(out.begin(), out.begin() + count);
  return static_cast<int>(std::unique(out.begin(), out.begin() + count) - out.begin());
}

// Open addressing from a variant to the list of patterns filed under it.
class VariantIndex {
 public:
  void reset() {
    std::fill(keys_.begin(), keys_.end(), Packed{0});
    used_ = 0;
    post_pattern_.clear();
    post_next_.clear();
  }

  void add(Packed variant, std::int32_t pattern) {
    if ((used_ + 1) * 2 > keys_.size()) {
      grow();
    }
    std::size_t slot = find_slot(variant);
    if (keys_[slot] == 0) {
      keys_[slot] = variant;
      heads_[slot] = -1;
      ++used_;
    }
    post_pattern_.push_back(pattern);
    post_next_.push_back(heads_[slot]);
    heads_[slot] = static_cast<std::int32_t>(post_pattern_.size() - 1);
  }

  template <typename Visit>
  void visit(Packed variant, Visit&& visit_pattern) const {
    if (keys_.empty()) {
      return;
    }
    const std::size_t slot = find_slot(variant);
    if (keys_[slot] == 0) {
      return;
    }
    for (std::int32_t post = heads_[slot]; post >= 0; post = post_next_[static_cast<std::size_t>(post)]) {
      visit_pattern(post_pattern_[static_cast<std::size_t>(post)]);
    }
  }

 private:
  std::size_t find_slot(Packed variant) const {
    const std::size_t mask = keys_.size() - 1;
    std::size_t slot = static_cast<std::size_t>((variant * 0x9E3779B97F4A7C15ULL) >> 20) & mask;
    while (keys_[slot] != 0 && keys_[slot] != variant) {
      slot = (slot + 1) & mask;
    }
    return slot;
  }

  void grow() {
    std::vector<Packed> old_keys = std::move(keys_);
    std::vector<std::int32_t> old_heads = std::move(heads_);
    const std::size_t size = old_keys.empty() ? 1024 : old_keys.size() * 2;
    keys_.assign(size, 0);
    heads_.assign(size, -1);
    for (std::size_t i = 0; i < old_keys.size(); ++i) {
      if (old_keys[i] != 0) {
        const std::size_t slot = find_slot(old_keys[i]);
        keys_[slot] = old_keys[i];
        heads_[slot] = old_heads[i];
      }
    }
  }

  std::vector<Packed> keys_;  // 0 marks a free slot
  std::vector<std::int32_t> heads_;
  std::size_t used_ = 0;
  std::vector<std::int32_t> post_pattern_;
  std::vector<std::int32_t> post_next_;
};

// One thread's tools, reused from part to part.
struct Worker {
  VariantIndex short_patterns;  // keys of 4 to 6 characters: one edit allowed
  VariantIndex long_patterns;   // keys of 7 or 8 characters: two edits allowed
  std::vector<std::int32_t> seen;  // the entry that last looked at a pattern
  FuzzyMatcher matcher{};

  Worker() { matcher.insert_cost = matcher.delete_cost = matcher.substitute_cost = 1; }

  // `part` lists entry indices in file order; positions in it name patterns.
  bool assign(const std::vector<FileEntry*>& entries, const std::vector<std::int32_t>& part,
              std::vector<std::int32_t>& leader_of) {
    short_patterns.reset();
    long_patterns.reset();
    seen.assign(part.size(), -1);
    std::array<Packed, MAX_VARIANTS> variants;
    for (std::size_t position = 0; position < part.size(); ++position) {
      if (position % POLL_INTERVAL == 0 && break_requested.load(std::memory_order_relaxed) != 0) {
        return false;
      }
      const FileEntry& entry = *entries[static_cast<std::size_t>(part[position])];
      const int length = entry.key_length;
      const Packed key = pack(entry.key, length);
      const auto me = static_cast<std::int32_t>(position);
      std::int32_t best = INT32_MAX;
      auto consider = [&](std::int32_t pattern) {
        if (pattern >= best || seen[static_cast<std::size_t>(pattern)] == me) {
          return;
        }
        seen[static_cast<std::size_t>(pattern)] = me;
        const FileEntry& candidate = *entries[static_cast<std::size_t>(part[static_cast<std::size_t>(pattern)])];
        matcher.pattern = candidate.key;
        matcher.pattern_length = candidate.key_length;
        matcher.max_distance = distance_limit(candidate.key_length);
        if (fuzzy_match(matcher, entry.key, entry.key_length)) {
          best = pattern;
        }
      };
      // A pattern of 4 to 6 characters accepts keys of 3 to 7; one of 7 or 8
      // accepts keys of 5 to 10, through variants of at least 5 characters.
      if (length <= 7) {
        const int count = make_variants(key, length, 1, 0, variants);
        for (int i = 0; i < count; ++i) {
          short_patterns.visit(variants[static_cast<std::size_t>(i)], consider);
        }
      }
      if (length >= 5) {
        const int count = make_variants(key, length, 2, 5, variants);
        for (int i = 0; i < count; ++i) {
          long_patterns.visit(variants[static_cast<std::size_t>(i)], consider);
        }
      }
      if (best != INT32_MAX) {
        leader_of[static_cast<std::size_t>(part[position])] = part[static_cast<std::size_t>(best)];
        continue;
      }
      leader_of[static_cast<std::size_t>(part[position])] = -1;
      VariantIndex& index = length <= 6 ? short_patterns : long_patterns;
      const int count = make_variants(key, length, length <= 6 ? 1 : 2, 0, variants);
      for (int i = 0; i < count; ++i) {
        index.add(variants[static_cast<std::size_t>(i)], me);
      }
    }
    return true;
  }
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
