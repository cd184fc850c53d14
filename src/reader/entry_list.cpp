#include "reader/entry_list.h"

#include <new>
#include <utility>

#include "base/errors.h"

namespace trevik {

FileEntry* EntryPool::take() {
  FileEntry* entry = free_;
  if (entry != nullptr) {
    free_ = entry->next;
  } else {
    if ((blocks_.empty() || used_in_block_ == block_entries(current_)) && !next_block()) {
      return nullptr;
    }
    entry = &blocks_[current_][used_in_block_++];
  }
  ++live_;
  return entry;
}

void EntryPool::give_back(FileEntry* entry) {
  entry->next = free_;
  free_ = entry;
  --live_;
}

void EntryPool::give_back_all() {
  free_ = nullptr;
  live_ = 0;
  current_ = 0;
  used_in_block_ = 0;
}

void EntryPool::adopt(std::unique_ptr<EntryPool>& other) {
  adopted_.push_back(std::move(other));
  EntryPool& taken = *adopted_.back();
  live_ += taken.live_;
  taken.live_ = 0;
  // Its free entries are ours to hand out now.
  while (taken.free_ != nullptr) {
    FileEntry* entry = taken.free_;
    taken.free_ = entry->next;
    entry->next = free_;
    free_ = entry;
  }
}

bool EntryPool::next_block() {
  if (!blocks_.empty() && current_ + 1 < blocks_.size()) {
    ++current_;
    used_in_block_ = 0;
    return true;
  }
  // Small pages: a list loaded in stretches has a pool for each, and each
  // pool's last block is mostly empty; on huge pages every one of them
  // would take its 2 MiB whole, and the pool gains no time by them that a
  // run can tell (bench/RESULTS.md, the machinery table).
  auto block = make_large_array<FileEntry>(system_, block_entries(blocks_.size()), Pages::small);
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

FileEntry* new_entry(EntryPool& pool) {
  FileEntry* entry = pool.take();
  if (entry == nullptr) {
    raise_phase_error(ErrorCode::no_memory);
  }
  *entry = FileEntry{};
  // A reused record still carries its old key and links, hence the reset in front of this return.
  return entry;
}

void free_entry(EntryPool& pool, FileEntry* entry) {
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

void append_list(EntryList& list, EntryList& other) {
  if (other.head == nullptr) {
    return;
  }
  if (list.head == nullptr) {
    list.head = other.head;
  } else {
    list.tail->next = other.head;
    other.head->prev = list.tail;
  }
  list.tail = other.tail;
  list.count += other.count;
  other = EntryList{};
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
    // The entry is not the head here, so prev is not null.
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

void delete_entry(EntryPool& pool, EntryList& list, FileEntry* entry) {
  unlink_entry(list, entry);
  free_entry(pool, entry);
}

void clear_entry_list(EntryPool& pool, EntryList& list) {
  // A list that holds every entry there is goes back in one step, without
  // a walk through entries spread over all the memory.
  if (list.count > 0 && static_cast<std::size_t>(list.count) == pool.live()) {
    pool.give_back_all();
    list = EntryList{};
    return;
  }
  while (list.head != nullptr) {
    FileEntry* entry = list.head;
    // Read before the entry is freed, since give_back() overwrites next.
    list.head = entry->next;
    free_entry(pool, entry);
    --list.count;
  }
  list.tail = nullptr;
}

}  // namespace trevik
