#include "reader/entry_list.h"

#include <cstddef>
#include <new>
#include <vector>

#include "driver/errors.h"

namespace trevik {

EntryList candidates;
EntryList results;

namespace {

// Entries come from blocks of many, and freed ones are kept for reuse: a
// list of a million entries would otherwise spend much of its load pass in
// the general allocator. The blocks go back to the system at exit.
class EntryPool {
 public:
  EntryPool() = default;
  EntryPool(const EntryPool&) = delete;
  EntryPool& operator=(const EntryPool&) = delete;
  ~EntryPool() {
    for (FileEntry* block : blocks_) {
      delete[] block;
    }
  }

  FileEntry* take() {
    if (free_ != nullptr) {
      FileEntry* entry = free_;
      free_ = entry->next;
      return entry;
    }
    if (used_in_block_ == BLOCK_ENTRIES) {
      FileEntry* block = new (std::nothrow) FileEntry[BLOCK_ENTRIES];
      if (block == nullptr) {
        return nullptr;
      }
      try {
        blocks_.push_back(block);
      } catch (const std::bad_alloc&) {
        delete[] block;
        return nullptr;
      }
      used_in_block_ = 0;
    }
    return &blocks_.back()[used_in_block_++];
  }

  void give_back(FileEntry* entry) {
    entry->next = free_;
    free_ = entry;
  }

 private:
  static constexpr std::size_t BLOCK_ENTRIES = 4096;
  std::vector<FileEntry*> blocks_;
  std::size_t used_in_block_ = BLOCK_ENTRIES;
  FileEntry* free_ = nullptr;
};

EntryPool pool;

}  // namespace

FileEntry* new_entry() {
  FileEntry* entry = pool.take();
  if (entry == nullptr) {
    raise_phase_error(ERR_NO_MEMORY);
  }
  *entry = FileEntry{};
  return entry;
}

void free_entry(FileEntry* entry) {
  if (entry != nullptr) {
    pool.give_back(entry);
  }
}

void append_entry(EntryList& list, FileEntry* entry) {
  entry->next = nullptr;
  if (list.head == nullptr) {
    entry->prev = nullptr;
    list.head = entry;
  } else {
    list.tail->next = entry;
    entry->prev = list.tail;
  }
  list.tail = entry;
  ++list.count;
}

void unlink_entry(EntryList& list, FileEntry* entry) {
  if (entry == list.head) {
    list.head = entry->next;
    if (list.head == nullptr) {
      list.tail = nullptr;
    } else {
      list.head->prev = nullptr;
    }
  } else if (entry->next == nullptr) {
    entry->prev->next = nullptr;
    list.tail = entry->prev;
  } else {
    entry->next->prev = entry->prev;
    entry->prev->next = entry->next;
  }
  entry->prev = nullptr;
  entry->next = nullptr;
  --list.count;
}

void delete_entry(EntryList& list, FileEntry* entry) {
  unlink_entry(list, entry);
  free_entry(entry);
}

void clear_entry_list(EntryList& list) {
  while (list.head != nullptr) {
    FileEntry* entry = list.head;
    list.head = entry->next;
    free_entry(entry);
    --list.count;
  }
  list.tail = nullptr;
}

}  // namespace trevik
