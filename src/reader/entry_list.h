// Entry records and the doubly linked lists that hold them. Records are
// created once by the load pass and only ever relinked, never copied; they
// live in the run's EntryPool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/large_memory.h"
#include "platform/platform.h"

namespace trevik {

inline constexpr int KEY_MAX_LENGTH = 8;

/// One kept entry of the list file. The members are in an order that
/// leaves no padding but one byte: 48 bytes, for millions of entries.
struct FileEntry {
  char key[KEY_MAX_LENGTH + 1];  ///< ASCII letters and digits of the name
  std::int16_t key_length;       ///< 4 to 8 for every listed entry
  std::int32_t size;             ///< size read at the size column, or 0
  std::int64_t line_offset;      ///< byte offset of the entry's first line
  std::int16_t area_index;       ///< slot of the entry's area; 0 before any area
  /// Members gathered for this entry; non-zero marks a group's leader. 32 bits:
  /// a group of 65,536 identical names must not wrap to 0. The search writes
  /// it, not the reader: it stays in the record, where the report reads it in
  /// the cache line of line_offset (below), since a table of its own would
  /// cost the report a second fetch for each entry.
  std::int32_t group_count;
  FileEntry* prev;
  FileEntry* next;
};
static_assert(sizeof(void*) != 8 || sizeof(FileEntry) == 48);
// The report reads line_offset to group_count of each entry: 16 bytes that
// share one cache line as long as they start on a 16-byte boundary.
static_assert(offsetof(FileEntry, line_offset) % 16 == 0 &&
              offsetof(FileEntry, group_count) + 4 <= offsetof(FileEntry, line_offset) + 16);

struct EntryList {
  FileEntry* head = nullptr;
  FileEntry* tail = nullptr;
  std::int32_t count = 0;
};

/// A list's entries, head to tail.
using EntryOrder = LargeVector<FileEntry*>;

/// Where a run's entries live. Entries come from blocks of many, and freed
/// ones are kept for reuse: a list of a million entries would otherwise
/// spend much of its load pass in the general allocator. The blocks double
/// from a few entries up to 2 MiB, so that a short list takes little
/// memory and a long one few blocks. Everything goes back to the system
/// with the pool. Not to be shared between threads.
class EntryPool {
 public:
  /// Takes its blocks from `system`.
  explicit EntryPool(platform::System& system) : system_(system) {}
  EntryPool(const EntryPool&) = delete;
  EntryPool& operator=(const EntryPool&) = delete;

  /// An uninitialised entry, or null when memory runs out.
  FileEntry* take();
  /// Takes back an entry that is in no list.
  void give_back(FileEntry* entry);
  /// Counts `count` entries that are in no list as given back, without
  /// visiting them, and so without putting them on the free list: for many
  /// entries spread over all the memory. Their room is used again only once
  /// every entry has been given back (give_back_all).
  void count_as_given_back(std::size_t count) { live_ -= count; }
  /// Entries taken and not given back.
  std::size_t live() const { return live_; }
  /// Takes every entry back at once; the blocks stay for reuse.
  void give_back_all();
  /// Takes over `other`, a pool of the same system, with the entries taken
  /// from it: they count as this pool's, and its blocks go back with this
  /// pool's. Its blocks are not carved again. Raises std::bad_alloc, and
  /// then leaves `other` with the caller.
  void adopt(std::unique_ptr<EntryPool>& other);

 private:
  static constexpr std::size_t FIRST_BLOCK_ENTRIES = 64;
  static constexpr std::size_t BLOCK_ENTRIES = (std::size_t{2} << 20) / sizeof(FileEntry);
  bool next_block();
  // The entries of block `index`.
  static std::size_t block_entries(std::size_t index) {
    return index >= 16 ? BLOCK_ENTRIES : std::min(BLOCK_ENTRIES, FIRST_BLOCK_ENTRIES << index);
  }

  platform::System& system_;
  std::vector<std::unique_ptr<FileEntry[], LargeDeleter>> blocks_;
  std::size_t current_ = 0;        // the block entries are carved from
  std::size_t used_in_block_ = 0;  // of the current block; no block: none
  FileEntry* free_ = nullptr;
  std::size_t live_ = 0;
  std::vector<std::unique_ptr<EntryPool>> adopted_;
};

/// A zeroed entry from `pool`. Raises ErrorCode::no_memory instead of returning null.
FileEntry* new_entry(EntryPool& pool);

/// Gives an entry that is in no list back to `pool`; null is fine.
void free_entry(EntryPool& pool, FileEntry* entry);

/// Links `entry` in behind the tail. REQUIRES: `entry` is in no list.
void append_entry(EntryList& list, FileEntry* entry);

/// Moves every entry of `other` behind the tail of `list`, in order.
void append_list(EntryList& list, EntryList& other);

/// Takes `entry` out of `list` without freeing it. REQUIRES: it is in `list`.
void unlink_entry(EntryList& list, FileEntry* entry);

/// Unlinks `entry` from `list` and frees it.
void delete_entry(EntryPool& pool, EntryList& list, FileEntry* entry);

/// Frees every entry of `list`, leaving it empty.
void clear_entry_list(EntryPool& pool, EntryList& list);

}  // namespace trevik
