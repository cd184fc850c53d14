#include "search/search_steps.h"

#include "base/errors.h"
#include "base/output.h"
#include "options/settings.h"
#include "reader/area_table.h"
#include "reader/load_pass.h"
#include "search/find_duplicates.h"
#include "search/size_filter.h"

namespace trevik {

void ProgressLine::step_done(std::int64_t processed, const FileEntry* next_pattern) {
  --countdown_;
  if (countdown_ > 0) {
    return;
  }
  Writer& out = console_out();
  if (next_pattern != nullptr) {
    // 64 bits: processed * 100 overflows 32 bits above 21 million entries.
    const std::int64_t percent = file_count > 0 ? processed * 100 / file_count : 0;
    out.print("%3.3lld%%  (%s)\r", static_cast<long long>(percent),
              area_table.slots[static_cast<std::size_t>(next_pattern->area_index)].name.c_str());
  }
  out.flush();
  countdown_ = 25;
}

void take_member(EntryList& candidates, EntryList& results, FileEntry* leader, FileEntry* member) {
  ++dupe_count;
  ++area_table.slots[static_cast<std::size_t>(member->area_index)].dupes;
  ++leader->group_count;
  unlink_entry(candidates, member);
  append_entry(results, member);
}

void close_group(EntryList& candidates, EntryList& results, FileEntry* pattern) {
  if (pattern->group_count != 0) {
    unlink_entry(candidates, pattern);
    append_entry(results, pattern);
  }
}

void finish_search(EntryList& candidates, EntryList& results) {
  console_out().print("\r%78s\r", " ");
  clear_entry_list(candidates);
  if (settings.max_size_difference != 0) {
    dupe_count -= filter_by_size(results, settings.max_size_difference);
  }
}

int abort_search(EntryList& candidates, EntryList& results, std::uint8_t code) {
  clear_entry_list(candidates);
  clear_entry_list(results);
  report_error(code);
  return code;
}

}  // namespace trevik
