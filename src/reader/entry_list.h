// Entry records and the doubly linked lists that hold them. Records are
// created once by the load pass and only ever relinked, never copied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/large_memory.h"

namespace trevik {

inline constexpr int KEY_MAX_LENGTH = 8;

/// One kept entry of the list file.
struct FileEntry {
  char key[KEY_MAX_LENGTH + 1];  ///< ASCII letters and digits of the name
  std::int32_t size;             ///< size read at the size column, or 0
  std::int16_t key_length;       ///< 4 to 8 for every listed entry
  std::int64_t line_offset;      ///< byte offset of the entry's first line
  std::int16_t area_index;       ///< slot of the entry's area; 0 before any area
  /// Members gathered for this entry; non-zero marks a group's leader. 32 bits:
  /// a group of 65,536 identical names must not wrap to 0.
  std::int32_t group_count;
  FileEntry* prev;
  FileEntry* next;
};

struct EntryList {
  FileEntry* head = nullptr;
  FileEntry* tail = nullptr;
  std::int32_t count = 0;
};

/// The load pass fills candidates; the search moves groups into results.
extern EntryList candidates;
extern EntryList results;

/// A zeroed entry. Raises ERR_NO_MEMORY instead of returning null.
FileEntry* new_entry();

/// Links `entry` in behind the tail. REQUIRES: `entry` is in no list.
void append_entry(EntryList& list, FileEntry* entry);

/// Takes `entry` out of `list` without freeing it. REQUIRES: it is in `list`.
void unlink_entry(EntryList& list, FileEntry* entry);

/// Unlinks `entry` from `list` and frees it.
void delete_entry(EntryList& list, FileEntry* entry);

/// Frees every entry of `list`, leaving it empty.
void clear_entry_list(EntryList& list);

/// Frees an entry that is in no list.
void free_entry(FileEntry* entry);

/// A list's entries, head to tail.
using EntryOrder = LargeVector<FileEntry*>;

/// Remembers `entries` as the order of `list`, head to tail, for a reader of
/// every entry that would otherwise follow the links one cache miss after
/// another. For one list at a time; any change to that list through the
/// functions here forgets it. REQUIRES: `entries` is that order.
void remember_order(const EntryList& list, EntryOrder entries);

/// The order remembered for `list`, or null when there is none.
const EntryOrder* remembered_order(const EntryList& list);

/// Hands over the order remembered for `list` and forgets it; empty when
/// there is none.
EntryOrder take_remembered_order(const EntryList& list);

/// Frees `count` entries that are in no list without visiting them: for
/// many entries spread over all the memory. Their room is used again once
/// every entry has been freed. REQUIRES: nothing touches them again.
void drop_entries(std::size_t count);

}  // namespace trevik
