#include "search/indexed_search.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "base/large_memory.h"
#include "base/threads.h"
#include "search/fuzzy_match.h"
#include "search/key_variants.h"
#include "search/part_index.h"
#include "search/part_lookup.h"
#include "search/part_work.h"

// Why this decides as the pairwise search does: the entries are taken in
// file order. An entry joins the earliest earlier pattern that accepts it,
// and is a pattern itself when none does: exactly the pairwise rule, since a
// pattern step takes every entry still waiting. Keys can only be similar
// when their first letters agree apart from case, so each first letter is an
// independent part, and parts run in parallel. Within a part, the lookup
// finds the earliest accepting pattern; why its index misses none is told in
// key_variants.h. A pattern whose pair with the entry is ignored does not
// accept it, here as in the pairwise search: the lookup goes on to the next.

namespace trevik {

namespace {

// Whether the index can take `entry`'s key. It cannot take a key shorter
// than INDEX_KEY_MIN or longer than INDEX_KEY_MAX characters, or one with a
// NUL in it: the load pass makes none such, but when a list holds one, the
// whole list falls back to the pairwise search, in quadratic time.
bool index_takes_key(const FileEntry& entry) {
  const int length = entry.key_length;
  if (length < INDEX_KEY_MIN || length > INDEX_KEY_MAX) {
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
    if (!index_takes_key(entry)) {
      return false;
    }
    input.letters[i] = fold(entry.key[0]);
  }
  return true;
}

// Sorts the entries by first letter into `by_letter`, file order kept within
// each letter, and returns the parts, each one stretch of it, largest first,
// so that the threads finish close together.
std::vector<Part> split_by_letter(const IndexInput& input, LargeVector<std::int32_t>& by_letter) {
  const LargeVector<unsigned char>& letters = input.letters;
  const std::size_t n = input.entries.size();
  std::array<std::size_t, 257> starts{};
  for (std::size_t i = 0; i < n; ++i) {
    ++starts[letters[i] + 1U];
  }
  for (std::size_t letter = 1; letter < starts.size(); ++letter) {
    starts[letter] += starts[letter - 1];
  }
  by_letter.resize(n);
  std::array<std::size_t, 256> next{};
  std::copy_n(starts.begin(), next.size(), next.begin());
  for (std::size_t i = 0; i < n; ++i) {
    by_letter[next[letters[i]]++] = static_cast<std::int32_t>(i);
  }
  std::vector<Part> parts;
  for (std::size_t letter = 0; letter + 1 < starts.size(); ++letter) {
    if (starts[letter + 1] > starts[letter]) {
      parts.push_back(Part{by_letter.data() + starts[letter], starts[letter + 1] - starts[letter]});
    }
  }
  std::stable_sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) { return a.count > b.count; });
  return parts;
}

// A part with more than one thread's share of the entries left would keep
// its thread busy while the others wait: all threads work on it together.
bool worth_sharing(const Part& part, std::size_t entries_left, unsigned threads) {
  return threads >= 2 && part.count >= ENTRIES_WORTH_A_THREAD && part.count * threads > entries_left;
}

enum class Shared {
  done,       // the part is assigned
  no_thread,  // nothing is assigned: the part is left to assign_parts
  aborted,    // break_requested was seen
};

// Assigns `parts`, one after the other, on this thread and up to `threads`
// - 1 more, as many as the system gives.
Shared assign_shared(const IndexInput& input, std::span<const Part> parts, std::span<std::int32_t> leader_of,
                     unsigned threads, GroupingProgress* progress, const Ignoring* ignoring) {
  const int shares = static_cast<int>(threads);
  SharedPartAssigner assigner(input.system, input.entries, parts, leader_of, progress, shares,
                              SharedPartAssigner::BLOCK, ignoring);
  std::vector<Lookup> lookups(threads);
  std::vector<std::unique_ptr<HelperThread>> helpers;
  for (int which = 1; which < shares; ++which) {
    Lookup& theirs = lookups[static_cast<std::size_t>(which)];
    helpers.push_back(std::make_unique<HelperThread>(
        input.system, [&assigner, &theirs, which] { assigner.run(which, theirs); }, IfNoThread::skip));
    if (!helpers.back()->started()) {
      assigner.absent();
    }
  }
  if (std::none_of(helpers.begin(), helpers.end(), [](const auto& helper) { return helper->started(); })) {
    return Shared::no_thread;
  }
  const bool done = assigner.run(0, lookups[0]);
  for (const std::unique_ptr<HelperThread>& helper : helpers) {
    helper->join();
  }
  return done ? Shared::done : Shared::aborted;
}

// Assigns `parts` on up to `threads` threads, each taking the next part not
// yet taken. False when break_requested was seen; the first failure of any
// thread is raised once all have ended.
bool assign_parts(const IndexInput& input, std::span<const Part> parts, std::span<std::int32_t> leader_of,
                  unsigned threads, GroupingProgress* progress, const Ignoring* ignoring) {
  const EntryOrder& entries = input.entries;
  // Each part, with its entries' cells of leader_of, is one thread's alone;
  // beyond that the threads share only atomics and what none of them writes.
  std::atomic<std::size_t> next_part{0};
  std::atomic<bool> aborted{false};
  auto work = [&] {
    try {
      PartIndex index(input.system);
      Lookup lookup;
      for (std::size_t k = next_part++; k < parts.size() && !aborted; k = next_part++) {
        if (!assign_alone(entries, parts[k], index, lookup, leader_of, progress, ignoring)) {
          aborted = true;
        }
      }
    } catch (...) {
      aborted = true;  // stops the others
      throw;
    }
  };
  std::vector<std::unique_ptr<HelperThread>> helpers;
  if (entries.size() >= ENTRIES_WORTH_A_THREAD) {
    for (unsigned t = 1; t < threads; ++t) {
      // Without a thread the work is only slower: the others take its parts.
      helpers.push_back(std::make_unique<HelperThread>(input.system, work, IfNoThread::skip));
    }
  }
  work();
  std::exception_ptr failure;
  for (const std::unique_ptr<HelperThread>& helper : helpers) {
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

}  // namespace

bool collect_index_input(const EntryList& list, IndexInput& input) {
  const auto count = static_cast<std::size_t>(list.count);
  input.letters.resize(count);
  input.entries.resize(count);
  std::size_t i = 0;
  if (input.ignored != nullptr) {
    // Each entry's name is looked up once here, where it is walked anyway,
    // so that a lookup asks only about the entries an ignored pair names.
    input.tagged.clear();
    IgnoredPairs::Walk walk(*input.ignored);
    for (FileEntry* entry = list.head; entry != nullptr && i < count; entry = entry->next, ++i) {
      input.entries[i] = entry;
      const std::int32_t name = walk.name_at(entry->line_offset);
      if (name >= 0) {
        input.tagged.push_back({static_cast<std::int32_t>(i), name});
      }
    }
  } else {
    for (FileEntry* entry = list.head; entry != nullptr && i < count; entry = entry->next, ++i) {
      input.entries[i] = entry;
    }
  }
  return i == count && take_letters(input, 0, count);
}

bool assign_groups(const IndexInput& input, std::span<std::int32_t> leader_of, unsigned threads,
                   GroupingProgress* progress) {
  const EntryOrder& entries = input.entries;
  LargeVector<std::int32_t> by_letter(input.system);
  const std::vector<Part> parts = split_by_letter(input, by_letter);
  std::optional<Ignoring> ignoring;
  if (input.ignored != nullptr) {
    ignoring.emplace(input);
  }
  const Ignoring* passing = ignoring ? &*ignoring : nullptr;
  // The largest parts first, each by all threads while it is larger than
  // one thread's share of what is left; the rest a part to a thread.
  std::size_t shared = 0;
  std::size_t entries_left = entries.size();
  for (; shared < parts.size() && worth_sharing(parts[shared], entries_left, threads); ++shared) {
    entries_left -= parts[shared].count;
  }
  if (shared > 0) {
    const Shared outcome =
        assign_shared(input, std::span<const Part>(parts).first(shared), leader_of, threads, progress, passing);
    if (outcome == Shared::aborted) {
      return false;
    }
    if (outcome == Shared::no_thread) {
      shared = 0;
    }
  }
  return assign_parts(input, std::span<const Part>(parts).subspan(shared), leader_of, threads, progress, passing);
}

}  // namespace trevik
