#include "report/report.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "base/large_memory.h"
#include "base/locking.h"
#include "base/worker.h"
#include "platform/platform.h"
#include "reader/list_stream.h"

namespace trevik {

namespace {

// Entries reported per batch. Their lines are read in file order, which
// turns a seek per entry into a mostly sequential read of the list, and
// held until the batch is written: at most 249 characters each.
constexpr std::size_t BATCH_ENTRIES = 1 << 20;

// A run of entries of results with their lines, read in file order.
class LineBatch {
 public:
  // What the groups section needs of one entry.
  struct Item {
    std::int32_t area_index;
    bool leader;
    std::string_view line;  // empty data pointer: the line could not be read
  };

  // Takes up to BATCH_ENTRIES entries from `first` and reads their lines;
  // returns the entry behind the batch.
  const FileEntry* read(const FileEntry* first, LineAtOffsetReader& list, char* line) {
    items_.clear();
    order_.clear();
    const FileEntry* entry = first;
    for (; entry != nullptr && items_.size() < BATCH_ENTRIES; entry = entry->next) {
      order_.push_back({entry->line_offset, static_cast<std::uint32_t>(items_.size())});
      items_.push_back({entry->area_index, entry->group_count != 0, {}});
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
    for (std::size_t index = 0; index < items_.size(); ++index) {
      if (starts_[index] != UNREADABLE) {
        items_[index].line = std::string_view(text_).substr(starts_[index], lengths_[index]);
      }
    }
    return entry;
  }

  const std::vector<Item>& items() const { return items_; }

 private:
  static constexpr std::size_t UNREADABLE = ~std::size_t{0};
  std::vector<Item> items_;
  std::vector<std::pair<std::int64_t, std::uint32_t>> order_;
  std::vector<std::size_t> starts_;
  std::vector<std::size_t> lengths_;
  std::string text_;
};

// Writes the groups section in large pieces: a write per line would cost
// more than the line itself.
class SectionWriter {
 public:
  SectionWriter(Writer& out, bool check_writes) : out_(out), check_writes_(check_writes) {}
  /// Writes `text` and empties it. Raises ErrorCode::write when that fails and
  /// writes are checked.
  void write(std::string& text) {
    const bool written = out_.write(text);
    text.clear();
    if (!written && check_writes_) {
      raise_phase_error(ErrorCode::write);
    }
  }
  /// Writes `text` once it has grown to a large piece.
  void spill(std::string& text) {
    if (text.size() >= CHUNK) {
      write(text);
    }
  }

 private:
  static constexpr std::size_t CHUNK = std::size_t{1} << 16;
  Writer& out_;
  bool check_writes_;
};

// A heading opens each group and marks each change of area within it.
void append_heading(std::string& text, const AreaTable& areas, const LineBatch::Item& item, std::int32_t& last_area) {
  if (item.area_index != last_area) {
    append_area_heading(text, areas.slots[static_cast<std::size_t>(item.area_index)]);
    last_area = item.area_index;
  }
}

void append_line(std::string& text, const LineBatch::Item& item, std::string_view line, std::int32_t& last_area) {
  append_entry_line(text, line, item.leader);
  if (item.leader) {
    last_area = -1;
  }
}

// What the groups section needs before it starts: the list's image, when it
// is taken, and each reported entry's area, role and line position.
struct GroupLines {
  ListImage image;
  LargeVector<LineBatch::Item> items;
  LargeVector<std::int64_t> offsets;
};

// Each reported entry's area, role and line position, in report order.
void walk_results(const ReportInput& report, GroupLines& lines) {
  const EntryList& results = report.results;
  const std::size_t count = static_cast<std::size_t>(results.count > 0 ? results.count : 0);
  lines.items.resize(count);
  lines.offsets.resize(count);
  auto take = [&lines](std::size_t index, const FileEntry* entry) {
    lines.items[index] = {entry->area_index, entry->group_count != 0, {}};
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
  // Else along the links. (Walking from both ends at once, two chains of
  // misses that overlap, showed no gain in whole runs.)
  std::size_t index = 0;
  for (const FileEntry* entry = results.head; entry != nullptr && index < count; entry = entry->next) {
    take(index++, entry);
  }
}

std::size_t reported_entries(const ReportInput& report) {
  return static_cast<std::size_t>(report.results.count > 0 ? report.results.count : 0);
}

// Maps or reads the list's image, then walks the results. (Reading the
// image on a second thread beside the walk showed no gain in whole runs.)
// A mapping costs neither memory of its own nor a copy, whatever the
// list's size. Where the list cannot be mapped, it is read when it fits
// the limit.
void gather(const ReportInput& report, GroupLines& lines) {
  const std::string& path = report.settings.list_file;
  if (report.tuning.map && map_list_image(path, lines.image)) {
    walk_results(report, lines);
    return;
  }
  try {
    read_list_image(path, lines.image, list_image_limit(reported_entries(report), report.tuning));
  } catch (const std::bad_alloc&) {
    // The image only saves time: without it the list is read in pieces,
    // and that reading reports what goes wrong.
    lines.image = ListImage{};
  }
  walk_results(report, lines);
}

// Formats the entries [begin, end) of the groups section into `text`, their
// lines read through `list`, an image, with the lines a few entries ahead
// already on their way into the cache. Returns the first entry whose line
// cannot be read, its heading already in `text`, or `end`.
std::size_t format_items(const GroupLines& lines, const AreaTable& areas, std::size_t begin, std::size_t end,
                         LineAtOffsetReader& list, std::string& text) {
  constexpr std::size_t AHEAD = 16;
  char line[LINE_BUFFER_SIZE];
  // Where the entry before `begin` left the heading.
  std::int32_t last_area = -1;
  if (begin > 0 && !lines.items[begin - 1].leader) {
    last_area = lines.items[begin - 1].area_index;
  }
  for (std::size_t i = begin; i < end; ++i) {
    if (i + AHEAD < end) {
      list.prefetch_line(lines.offsets[i + AHEAD]);
    }
    const LineBatch::Item& item = lines.items[i];
    append_heading(text, areas, item, last_area);
    if (!list.read_line_at(lines.offsets[i], line)) {
      return i;
    }
    append_line(text, item, line, last_area);
  }
  return end;
}

// The groups section from the list's image, cut into pieces of entries.
// This thread and, for many entries, a second one take the next piece in
// turn and format it into one of a few buffers; this thread writes the
// pieces out in order as they are done. So neither thread idles while the
// other has work left, and the section never waits in memory as a whole:
// the buffers are reused. A piece that meets an unreadable line is written
// up to that line's heading, and ends the report with ErrorCode::read.
class PieceWriter {
 public:
  PieceWriter(const GroupLines& lines, const AreaTable& areas, TextMode text_mode, std::size_t piece_entries)
      : lines_(lines),
        areas_(areas),
        text_mode_(text_mode),
        piece_entries_(piece_entries > 0 ? piece_entries : 1),
        pieces_((lines.items.size() + piece_entries_ - 1) / piece_entries_) {}

  void write_all(SectionWriter& section, LineAtOffsetReader& list, bool two_threads) {
    // Stopped and waited for on every way out, the early ones too.
    std::optional<Worker> helper;
    if (two_threads && pieces_ > 1) {
      // Without a thread, this one formats every piece itself.
      helper.emplace(mutex_, [this](Worker& self) { help(self); });
    }
    MutexLock lock(mutex_);
    while (next_write_ < pieces_) {
      Slot& slot = slot_of(next_write_);
      if (slot.done) {
        const std::size_t end = end_of(next_write_);
        lock.unlock();
        if (slot.failed) {
          throw std::bad_alloc();
        }
        section.write(slot.text);  // what came before an unreadable line stays in the report
        if (slot.stop < end) {
          raise_phase_error(ErrorCode::read);
        }
        lock.lock();
        slot.done = false;
        ++next_write_;
        if (helper) {
          helper->notify();
        }
      } else if (std::size_t piece = 0; take(piece)) {
        lock.unlock();
        format(piece, list);
        lock.lock();
        slot_of(piece).done = true;
      } else {
        // Only with a helper: alone, this thread can always take the piece
        // due next.
        helper->wait(lock);  // the helper formats the piece due next
      }
    }
    lock.unlock();
    if (helper) {
      helper->stop();  // it has no piece left to take anyway
      helper->join();
    }
  }

 private:
  static constexpr std::size_t SLOTS = 4;

  struct Slot {
    std::string text;
    std::size_t stop = 0;  // as format_items returned it
    bool done = false;
    bool failed = false;  // no memory for the text
  };

  Slot& slot_of(std::size_t piece) { return slots_[piece % SLOTS]; }
  std::size_t end_of(std::size_t piece) const { return std::min(lines_.items.size(), (piece + 1) * piece_entries_); }

  // The next piece, when its buffer is free.
  bool take(std::size_t& piece) REQUIRES(mutex_) {
    if (next_piece_ >= pieces_ || next_piece_ >= next_write_ + SLOTS) {
      return false;
    }
    piece = next_piece_++;
    return true;
  }

  void format(std::size_t piece, LineAtOffsetReader& list) {
    Slot& slot = slot_of(piece);
    slot.text.clear();
    slot.stop = format_items(lines_, areas_, piece * piece_entries_, end_of(piece), list, slot.text);
  }

  // The helper's share: the next piece whenever there is one to take. A
  // lack of memory for a piece's text is kept in its slot, so that the
  // pieces before it are written first.
  void help(Worker& self) {
    LineAtOffsetReader own(text_mode_);
    own.open(lines_.image.path, &lines_.image);
    MutexLock lock(mutex_);
    for (;;) {
      while (!self.stop_requested(lock) && next_piece_ < pieces_ && next_piece_ >= next_write_ + SLOTS) {
        self.wait(lock);
      }
      std::size_t piece = 0;
      if (self.stop_requested(lock) || !take(piece)) {
        return;
      }
      lock.unlock();
      bool failed = false;
      try {
        format(piece, own);
      } catch (const std::bad_alloc&) {
        failed = true;  // raised by the writing thread when the piece is due
      }
      lock.lock();
      slot_of(piece).failed = failed;
      slot_of(piece).done = true;
      self.notify();
    }
  }

  const GroupLines& lines_;
  const AreaTable& areas_;
  const TextMode text_mode_;
  const std::size_t piece_entries_;
  const std::size_t pieces_;
  Mutex mutex_;
  // A slot's `done` and `failed` change under the mutex; the rest belongs
  // to the thread that took its piece, until `done`.
  std::array<Slot, SLOTS> slots_;
  std::size_t next_piece_ GUARDED_BY(mutex_) = 0;  // the next piece to format
  std::size_t next_write_ GUARDED_BY(mutex_) = 0;  // the next piece to write
};

// The three sections. `check_writes` makes a failed entry line or area line
// an ErrorCode::write, as the file variant wants.
void write_sections(Writer& out, bool check_writes, const ReportInput& report, GroupLines& lines,
                    LineAtOffsetReader& list, char* line) {
  out.write(GROUPS_HEADING);
  SectionWriter section(out, check_writes);
  if (list.in_memory()) {
    // From memory the lines can be read in any order.
    const std::size_t two_threads = report.tuning.two_threads;
    PieceWriter pieces(lines, report.areas, report.text_mode, report.tuning.piece_entries);
    pieces.write_all(section, list, two_threads > 0 && lines.items.size() >= two_threads);
  } else {
    std::string text;
    std::int32_t last_area = -1;
    LineBatch batch;
    for (const FileEntry* entry = report.results.head; entry != nullptr;) {
      entry = batch.read(entry, list, line);
      for (const LineBatch::Item& item : batch.items()) {
        append_heading(text, report.areas, item, last_area);
        if (item.line.data() == nullptr) {
          section.write(text);
          raise_phase_error(ErrorCode::read);
        }
        append_line(text, item, item.line, last_area);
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

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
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
        std::unique_ptr<std::FILE, FileCloser> file;
        if (to_file) {
          // The run refused this name before the load; checked again, as
          // either file may have been replaced by a link since.
          if (platform::same_file(report.settings.output_file, report.settings.list_file)) {
            raise_phase_error(ErrorCode::create_output);
          }
          file.reset(platform::open_file(report.settings.output_file, "w"));
          if (file == nullptr) {
            raise_phase_error(ErrorCode::create_output);
          }
          std::setvbuf(file.get(), nullptr, _IOFBF, 1 << 16);
        }
        GroupLines lines;
        gather(report, lines);
        LineAtOffsetReader list(report.text_mode);
        if (!list.open(report.settings.list_file, &lines.image)) {
          raise_phase_error(ErrorCode::open);
        }
        StreamWriter file_out(file.get());
        Writer& out = to_file ? static_cast<Writer&>(file_out) : console.out;
        write_sections(out, to_file, report, lines, list, line.get());
        const bool flushed = out.flush();
        const bool closed = !to_file || std::fclose(file.release()) == 0;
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
