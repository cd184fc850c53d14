#include "reader/load_stretches.h"

#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "base/errors.h"
#include "base/threads.h"
#include "reader/line_reader.h"
#include "reader/list_stream.h"

namespace trevik {

namespace {

// Whether `line`, `length` characters as the stream gave them and right
// behind a line feed, can begin a stretch; `any_line` when a line need not
// be an area line to begin one.
bool begins_stretch(const char* line, std::size_t length, const AreaTriggerSearch& trigger, bool any_line) {
  if (line[0] == ' ' || line[0] == '\t') {
    return false;
  }
  if (any_line) {
    return true;
  }
  // The text the reader looks for the trigger in: before the line feed and
  // any NUL.
  const std::size_t text = strnlen(line, line[length - 1] == '\n' ? length - 1 : length);
  return trigger.in(std::string_view(line, text));
}

struct Stretch {
  Stretch(platform::System& system, std::int64_t from, std::int64_t to, bool in_skip_area, const IgnoreList* ignore)
      : pool(std::make_unique<EntryPool>(system)), begin(from), end(to) {
    if (ignore != nullptr) {
      ignored = IgnoredPairs(*ignore);
    }
    areas.in_skip_area = in_skip_area;
  }
  std::unique_ptr<EntryPool> pool;
  std::int64_t begin;
  std::int64_t end;  // negative: the file's end
  EntryList entries;
  IgnoredPairs ignored;  // of its entries
  AreaTable areas;       // its own, counted from 0
  std::int32_t skipped = 0;
  ErrorCode error = ErrorCode::none;  // what ended it
  bool ended_early = false;           // a Ctrl-Z ended it before its end
};

// Reads `stretch` as the load pass reads a list, into the stretch alone.
// What ends it is kept for the join, which raises it in file order.
void load_stretch(Stretch& stretch, platform::ReadableFile& file, const Settings& settings, TextMode mode,
                  const IgnoreList* ignore) {
  try {
    reset_area_table(stretch.areas);
    LineReader reader(mode, stretch.areas, settings);
    reader.open_list_file(file, stretch.begin, stretch.end);
    const std::unique_ptr<EntryText> text = new_entry_text(ENTRY_TEXT_CAPACITY);
    const SkipExtensionMatcher skip_extension(settings);
    while (reader.next_entry(*text)) {
      const AssembledEntry assembled{text->text.get(), text_length(*text), text->line_offset, stretch.areas.area_count};
      if (FileEntry* entry = make_entry(assembled, *stretch.pool, settings, skip_extension, stretch.skipped, ignore,
                                        stretch.ignored)) {
        append_entry(stretch.entries, entry);
      }
    }
    stretch.ended_early = stretch.end >= 0 && reader.position() < stretch.end;
    reader.close_list_file();
  } catch (const PhaseError& error) {
    stretch.error = error.code;
  } catch (const std::bad_alloc&) {
    stretch.error = ErrorCode::no_memory;
  }
}

// Joins the loaded stretches in file order: their areas numbered on from
// those before, their entries behind those before.
void join_stretches(std::vector<std::unique_ptr<Stretch>>& stretches, EntryList& candidates, EntryPool& pool,
                    AreaTable& areas, std::int32_t& skipped, IgnoredPairs& ignored) {
  for (const std::unique_ptr<Stretch>& owned : stretches) {
    Stretch& stretch = *owned;
    const std::int32_t before = areas.area_count;
    const std::int32_t count = stretch.areas.area_count;
    if (before + count >= AREA_SLOTS) {
      raise_phase_error(ErrorCode::too_many_areas);
    }
    pool.adopt(stretch.pool);
    for (std::int32_t area = 1; area <= count; ++area) {
      areas.slots[static_cast<std::size_t>(before + area)] =
          std::move(stretch.areas.slots[static_cast<std::size_t>(area)]);
    }
    areas.area_count = before + count;
    areas.in_skip_area = stretch.areas.in_skip_area;
    if (before > 0) {
      for (FileEntry* entry = stretch.entries.head; entry != nullptr; entry = entry->next) {
        entry->area_index = static_cast<std::int16_t>(entry->area_index + before);
      }
    }
    append_list(candidates, stretch.entries);
    ignored.append(stretch.ignored);
    skipped += stretch.skipped;
    if (stretch.error != ErrorCode::none) {
      raise_phase_error(stretch.error);
    }
    if (stretch.ended_early) {
      return;
    }
  }
}

}  // namespace

std::vector<std::int64_t> find_stretch_starts(platform::ReadableFile& file, std::int64_t size, std::size_t count,
                                              TextMode mode, const Settings& settings) {
  std::vector<std::int64_t> starts{0};
  ListStream stream(mode, std::size_t{1} << 16);
  if (count < 2 || size <= 0 || !stream.open(file)) {
    return starts;
  }
  const AreaTriggerSearch trigger(settings.area_trigger);
  // Where no area is ever skipped, the area lines before a stretch give
  // only its area's number.
  const bool any_line = settings.area_trigger.empty() || settings.skip_area_count == 0;
  char line[LINE_BUFFER_SIZE];
  const std::int64_t share = size / static_cast<std::int64_t>(count);
  for (std::size_t k = 1; k < count; ++k) {
    const std::int64_t from = share * static_cast<std::int64_t>(k);
    const std::int64_t until = k + 1 < count ? from + share : size;
    if (from <= starts.back() || !stream.seek(from)) {
      continue;
    }
    // The first line may have begun before `from`.
    bool after_line_feed = false;
    std::int64_t at = from;
    std::size_t length = 0;
    while (stream.tell(at) && at < until && stream.read_line(line, length) == ReadStatus::line) {
      if (after_line_feed && begins_stretch(line, length, trigger, any_line)) {
        starts.push_back(at);
        break;
      }
      after_line_feed = line[length - 1] == '\n';
    }
  }
  stream.close();
  return starts;
}

void load_stretches(platform::ReadableFile& file, const std::vector<std::int64_t>& starts, EntryList& candidates,
                    EntryPool& pool, AreaTable& areas, const Settings& settings, TextMode mode,
                    platform::System& system, std::int32_t& skipped, const IgnoreList* ignore, IgnoredPairs& ignored) {
  std::vector<std::unique_ptr<Stretch>> stretches;
  for (std::size_t k = 0; k < starts.size(); ++k) {
    const std::int64_t end = k + 1 < starts.size() ? starts[k + 1] : -1;
    stretches.push_back(std::make_unique<Stretch>(system, starts[k], end, areas.in_skip_area, ignore));
  }
  {
    // Until the joins each stretch is one thread's alone; the settings, the
    // ignore list and the file are shared, and only read.
    std::vector<std::unique_ptr<HelperThread>> helpers;
    for (std::size_t k = 1; k < stretches.size(); ++k) {
      Stretch& stretch = *stretches[k];
      helpers.push_back(std::make_unique<HelperThread>(
          system, [&stretch, &file, &settings, mode, ignore] { load_stretch(stretch, file, settings, mode, ignore); },
          IfNoThread::run_here));
    }
    load_stretch(*stretches[0], file, settings, mode, ignore);
    for (const std::unique_ptr<HelperThread>& helper : helpers) {
      helper->join();
    }
  }
  join_stretches(stretches, candidates, pool, areas, skipped, ignored);
}

}  // namespace trevik
