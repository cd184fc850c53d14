#include "reader/entry_list.h"

#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "base/large_memory.h"

namespace trevik {

EntryList candidates;
EntryList results;

namespace {

// Entries come from blocks of many, and freed ones are kept for reuse: a
// list of a million entries would otherwise spend much of its load pass in
// the general allocator. Blocks are large memory, so that the search and
// the report, which visit entries in an order of their own, rarely miss
// the TLB. The blocks go back to the system at exit.
class EntryPool {
 public:
  EntryPool() = default;
  EntryPool(const EntryPool&) = delete;
  EntryPool& operator=(const EntryPool&) = delete;

  FileEntry* take() {
    FileEntry* entry = free_;
    if (entry != nullptr) {
      free_ = entry->next;
    } else {
      if (used_in_block_ == BLOCK_ENTRIES) {
        if (!next_block()) {
          return nullptr;
        }
      }
      entry = &blocks_[current_][used_in_block_++];
    }
    ++live_;
    return entry;
  }

  void give_back(FileEntry* entry) {
    entry->next = free_;
    free_ = entry;
    --live_;
  }

  /// Counts `count` entries as freed without putting them on the free list.
  void drop(std::size_t count) { live_ -= count; }

  std::size_t live() const { return live_; }

  /// Takes every entry back at once; the blocks stay for reuse.
  void give_back_all() {
    free_ = nullptr;
    live_ = 0;
    current_ = 0;
    used_in_block_ = blocks_.empty() ? BLOCK_ENTRIES : 0;
  }

 private:
  static constexpr std::size_t BLOCK_ENTRIES = (std::size_t{2} << 20) / sizeof(FileEntry);

  bool next_block() {
    if (used_in_block_ == BLOCK_ENTRIES && current_ + 1 < blocks_.size() && !blocks_.empty()) {
      ++current_;
      used_in_block_ = 0;
      return true;
    }
    auto block = make_large_array<FileEntry>(BLOCK_ENTRIES);
    if (block == nullptr) {
      return false;
    }
    try {
      blocks_.push_back(std::move(block));
    } catch (const std::bad_alloc&) {
      return false;
    }
    current_ = blocks_.size() - 1;
    used_in_block_ = 0;
    return true;
  }

  std::vector<std::unique_ptr<FileEntry[], LargeDeleter>> blocks_;
  std::size_t current_ = 0;  // the block entries are carved from
  std::size_t used_in_block_ = BLOCK_ENTRIES;
  FileEntry* free_ = nullptr;
  std::size_t live_ = 0;
};

EntryPool pool;

// The one remembered order, and the list it belongs to.
const EntryList* ordered_list = nullptr;
EntryOrder list_order;

void forget_order(const EntryList& list) {
  if (&list == ordered_list) {
    ordered_list = nullptr;
    list_order = EntryOrder{};
  }
}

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

void drop_entries(std::size_t count) { pool.drop(count); }

void remember_order(const EntryList& list, EntryOrder entries) {
  list_order = std::move(entries);
  ordered_list = &list;
}

const EntryOrder* remembered_order(const EntryList& list) {
  // The count and both ends catch a list that was changed behind our back.
  if (&list != ordered_list || list_order.size() != static_cast<std::size_t>(list.count) ||
      (list.count > 0 && (list_order.front() != list.head || list_order.back() != list.tail))) {
    return nullptr;
  }
  return &list_order;
}

EntryOrder take_remembered_order(const EntryList& list) {
  EntryOrder order;
  if (remembered_order(list) != nullptr) {
    order = std::move(list_order);
  }
  forget_order(list);
  return order;
}

void append_entry(EntryList& list, FileEntry* entry) {
  forget_order(list);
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
  forget_order(list);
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
  forget_order(list);
  // A list that holds every entry there is goes back in one step, without
  // a walk through entries spread over all the memory.
  if (list.count > 0 && static_cast<std::size_t>(list.count) == pool.live()) {
    pool.give_back_all();
    list = EntryList{};
    return;
  }
  while (list.head != nullptr) {
    FileEntry* entry = list.head;
    list.head = entry->next;
    free_entry(entry);
    --list.count;
  }
  list.tail = nullptr;
}

}  // namespace trevik
