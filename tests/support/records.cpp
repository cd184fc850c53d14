/*
 * Builds entry lists by hand and flattens them into vectors a test can compare. Entries come from
 * the caller's pool and are linked through next, which both readers follow from the head; an empty
 * list gives an empty vector.
 */
#include "support/records.h"

#include <cstdint>
#include <cstring>

namespace trevik::test {

FileEntry* add_entry(EntryPool& pool, EntryList& list, const std::string& key, int area_index, int size,
                     long long line_offset) {
  FileEntry* entry = new_entry(pool);
  std::strncpy(entry->key, key.c_str(), KEY_MAX_LENGTH);
  entry->key_length = static_cast<std::int16_t>(std::strlen(entry->key));
  entry->area_index = static_cast<std::int16_t>(area_index);
  entry->size = size;
  entry->line_offset = line_offset;
  append_entry(list, entry);
  return entry;
}

EntryOrder order_of(const EntryList& list) {
  EntryOrder order(platform::real_system());
  for (FileEntry* entry = list.head; entry != nullptr; entry = entry->next) {
    // The list's own entries, not copies, so they must outlive the order.
    order.push_back(entry);
  }
  return order;
}

std::vector<std::string> keys_of(const EntryList& list) {
  std::vector<std::string> keys;
  for (const FileEntry* entry = list.head; entry != nullptr; entry = entry->next) {
    // With key "abc", a group_count of 3 gives "abc*" and 0 gives "abc".
    keys.push_back(std::string(entry->key) + (entry->group_count != 0 ? "*" : ""));
  }
  return keys;
}

}  // namespace trevik::test
