#include "report/report.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "base/large_memory.h"
#include "options/flavour.h"
#include "base/output.h"
#include "options/settings.h"
#include "platform/platform.h"
#include "reader/area_table.h"
#include "reader/list_stream.h"
#include "reader/load_pass.h"
#include "search/find_duplicates.h"

namespace trevik {

ListImagePolicy report_image_policy{std::size_t{32} << 20, 256, std::size_t{1} << 15, 4096};

namespace {

std::unique_ptr<char[]> new_line_buffer() {
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[LINE_BUFFER_SIZE]);
  if (buffer == nullptr) {
    raise_phase_error(ERR_NO_MEMORY);
  }
  return buffer;
}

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
  /// Writes `text` and empties it. Raises ERR_WRITE when that fails and
  /// writes are checked.
  void write(std::string& text) {
    const bool written = out_.write(text);
    text.clear();
    if (!written && check_writes_) {
      raise_phase_error(ERR_WRITE);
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

// Waits for a thread, if it runs, when it goes out of scope.
struct ThreadJoiner {
  std::thread& thread;
  ~ThreadJoiner() {
    if (thread.joinable()) {
      thread.join();
    }
  }
};

// A heading opens each group and marks each change of area within it.
void append_heading(std::string& text, const LineBatch::Item& item, std::int32_t& last_area) {
  if (item.area_index != last_area) {
    text += "Area: ";
    text += area_table.slots[static_cast<std::size_t>(item.area_index)].name.c_str();  // up to a NUL, as "%s"
    text += '\n';
    last_area = item.area_index;
  }
}

// Every entry's line gets one line end, also a line cut short or the last
// one of a list without its own: the next report line must not run on. A
// leader's adds an empty line.
void append_line(std::string& text, const LineBatch::Item& item, std::string_view line, std::int32_t& last_area) {
  text += "  ";
  if (!line.empty() && line.back() == '\n') {
    line.remove_suffix(1);
  }
  text += line;
  text += '\n';
  if (item.leader) {
    text += '\n';
    last_area = -1;
  }
}

std::size_t image_limit(const EntryList& results) {
  return list_image_limit(static_cast<std::size_t>(results.count > 0 ? results.count : 0));
}

// What the groups section needs before it starts: the list's image, when it
// is taken, and each reported entry's area, role and line position.
struct ReportInput {
  ListImage image;
  LargeVector<LineBatch::Item> items;
  LargeVector<std::int64_t> offsets;
};

// Each reported entry's area, role and line position, in report order.
void walk_results(const EntryList& results, ReportInput& input) {
  const std::size_t count = static_cast<std::size_t>(results.count > 0 ? results.count : 0);
  input.items.resize(count);
  input.offsets.resize(count);
  auto take = [&input](std::size_t index, const FileEntry* entry) {
    input.items[index] = {entry->area_index, entry->group_count != 0, {}};
    input.offsets[index] = entry->line_offset;
  };
  // With the order at hand, the entries are fetched a few places ahead.
  if (const EntryOrder* order = remembered_order(results)) {
    constexpr std::size_t AHEAD = 16;
    for (std::size_t i = 0; i < count; ++i) {
      if (i + AHEAD < count) {
        // The fields read may lie on either side of a cache line's end.
        __builtin_prefetch(&(*order)[i + AHEAD]->line_offset);
        __builtin_prefetch(&(*order)[i + AHEAD]->group_count);
      }
      take(i, (*order)[i]);
    }
    return;
  }
  // Else from both ends at once, along next and prev: two chains of cache
  // misses that overlap, where one chain would wait for each miss in turn.
  const FileEntry* front = results.head;
  const FileEntry* back = results.tail;
  std::size_t next_front = 0;
  std::size_t next_back = count;
  while (next_front < next_back) {
    take(next_front++, front);
    front = front->next;
    if (next_front < next_back) {
      take(--next_back, back);
      back = back->prev;
    }
  }
}

// Reads the image on a second thread while this one walks the results (the
// walk waits on memory far more than on work), or takes the image read
// beside the search once the walk is done.
void gather(const EntryList& results, const std::string& list_file, ListImagePrefetch* prefetched,
            ReportInput& input) {
  auto read_image = [&input, &results, &list_file]() noexcept {
    try {
      read_list_image(list_file, input.image, image_limit(results));
    } catch (const std::bad_alloc&) {
      // The image only saves time: without it the list is read in pieces,
      // and that reading reports what goes wrong.
      input.image = ListImage{};
    }
  };
  std::thread reader;
  if (prefetched == nullptr) {
    try {
      reader = std::thread(read_image);
    } catch (const std::system_error&) {
      read_image();
    }
  }
  {
    const ThreadJoiner joiner{reader};
    walk_results(results, input);
  }
  if (prefetched != nullptr) {
    input.image = prefetched->take(list_file);
    if (!input.image.holds(list_file)) {
      read_image();  // the list changed since: read as it is now
    }
  }
}

// Formats the entries [begin, end) of the groups section into `text`, their
// lines read through `list`, an image, with the lines a few entries ahead
// already on their way into the cache. Returns the first entry whose line
// cannot be read, its heading already in `text`, or `end`.
std::size_t format_items(const ReportInput& input, std::size_t begin, std::size_t end, LineAtOffsetReader& list,
                         std::string& text) {
  constexpr std::size_t AHEAD = 16;
  char line[LINE_BUFFER_SIZE];
  // Where the entry before `begin` left the heading.
  std::int32_t last_area = -1;
  if (begin > 0 && !input.items[begin - 1].leader) {
    last_area = input.items[begin - 1].area_index;
  }
  for (std::size_t i = begin; i < end; ++i) {
    if (i + AHEAD < end) {
      list.prefetch_line(input.offsets[i + AHEAD]);
    }
    const LineBatch::Item& item = input.items[i];
    append_heading(text, item, last_area);
    if (!list.read_line_at(input.offsets[i], line)) {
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
// up to that line's heading, and ends the report with ERR_READ.
class PieceWriter {
 public:
  PieceWriter(const ReportInput& input, std::size_t piece_entries)
      : input_(input),
        piece_entries_(piece_entries > 0 ? piece_entries : 1),
        pieces_((input.items.size() + piece_entries_ - 1) / piece_entries_) {}

  void write_all(SectionWriter& section, LineAtOffsetReader& list, bool two_threads) {
    std::thread helper;
    if (two_threads && pieces_ > 1) {
      try {
        helper = std::thread(&PieceWriter::help, this);
      } catch (const std::system_error&) {
        // This thread formats every piece itself.
      }
    }
    const HelperStopper stopper{*this, helper};
    std::unique_lock<std::mutex> lock(mutex_);
    while (next_write_ < pieces_) {
      Slot& slot = slot_of(next_write_);
      if (slot.done) {
        lock.unlock();
        if (slot.failed) {
          throw std::bad_alloc();
        }
        const std::size_t end = end_of(next_write_);
        section.write(slot.text);  // what came before an unreadable line stays in the report
        if (slot.stop < end) {
          raise_phase_error(ERR_READ);
        }
        lock.lock();
        slot.done = false;
        ++next_write_;
        changed_.notify_all();
      } else if (std::size_t piece = 0; take(piece)) {
        lock.unlock();
        format(piece, list);
        lock.lock();
        slot_of(piece).done = true;
      } else {
        changed_.wait(lock);  // the helper formats the piece due next
      }
    }
  }

 private:
  static constexpr std::size_t SLOTS = 4;

  struct Slot {
    std::string text;
    std::size_t stop = 0;  // as format_items returned it
    bool done = false;
    bool failed = false;   // no memory for the text
  };

  // Stops the helper and waits for it, also when the report ends early.
  struct HelperStopper {
    PieceWriter& writer;
    std::thread& helper;
    ~HelperStopper() {
      {
        const std::lock_guard<std::mutex> lock(writer.mutex_);
        writer.stopped_ = true;
      }
      writer.changed_.notify_all();
      if (helper.joinable()) {
        helper.join();
      }
    }
  };

  Slot& slot_of(std::size_t piece) { return slots_[piece % SLOTS]; }
  std::size_t end_of(std::size_t piece) const {
    return std::min(input_.items.size(), (piece + 1) * piece_entries_);
  }

  // The next piece, when its buffer is free. The caller holds the lock.
  bool take(std::size_t& piece) {
    if (next_piece_ >= pieces_ || next_piece_ >= next_write_ + SLOTS) {
      return false;
    }
    piece = next_piece_++;
    return true;
  }

  void format(std::size_t piece, LineAtOffsetReader& list) {
    Slot& slot = slot_of(piece);
    slot.text.clear();
    slot.stop = format_items(input_, piece * piece_entries_, end_of(piece), list, slot.text);
  }

  void help() noexcept {
    LineAtOffsetReader own(active_flavour().text_mode);
    own.open(input_.image.path, &input_.image);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] {
        return stopped_ || next_piece_ >= pieces_ || next_piece_ < next_write_ + SLOTS;
      });
      std::size_t piece = 0;
      if (stopped_ || !take(piece)) {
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
      changed_.notify_all();
    }
  }

  const ReportInput& input_;
  const std::size_t piece_entries_;
  const std::size_t pieces_;
  std::array<Slot, SLOTS> slots_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t next_piece_ = 0;  // the next piece to format
  std::size_t next_write_ = 0;  // the next piece to write
  bool stopped_ = false;
};

// The three sections. `check_writes` makes a failed entry line or area line
// an ERR_WRITE, as the file variant wants.
void write_sections(Writer& out, bool check_writes, const EntryList& results, ReportInput& input,
                    LineAtOffsetReader& list, char* line) {
  out.write("\nFiles with similar names:\n\n");
  SectionWriter section(out, check_writes);
  if (list.in_memory()) {
    // From memory the lines can be read in any order.
    const std::size_t two_threads = report_image_policy.two_threads;
    PieceWriter pieces(input, report_image_policy.piece_entries);
    pieces.write_all(section, list, two_threads > 0 && input.items.size() >= two_threads);
  } else {
    std::string text;
    std::int32_t last_area = -1;
    LineBatch batch;
    for (const FileEntry* entry = results.head; entry != nullptr;) {
      entry = batch.read(entry, list, line);
      for (const LineBatch::Item& item : batch.items()) {
        append_heading(text, item, last_area);
        if (item.line.data() == nullptr) {
          section.write(text);
          raise_phase_error(ERR_READ);
        }
        append_line(text, item, item.line, last_area);
        section.spill(text);
      }
    }
    section.write(text);
  }
  list.close();

  out.write("\n\nAreas with possible dupes:\n\n");
  for (std::int32_t slot = 0; slot <= area_table.area_count; ++slot) {
    const AreaSlot& area = area_table.slots[static_cast<std::size_t>(slot)];
    if (area.dupes != 0 && !out.print("%s: %4.4d\n", area.name.c_str(), area.dupes) && check_writes) {
      raise_phase_error(ERR_WRITE);
    }
  }

  out.write("\n\nStatistics:\n\n");
  out.print("Files checked:             %ld\n", static_cast<long>(file_count));
  out.print("No. of skipped files:      %ld\n", static_cast<long>(skipped_count));
  out.print("Areas checked for dupes:   %d\n", area_table.area_count);
  if (settings.max_size_difference == 0) {
    out.write("Max. filesize difference:  disabled\n");
  } else {
    out.print("Max. filesize difference:  %d %%\n", settings.max_size_difference);
  }
  if (settings.min_size == 0) {
    out.write("Min. filesize:             disabled\n");
  } else {
    out.print("Min. filesize:             %ld\n", static_cast<long>(settings.min_size));
  }
  out.print("No. of possible dupes:     %ld\n", static_cast<long>(dupe_count));
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

std::size_t list_image_limit(std::size_t entries) {
  // The image costs as much memory as the list: a list of a few entries
  // among huge lines is read in pieces instead.
  const std::size_t for_entries = report_image_policy.per_entry * entries;
  return std::min(LIST_IMAGE_MAX_SIZE, std::max(report_image_policy.floor, for_entries));
}

int print_report(const EntryList& results, const std::string& list_file, ListImagePrefetch* prefetched) {
  try {
    std::unique_ptr<char[]> line = new_line_buffer();
    ReportInput input;
    gather(results, list_file, prefetched, input);
    LineAtOffsetReader list(active_flavour().text_mode);
    if (!list.open(list_file, &input.image)) {
      raise_phase_error(ERR_OPEN);
    }
    Writer& out = console_out();
    write_sections(out, false, results, input, list, line.get());
    // Buffered output shows a failed write only now: a lost report must not
    // pass for a complete one.
    if (!out.flush()) {
      raise_phase_error(ERR_WRITE);
    }
    return 0;
  } catch (const PhaseError& error) {
    report_error(error.code);
    return error.code;
  } catch (const std::bad_alloc&) {
    report_error(ERR_NO_MEMORY);
    return ERR_NO_MEMORY;
  }
}

int write_report_file(const EntryList& results, const std::string& output_file, const std::string& list_file,
                      ListImagePrefetch* prefetched) {
  try {
    std::unique_ptr<char[]> line = new_line_buffer();
    // Truncating the list itself would destroy it.
    if (platform::same_file(output_file, list_file)) {
      raise_phase_error(ERR_CREATE_OUTPUT);
    }
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(output_file.c_str(), "w"));
    if (file == nullptr) {
      raise_phase_error(ERR_CREATE_OUTPUT);
    }
    std::setvbuf(file.get(), nullptr, _IOFBF, 1 << 16);
    ReportInput input;
    gather(results, list_file, prefetched, input);
    LineAtOffsetReader list(active_flavour().text_mode);
    if (!list.open(list_file, &input.image)) {
      raise_phase_error(ERR_OPEN);
    }
    StreamWriter out(file.get());
    write_sections(out, true, results, input, list, line.get());
    // A failed final flush, or any failed write before it, loses lines.
    const bool flushed = out.flush();
    const bool closed = std::fclose(file.release()) == 0;
    if (!flushed || !closed) {
      raise_phase_error(ERR_WRITE);
    }
    return 0;
  } catch (const PhaseError& error) {
    report_error(error.code);
    return error.code;
  } catch (const std::bad_alloc&) {
    report_error(ERR_NO_MEMORY);
    return ERR_NO_MEMORY;
  }
}

}  // namespace trevik
