#include "reader/entry_list.h"

#include <new>

#include "driver/errors.h"

namespace trevik {

EntryList candidates;
EntryList results;

FileEntry* new_entry() {
  FileEntry* entry = new (std::nothrow) FileEntry{};
  if (entry == nullptr) {
    raise_phase_error(ERR_NO_MEMORY);
  }
  return entry;
}

void free_entry(FileEntry* entry) { delete entry; }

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
