#include "search/search_steps.h"

#include "search/size_filter.h"

namespace trevik {

void ProgressLine::step_done(std::int64_t processed, const FileEntry* next_pattern) {
  --countdown_;
  if (countdown_ > 0) {
    return;
  }
  Writer& out = context_.console.out;
  if (next_pattern != nullptr) {
    // 64 bits: processed * 100 overflows 32 bits above 21 million entries.
    const std::int64_t percent = context_.file_count > 0 ? processed * 100 / context_.file_count : 0;
    out.print("%3.3lld%%  (%s)\r", static_cast<long long>(percent),
              context_.areas.slots[static_cast<std::size_t>(next_pattern->area_index)].name.c_str());
  }
  out.flush();
  countdown_ = 25;
}

void take_member(SearchState& search, FileEntry* leader, FileEntry* member) {
  ++search.dupe_count;
  ++search.context.areas.slots[static_cast<std::size_t>(member->area_index)].dupes;
  ++leader->group_count;
  unlink_entry(search.candidates, member);
  append_entry(search.results, member);
}

void close_group(SearchState& search, FileEntry* pattern) {
  if (pattern->group_count != 0) {
    unlink_entry(search.candidates, pattern);
    append_entry(search.results, pattern);
  }
}

void finish_search(SearchState& search) {
  const SearchContext& context = search.context;
  context.console.out.print("\r%78s\r", " ");
  clear_entry_list(context.pool, search.candidates);
  if (context.max_size_difference != 0) {
    search.dupe_count -= filter_by_size(search.results, context.max_size_difference, context.pool, context.areas);
  }
}

}  // namespace trevik
