#include "report/report.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "platform/platform.h"
#include "reader/list_stream.h"
#include "report/piece_writer.h"

namespace trevik {

namespace {

// Entries reported per batch. Their lines are read in file order, which
// turns a seek per entry into a mostly sequential read of the list, and
// held until the batch is written: at most 249 characters each.
constexpr std::size_t BATCH_ENTRIES = 1 << 20;

// A run of entries of results with their lines, read in file order.
class LineBatch {
 public:
  // Takes up to BATCH_ENTRIES entries from `first` and reads their lines;
  // returns the entry behind the batch.
  const FileEntry* read(const FileEntry* first, LineAtOffsetReader& list, char* line) {
    items_.clear();
    order_.clear();
    const FileEntry* entry = first;
    for (; entry != nullptr && items_.size() < BATCH_ENTRIES; entry = entry->next) {
      order_.push_back({entry->line_offset, static_cast<std::uint32_t>(items_.size())});
      items_.push_back({entry->area_index, entry->group_count != 0});
    }
    std::sort(order_.begin(), order_.end());
    starts_.assign(items_.size(), UNREADABLE);
    lengths_.assign(items_.size(), 0);
    text_.clear();
    for (std::size_t i = 0; i < order_.size(); ++i) {
      const auto [offset, index] = order_[i];
      if (i > 0 && order_[i - 1].first == offset) {
        starts_[index] = starts_[order_[i - 1].second];
        lengths_[index] = lengths_[order_[i - 1].second];
      } else if (list.read_line_at(offset, line)) {
        starts_[index] = text_.size();
        lengths_[index] = std::strlen(line);
        text_.append(line, lengths_[index]);
      }
    }
    return entry;
  }

  const std::vector<ReportItem>& items() const { return items_; }
  /// The line of item `index`; false when it could not be read.
  bool line(std::size_t index, std::string_view& line) const {
    if (starts_[index] == UNREADABLE) {
      return false;
    }
    line = std::string_view(text_).substr(starts_[index], lengths_[index]);
    return true;
  }

 private:
  static constexpr std::size_t UNREADABLE = ~std::size_t{0};
  std::vector<ReportItem> items_;
  std::vector<std::pair<std::int64_t, std::uint32_t>> order_;
  std::vector<std::size_t> starts_;
  std::vector<std::size_t> lengths_;
  std::string text_;
};

// Each reported entry's area, role and line position, in report order.
void walk_results(const ReportInput& report, GroupLines& lines) {
  const EntryList& results = report.results;
  const std::size_t count = static_cast<std::size_t>(results.count > 0 ? results.count : 0);
  lines.items.resize(count);
  lines.offsets.resize(count);
  auto take = [&lines](std::size_t index, const FileEntry* entry) {
    lines.items[index] = {entry->area_index, entry->group_count != 0};
    lines.offsets[index] = entry->line_offset;
  };
  // With the order at hand, the entries are fetched a few places ahead.
  if (report.order.size() == count) {
    constexpr std::size_t AHEAD = 16;
    for (std::size_t i = 0; i < count; ++i) {
      if (i + AHEAD < count) {
        // The fields read lie in one aligned 16 bytes of the entry, so in
        // one cache line.
        __builtin_prefetch(&report.order[i + AHEAD]->line_offset);
      }
      take(i, report.order[i]);
    }
    return;
  }
  // Else along the links.
  std::size_t index = 0;
  for (const FileEntry* entry = results.head; entry != nullptr && index < count; entry = entry->next) {
    take(index++, entry);
  }
}

std::size_t reported_entries(const ReportInput& report) {
  return static_cast<std::size_t>(report.results.count > 0 ? report.results.count : 0);
}

// Maps or reads the list's image, then walks the results. A mapping costs neither memory of its own nor a copy,
// whatever the list's size. Where the list cannot be mapped, it is read when it fits the limit.
void gather(const ReportInput& report, GroupLines& lines) {
  const std::string& path = report.settings.list_file;
  if (report.tuning.map && map_list_image(report.system, path, lines.image)) {
    walk_results(report, lines);
    return;
  }
  try {
    read_list_image(report.system, path, lines.image, list_image_limit(reported_entries(report), report.tuning));
  } catch (const std::bad_alloc&) {
    // The image only saves time: without it the list is read in pieces,
    // and that reading reports what goes wrong.
    lines.image = ListImage{};
  }
  walk_results(report, lines);
}

// The three sections. `check_writes` makes a failed entry line or area line
// an ErrorCode::write, as the file variant wants.
void write_sections(Writer& out, bool check_writes, const ReportInput& report, GroupLines& lines,
                    LineAtOffsetReader& list, char* line) {
  out.write(GROUPS_HEADING);
  SectionWriter section(out, check_writes);
  if (list.in_memory()) {
    // From memory the lines can be read in any order.
    const std::size_t two_threads = report.tuning.two_threads;
    write_pieces(section, lines, report.areas, report.text_mode, report.system, report.tuning.piece_entries, list,
                 two_threads > 0 && lines.items.size() >= two_threads);
  } else {
    std::string text;
    std::int32_t last_area = -1;
    LineBatch batch;
    for (const FileEntry* entry = report.results.head; entry != nullptr;) {
      entry = batch.read(entry, list, line);
      for (std::size_t index = 0; index < batch.items().size(); ++index) {
        const ReportItem& item = batch.items()[index];
        append_heading(text, report.areas, item, last_area);
        std::string_view item_line;
        if (!batch.line(index, item_line)) {
          section.write(text);
          raise_phase_error(ErrorCode::read);
        }
        append_line(text, item, item_line, last_area);
        section.spill(text);
      }
    }
    section.write(text);
  }
  list.close();

  out.write(AREAS_HEADING);
  for (std::int32_t slot = 0; slot <= report.areas.area_count; ++slot) {
    const AreaSlot& area = report.areas.slots[static_cast<std::size_t>(slot)];
    if (area.dupes != 0 && !write_area_count(out, area) && check_writes) {
      raise_phase_error(ErrorCode::write);
    }
  }
  write_statistics(out, report.counts, report.areas.area_count, report.settings);
}

// Closes a report file that failed: its error is reported already.
struct FileCloser {
  platform::System* system;
  void operator()(std::FILE* file) const { static_cast<void>(system->close(file)); }
};

std::unique_ptr<char[]> new_line_buffer() {
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[LINE_BUFFER_SIZE]);
  if (buffer == nullptr) {
    raise_phase_error(ErrorCode::no_memory);
  }
  return buffer;
}

// Both variants: the screen's writes go unchecked, the file's are checked.
// Either way a failed final flush loses lines, so the report fails then.
PhaseOutcome write_report(const ReportInput& report, const Console& console, bool to_file) {
  return {with_recovery_point(
      console,
      [&] {
        std::unique_ptr<char[]> line = new_line_buffer();
        std::unique_ptr<std::FILE, FileCloser> file(nullptr, FileCloser{&report.system});
        if (to_file) {
          // The run refused this name before the load; checked again, as
          // either file may have been replaced by a link since.
          if (report.system.same_file(report.settings.output_file, report.settings.list_file)) {
            raise_phase_error(ErrorCode::create_output);
          }
          file.reset(report.system.open_file(report.settings.output_file, "w"));
          if (file == nullptr) {
            raise_phase_error(ErrorCode::create_output);
          }
          report.system.set_buffer(file.get(), std::size_t{1} << 16);
        }
        GroupLines lines(report.system);
        gather(report, lines);
        LineAtOffsetReader list(report.text_mode, report.system);
        if (!list.open(report.settings.list_file, &lines.image)) {
          raise_phase_error(ErrorCode::open);
        }
        StreamWriter file_out(report.system, file.get());
        Writer& out = to_file ? static_cast<Writer&>(file_out) : console.out;
        write_sections(out, to_file, report, lines, list, line.get());
        const bool flushed = out.flush();
        const bool closed = !to_file || report.system.close(file.release());
        if (!flushed || !closed) {
          raise_phase_error(ErrorCode::write);
        }
      },
      [] {})};
}

}  // namespace

std::size_t list_image_limit(std::size_t entries, const ReportTuning& tuning) {
  // A read image costs as much memory as the list: a list of a few entries
  // among huge lines is read in pieces instead.
  const std::size_t for_entries = tuning.per_entry * entries;
  return std::min(LIST_IMAGE_MAX_SIZE, std::max(tuning.floor, for_entries));
}

PhaseOutcome print_report(const ReportInput& report, const Console& console) {
  return write_report(report, console, false);
}

PhaseOutcome write_report_file(const ReportInput& report, const Console& console) {
  return write_report(report, console, true);
}

}  // namespace trevik
