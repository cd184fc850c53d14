// A run's records and hand-built entry lists, for the tests of the reader
// and the layers above it.
#pragma once

#include <string>
#include <vector>

#include "options/settings.h"
#include "platform/platform.h"
#include "reader/area_table.h"
#include "reader/entry_list.h"

namespace trevik::test {

/// A run's records, as the run owns them, for tests of the phases: the
/// settings, the entry pool, the area table (slot 0 named "**none**") and
/// the two lists, which are freed at the end.
struct RunRecords {
  RunRecords() { reset_area_table(areas); }
  ~RunRecords() {
    clear_entry_list(pool, candidates);
    clear_entry_list(pool, results);
  }
  RunRecords(const RunRecords&) = delete;
  RunRecords& operator=(const RunRecords&) = delete;

  Settings settings;
  EntryPool pool{platform::real_system()};
  AreaTable areas;
  EntryList candidates;
  EntryList results;
};

/// Appends an entry from `pool` with `key` (and the other fields given) to
/// `list`.
FileEntry* add_entry(EntryPool& pool, EntryList& list, const std::string& key, int area_index = 0, int size = 0,
                     long long line_offset = 0);

/// The entries of `list`, head to tail.
EntryOrder order_of(const EntryList& list);

/// The keys of `list` from head to tail, each leader marked with '*'.
std::vector<std::string> keys_of(const EntryList& list);

}  // namespace trevik::test
