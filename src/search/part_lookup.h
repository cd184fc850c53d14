// The lookup of the indexed search: finds, for an entry of a part, the
// earliest pattern filed in the part's index that fuzzy_match's rule accepts.
// Internal to src/search.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "reader/ignore_list.h"
#include "search/fuzzy_match.h"
#include "search/key_variants.h"
#include "search/part_index.h"
#include "search/variant_index.h"

namespace trevik {

/// An entry of a part that an ignored pair names.
struct PartTag {
  std::int32_t position;  ///< in the part
  std::int32_t name;      ///< the name it is tagged with
};

/// The entries of one part that ignored pairs name, in file order: few
/// beside the part's, so that the others cost a lookup nothing.
struct PartTags {
  const IgnoredPairs* pairs = nullptr;
  std::vector<PartTag> tags;

  /// The first tag at `position` or beyond.
  std::size_t first_from(std::size_t position) const {
    return static_cast<std::size_t>(std::partition_point(tags.begin(), tags.end(),
                                                         [position](const PartTag& tag) {
                                                           return static_cast<std::size_t>(tag.position) < position;
                                                         }) -
                                    tags.begin());
  }
  /// The name of the entry at `position`, or -1 when none names it.
  std::int32_t name_at(std::int32_t position) const {
    const std::size_t at = first_from(static_cast<std::size_t>(position));
    return at < tags.size() && tags[at].position == position ? tags[at].name : -1;
  }
};

/// The patterns a lookup passes over although they accept the entry: those
/// whose pair with it is ignored.
struct PassOver {
  const PartTags* tags;  ///< of the part
  std::int32_t name;     ///< the entry's

  /// Whether the pattern at `position` in the part is passed over.
  bool passes(std::int32_t position) const {
    const std::int32_t theirs = tags->name_at(position);
    return theirs >= 0 && tags->pairs->apart(name, theirs);
  }
};

/// One thread's tools for looking entries up in a PartIndex. Reads the index
/// only, so several can look up in one index at a time.
class Lookup {
 public:
  /// The position of the earliest pattern in `index` that accepts `entry`,
  /// or -1. Patterns filed before the `first`th are passed over unasked:
  /// for an entry known to be accepted by none of them. So is an accepting
  /// pattern that `pass_over`, when given, passes over.
  std::int32_t find_leader(const PartIndex& index, const PartKey& entry, std::int32_t first = 0,
                           const PassOver* pass_over = nullptr) {
    ask(index, entry);
    pass(index);
    return answer(index, first, pass_over);
  }

  /// find_leader in three steps, so that a thread can have the memory of
  /// the next entries fetched while it answers for one: ask() takes the
  /// entry's fingerprints and asks for the filter words they read, pass()
  /// reads those and asks for the slots of the fingerprints they let
  /// through, answer() walks the slots. `entry` must outlive answer(), and
  /// the index may not change in between.
  void ask(const PartIndex& index, const PartKey& entry) {
    entry_ = &entry;
    make_lookups(entry);
    for (int i = long_begin_; i < long_end_; ++i) {
      index.long_patterns().prefetch_filter(fingerprints_[static_cast<std::size_t>(i)]);
    }
    for (int i = 0; i < short_end_; ++i) {
      index.short_patterns().prefetch_filter(fingerprints_[static_cast<std::size_t>(i)]);
    }
  }
  void pass(const PartIndex& index) { short_passed_ = pass_filters(index); }
  std::int32_t answer(const PartIndex& index, std::int32_t first = 0, const PassOver* pass_over = nullptr) const {
    const std::int32_t pattern = earliest_accepting(index, *entry_, short_passed_, first, pass_over);
    return pattern < 0 ? -1 : index.pattern(pattern).position;
  }

  /// The fingerprints under which the entry find_leader has just looked up
  /// is filed when it becomes a pattern: those it asked the table of its
  /// own length for.
  std::span<const std::uint32_t> fingerprints_to_file() const {
    const int begin = looked_short_ ? 0 : long_begin_;
    const int end = looked_short_ ? short_end_ : long_end_;
    return {fingerprints_.data() + begin, static_cast<std::size_t>(end - begin)};
  }

 private:
  // The entry's variants and their fingerprints, and which of them each
  // table is asked for. A short pattern (4 to 6 characters) accepts keys of
  // 3 to SHORT_ACCEPTS_MAX characters; a long one (7 or 8) accepts keys of
  // LONG_ACCEPTS_MIN to 10. Both lookups take their variants from one list:
  // the short one its first, the long one a later stretch.
  void make_lookups(const PartKey& entry) {
    const int length = entry.length;
    const int rest = length - 1;  // what follows the first character
    const Packed key = pack_key(entry.key + 1, rest);
    entry_packed_ = key << 8 | static_cast<unsigned char>(entry.key[0]);
    const bool looks_short = length <= SHORT_ACCEPTS_MAX;
    const bool looks_long = length >= LONG_ACCEPTS_MIN;
    const Levels levels = looks_long ? long_levels(rest) : Levels{0, -1};
    make_variants(key, rest, std::max(looks_short ? SHORT_DELETIONS : 0, levels.to), variants_);
    looked_short_ = is_short_key(length);
    short_end_ = looks_short ? level_start(rest, SHORT_DELETIONS + 1) : 0;
    long_begin_ = level_start(rest, levels.from);
    long_end_ = level_start(rest, levels.to + 1);
    const int first = looks_short ? 0 : long_begin_;
    const int end = std::max(short_end_, long_end_);
    for (int i = first; i < end; ++i) {
      fingerprints_[static_cast<std::size_t>(i)] =
          VariantIndex::fingerprint_of(mix(variants_[static_cast<std::size_t>(i)]));
    }
  }

  // Puts the fingerprints that the filters let through into passed_, the
  // short table's first, up to passed_end_; returns where the long table's
  // begin. Each step issues all its reads before the next one waits for
  // them, so that the cache misses overlap: filter words first (in ask),
  // then the slots of the few variants the filters let through.
  int pass_filters(const PartIndex& index) {
    const VariantIndex& short_table = index.short_patterns();
    const VariantIndex& long_table = index.long_patterns();
    int passed = 0;
    for (int i = 0; i < short_end_; ++i) {
      const std::uint32_t fingerprint = fingerprints_[static_cast<std::size_t>(i)];
      if (short_table.may_hold(fingerprint)) {
        short_table.prefetch_slot(fingerprint);
        passed_[static_cast<std::size_t>(passed++)] = fingerprint;
      }
    }
    const int short_passed = passed;
    for (int i = long_begin_; i < long_end_; ++i) {
      const std::uint32_t fingerprint = fingerprints_[static_cast<std::size_t>(i)];
      if (long_table.may_hold(fingerprint)) {
        long_table.prefetch_slot(fingerprint);
        passed_[static_cast<std::size_t>(passed++)] = fingerprint;
      }
    }
    passed_end_ = passed;
    return short_passed;
  }

  // What fuzzy_match answers for `pattern` and `entry` with unit costs:
  // their first characters agree apart from letter case, as in every part,
  // and the whole key enters the distance. Keys of one length, all of them
  // on a list of closely numbered names, take the shorter way.
  bool accepts(const PatternKey& pattern, const PartKey& entry) const {
    static_assert(INDEX_KEY_MAX <= FUZZY_MAX_LENGTH);
    if (pattern.length == entry.length) {
      return same_length_accepts(pattern.packed, entry_packed_, distance_limit(pattern.length));
    }
    return unit_cost_accepts(pattern.packed, pattern.length, entry.key, entry.length, entry.length,
                             distance_limit(pattern.length));
  }

  // The earliest of the patterns filed under the passed fingerprints that
  // accepts `entry`, or -1. Each fingerprint's patterns come in the order
  // they were filed, so its walk ends at the first that accepts, or at the
  // first no earlier than the best found so far. A pattern filed under
  // several of the variants may be compared once in each walk: that costs
  // less than merging the walks into file order, on a list of closely
  // numbered names, where an entry has about twenty walks (bench/RESULTS.md).
  // One that `pass_over` passes over is not similar: the walk goes on.
  std::int32_t earliest_accepting(const PartIndex& index, const PartKey& entry, int short_passed, std::int32_t first,
                                  const PassOver* pass_over) const {
    std::int32_t best = INT32_MAX;
    for (int i = 0; i < passed_end_; ++i) {
      const VariantIndex& table = i < short_passed ? index.short_patterns() : index.long_patterns();
      VariantIndex::Cursor walk{};
      for (bool found = table.first(passed_[static_cast<std::size_t>(i)], walk); found && walk.pattern < best;
           found = table.next(walk)) {
        if (walk.pattern < first) {
          continue;
        }
        const PatternKey& pattern = index.pattern(walk.pattern);
        if (accepts(pattern, entry) && (pass_over == nullptr || !pass_over->passes(pattern.position))) {
          best = walk.pattern;
          break;
        }
      }
    }
    return best == INT32_MAX ? -1 : best;
  }

  // The entry's variants and their fingerprints: the short lookup takes
  // [0, short_end_), the long one [long_begin_, long_end_).
  std::array<Packed, MAX_VARIANTS> variants_{};
  std::array<std::uint32_t, MAX_VARIANTS> fingerprints_{};
  std::array<std::uint32_t, 2 * MAX_VARIANTS> passed_{};
  const PartKey* entry_ = nullptr;  // the entry asked for
  Packed entry_packed_ = 0;         // its whole key, by pack_key
  int short_passed_ = 0;            // where the long table's fingerprints begin in passed_
  int short_end_ = 0;
  int long_begin_ = 0;
  int long_end_ = 0;
  int passed_end_ = 0;         // fingerprints in passed_
  bool looked_short_ = false;  // the entry's own table is the short one
};

}  // namespace trevik
