/*
 * Throttles the progress line and moves finished groups from candidates to results. A search calls
 * take_member for each match and then close_group for the pattern, so a group's leader lands
 * behind its members. finish_search comes last, because it frees whatever is still in candidates.
 */
#include "search/search_steps.h"

#include <cstdio>
#include <string>

#include "search/size_filter.h"

namespace trevik {

namespace {
// The share done and the area of the next pattern, before the line's
// carriage return.
constexpr char PROGRESS_FORMAT[] = "%3.3lld%%  (%s)";
}  // namespace

void ProgressLine::draw_area(long long percent, std::int32_t area_index) {
  if (!context_.show_progress) {
    return;
  }
  const std::string& area = context_.areas.slots[static_cast<std::size_t>(area_index)].name;
  const int length = std::snprintf(nullptr, 0, PROGRESS_FORMAT, percent, area.c_str());
  std::string line(static_cast<std::size_t>(length), '\0');
  // The extra byte is the terminating null, which lands on the string's own terminator.
  std::snprintf(line.data(), line.size() + 1, PROGRESS_FORMAT, percent, area.c_str());
  if (context_.console.out_is_terminal) {
    // Taken before padding, so blanks never count as text: after 20 characters, a line of 12 gets
    // 8 blanks and width_ becomes 12.
    const std::size_t width = line.size();
    if (width_ > width) {
      line.append(width_ - width, ' ');
    }
    width_ = width;
    drawn_at_ = context_.system.now_microseconds();
    waiting_ = false;
  }
  Writer& out = context_.console.out;
  out.write(line + '\r');
  out.flush();
}

void ProgressLine::step_done(std::int64_t processed, const FileEntry* next_pattern) {
  // Starts at 0, so the very first step is already due; later ones follow every 25 steps.
  --countdown_;
  if (countdown_ > 0) {
    return;
  }
  countdown_ = PROGRESS_STEPS;
  if (next_pattern == nullptr) {
    context_.console.out.flush();
    return;
  }
  // 64 bits: processed * 100 overflows 32 bits above 21 million entries.
  const std::int64_t percent = context_.file_count > 0 ? processed * 100 / context_.file_count : 0;
  if (context_.console.out_is_terminal && drawn_at_ && context_.system.now_microseconds() - *drawn_at_ < MIN_GAP) {
    // The countdown has already restarted, so this line is next reconsidered 25 steps later, with
    // newer values, or drawn by wipe.
    waiting_ = true;
    waiting_percent_ = static_cast<long long>(percent);
    waiting_area_ = next_pattern->area_index;
    return;
  }
  draw(static_cast<long long>(percent), *next_pattern);
}

void ProgressLine::wipe() {
  if (!context_.show_progress) {
    return;
  }
  // Must precede the blanks, since drawing updates width_.
  if (waiting_) {
    draw_area(waiting_percent_, waiting_area_);
  }
  // 78 blanks wipe any line of a usual area name; on a terminal a longer
  // line drawn before is wiped whole.
  const int blanks = context_.console.out_is_terminal && width_ > 78 ? static_cast<int>(width_) : 78;
  context_.console.out.print("\r%*s\r", blanks, " ");
}

void take_member(SearchState& search, FileEntry* leader, FileEntry* member) {
  ++search.dupe_count;
  ++search.context.areas.slots[static_cast<std::size_t>(member->area_index)].dupes;
  ++leader->group_count;
  unlink_entry(search.candidates, member);
  append_entry(search.results, member);
}

void close_group(SearchState& search, FileEntry* pattern) {
  // A pattern without members stays in candidates, for finish_search to free.
  if (pattern->group_count != 0) {
    unlink_entry(search.candidates, pattern);
    append_entry(search.results, pattern);
  }
}

void finish_search(SearchState& search) {
  const SearchContext& context = search.context;
  search.progress.wipe();
  clear_entry_list(context.pool, search.candidates);
  if (context.max_size_difference != 0) {
    search.dupe_count -= filter_by_size(search.results, context.max_size_difference, context.pool, context.areas);
  }
}

}  // namespace trevik
