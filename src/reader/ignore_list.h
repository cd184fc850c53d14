// Names that are never a pair (--ignore): the ignore files' lines, and the
// entries of a list the load pass found named on them, which the search
// asks about once a comparison has accepted a pair.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "reader/entry_list.h"

// An ignore file is lines of names separated by blanks or tabs. A line that
// is "#" alone, or begins with "#" and a blank or a tab, is a comment; a '#'
// anywhere else is part of a name, as in QM43#1.ZIP. A CR before the LF, or
// at the end of the last line, is dropped. Two entries are never similar
// when their names stand on one line, ASCII letters compared without case;
// two of the same name only when it stands on the line twice. Names are
// compared as the load pass cuts them, at 13 characters.
//
// Why by lines and not by pairs: a line may hold a group of 100,000 names.
// Each name keeps the sorted numbers of the lines it stands on, and two
// names are asked about by intersecting their numbers.

namespace trevik {

/// The bytes of the buffer that name_token fills: at most 13 characters and
/// a NUL.
inline constexpr std::size_t NAME_TOKEN_BYTES = 14;

/// The lines each name of an ignore list stands on. Shared, unchanged, by
/// the list and the pairs tagged from it, so that threads may read it at
/// once.
class NameLines {
 public:
  /// Whether the names numbered `a` and `b` stand on one line; for `a` ==
  /// `b`, whether the name stands on a line twice.
  bool together(std::int32_t a, std::int32_t b) const;

 private:
  friend class IgnoreList;
  std::span<const std::int32_t> lines_of(std::int32_t name) const {
    const auto n = static_cast<std::size_t>(name);
    return {lines_.data() + starts_[n], starts_[n + 1] - starts_[n]};
  }

  std::vector<std::size_t> starts_{0};  // name n's lines: lines_[starts_[n], starts_[n + 1])
  std::vector<std::int32_t> lines_;     // ascending for each name
  std::vector<bool> twice_;             // the name stands on a line twice
};

/// The names of one or more ignore files and the lines they stand on. Only
/// the lines that hold two names or more are kept: a name alone on its line
/// makes no pair. Const members may be called from several threads at once.
class IgnoreList {
 public:
  IgnoreList();

  /// Adds the lines of `text`, one ignore file's whole contents, behind
  /// those added before. Raises std::bad_alloc.
  void add_text(std::string_view text);

  /// True when no line holds two names: nothing is ignored.
  bool empty() const { return line_count_ == 0; }

  /// The number of the name `name`, cut at 13 characters, or -1 when no
  /// line kept holds it.
  std::int32_t find(std::string_view name) const;
  /// find() for a name as name_token leaves it, NUL-terminated in its
  /// buffer, which is read whole: the load pass asks for every entry.
  std::int32_t find(const char (&token)[NAME_TOKEN_BYTES]) const;

  /// The names' lines, for the pairs tagged with the numbers of find().
  const std::shared_ptr<const NameLines>& lines() const { return lines_; }

 private:
  // A name as compared: its first 13 characters, letters folded to upper
  // case, zero-padded. Names that hold a NUL are kept out: no entry has one.
  using Key = std::array<std::uint64_t, 2>;
  // Where a name stands in slots_: its hash's upper half, whose top bits
  // are its first slot and the filter's bit, and its number.
  struct Slot {
    std::uint32_t tag = 0;
    std::int32_t name = -1;  // -1: empty
  };
  static Key key_of(std::string_view name);
  static std::uint64_t hash(const Key& key);
  std::int32_t find_folded(const Key& key) const;
  std::int32_t find_key(const Key& key, std::uint64_t h) const;  // `h`: its hash
  std::int32_t intern(const Key& key);
  std::size_t slot_of(std::uint32_t tag) const;
  void place(const Slot& slot);
  void grow(int bits);                  // to 2^bits slots
  void size_filter(std::size_t names);  // at least 16 bits for each
  void filter_in(std::uint32_t tag);
  void add_line(std::span<const std::string_view> names);

  std::vector<Key> keys_;    // by name number
  std::vector<Slot> slots_;  // open addressing; at most half full
  int slot_bits_ = 4;        // log2 of their number
  // A bit for each name's hash, at least 16 bits a name: most names of a
  // list stand in no ignore file and are turned down here, in a table small
  // enough to stay in the cache.
  std::vector<std::uint64_t> filter_;
  int filter_shift_ = 58;  // 64 - log2 of the filter's bits; at least 32
  // Every (name, line) of the texts so far, from which lines_ is made.
  std::vector<std::array<std::int32_t, 2>> occurrences_;
  std::int32_t line_count_ = 0;
  std::shared_ptr<const NameLines> lines_;
};

/// Reads the ignore files `files` through `system` into `list`, in order.
/// False when a file cannot be opened or read: `failed` is then its name as
/// given. Raises std::bad_alloc.
bool read_ignore_files(platform::System& system, const std::vector<std::string>& files, IgnoreList& list,
                       std::string& failed);

/// The entries of a list whose names stand in an ignore list, told apart by
/// their line offsets, and what the search asks of them. Filled by the load
/// pass in file order; read only during the search, from any thread.
class IgnoredPairs {
 public:
  IgnoredPairs() = default;
  /// None tagged yet; the names are numbered as `list` numbers them.
  explicit IgnoredPairs(const IgnoreList& list) : lines_(list.lines()) {}

  /// Tags the entry at `line_offset` with the name numbered `name` by the
  /// list. REQUIRES: `line_offset` beyond those tagged before.
  void tag(std::int64_t line_offset, std::int32_t name) {
    offsets_.push_back(line_offset);
    names_.push_back(name);
  }

  /// Moves the tags of `other`, made from the same list and all beyond
  /// these, behind them.
  void append(IgnoredPairs& other);

  /// Whether the pair of `a` and `b` is ignored: both tagged, with names
  /// on one line of the list.
  bool ignored(const FileEntry& a, const FileEntry& b) const;

  /// Whether two entries tagged with the names `a` and `b` are apart: for
  /// a search that has looked the names up once with Walk.
  bool apart(std::int32_t a, std::int32_t b) const { return lines_->together(a, b); }

  /// True when no entry is tagged: no pair is ignored.
  bool empty() const { return offsets_.empty(); }

  /// Tells the names of entries asked for in file order, one step each.
  class Walk {
   public:
    explicit Walk(const IgnoredPairs& pairs) : pairs_(pairs) {}
    /// The name the entry at `line_offset` is tagged with, or -1. Any
    /// order is answered; rising offsets cost a step, others a search.
    std::int32_t name_at(std::int64_t line_offset);

   private:
    const IgnoredPairs& pairs_;
    std::size_t next_ = 0;  // the first tag beyond the last asked for
  };

 private:
  std::int32_t name_at(std::int64_t line_offset) const;

  std::shared_ptr<const NameLines> lines_;
  std::vector<std::int64_t> offsets_;  // ascending
  std::vector<std::int32_t> names_;    // of the entry at each offset
};

}  // namespace trevik
