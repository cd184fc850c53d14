#include "report/piece_writer.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <new>
#include <vector>

#include "base/locking.h"
#include "base/numbers.h"
#include "base/worker.h"
#include "reader/load_pass.h"
#include "report/report_texts.h"

namespace trevik {

bool line_gives_entry(const ReportModel& model, std::size_t index, std::string_view line) {
  if (!line.empty() && line.back() == '\n') {
    line.remove_suffix(1);
  }
  // The key as the load makes it (make_key of the name), in one pass over
  // the line: the letters and digits before the name's first dot, at most 8.
  char bytes[KEY_MAX_LENGTH] = {};
  if (!line.empty() && line[0] != '.') {
    int length = 0;
    const std::size_t end = std::min(line.size(), static_cast<std::size_t>(NAME_MAX_LENGTH));
    for (std::size_t at = 0; at < end && length < KEY_MAX_LENGTH; ++at) {
      const char c = line[at];
      if (c == ' ' || c == '\t' || c == '\0' || c == '.') {
        break;
      }
      if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
        bytes[length++] = c;
      }
    }
  }
  const std::uint64_t key = packed_key(bytes, KEY_MAX_LENGTH);
  if (key != model.keys[index]) {
    return false;
  }
  const std::int32_t column = model.settings.size_column;
  if (column == 0 || column < 0 || static_cast<std::size_t>(column) >= line.size()) {
    return true;  // the load may have read the size from a line below
  }
  // Blanks up to the line's end: the load went on into the lines below.
  std::size_t at = static_cast<std::size_t>(column);
  while (at < line.size() && is_scanf_space(line[at])) {
    ++at;
  }
  if (at == line.size()) {
    return true;
  }
  // The number there, read as the load reads it (scan_int32), within the
  // line: a view of it may have no NUL behind it.
  bool negative = false;
  if (line[at] == '+' || line[at] == '-') {
    negative = line[at++] == '-';
  }
  std::int64_t magnitude = 0;
  bool digits = false;
  for (; at < line.size() && line[at] >= '0' && line[at] <= '9'; ++at) {
    digits = true;
    if (magnitude <= INT32_MAX) {
      magnitude = magnitude * 10 + (line[at] - '0');
    }
  }
  const std::int64_t value = !digits ? 0 : negative ? -magnitude : magnitude;
  return std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX) == model.sizes[index];
}

ReportEntry report_entry(const ReportModel& model, std::size_t index, std::string_view line, std::int32_t group) {
  const ReportItem& item = model.items[index];
  const bool opens_group = index == 0 || model.items[index - 1].leader;
  if (!line.empty() && line.back() == '\n') {
    line.remove_suffix(1);
  }
  return ReportEntry{
      index, item.area_index, item.leader, opens_group, opens_group ? -1 : model.items[index - 1].area_index, group,
      line};
}

namespace {

// Formats the entries [begin, end) of the groups section into `text`, their
// lines read through `list`, an image, with the lines a few entries ahead
// already on their way into the cache; `group` is the number of the group
// that the entry at `begin` stands in. Returns the first entry whose line
// cannot be read, or `end`.
std::size_t format_items(const ReportModel& model, const FormatWriter& format, std::size_t begin, std::size_t end,
                         std::int32_t group, LineAtOffsetReader& list, std::string& text) {
  constexpr std::size_t AHEAD = 16;
  char line[LINE_BUFFER_SIZE];
  for (std::size_t i = begin; i < end; ++i) {
    if (i + AHEAD < end) {
      list.prefetch_line(model.offsets[i + AHEAD]);
    }
    if (!list.read_line_at(model.offsets[i], line)) {
      format.before_line(text, model, report_entry(model, i, std::string_view(), group));
      return i;
    }
    const std::string_view read(line);  // measured once
    if (!line_gives_entry(model, i, read)) {
      format.before_line(text, model, report_entry(model, i, std::string_view(), group));
      return i;
    }
    format.entry(text, model, report_entry(model, i, read, group));
    if (model.items[i].leader) {
      ++group;
    }
  }
  return end;
}

// The groups section from the list's image, cut into pieces of entries.
// This thread and, for many entries, up to `threads` - 1 helpers take the
// next piece in turn and format it into one of a few buffers, two for each
// thread; this thread writes the pieces out in order as they are done, and
// formats one itself only while the piece due next is not done. So no
// thread idles while there is a piece to take, and the section never waits
// in memory as a whole: the buffers are reused. A piece that meets an
// unreadable line is written up to that line's heading, and ends the report
// with ErrorCode::read.
class PieceWriter {
 public:
  PieceWriter(const ReportModel& model, const FormatWriter& format, TextMode text_mode, platform::ReadableFile& file,
              std::size_t piece_entries, unsigned threads)
      : model_(model),
        format_(format),
        text_mode_(text_mode),
        file_(file),
        piece_entries_(piece_entries > 0 ? piece_entries : 1),
        pieces_((model.items.size() + piece_entries_ - 1) / piece_entries_),
        threads_(std::max(1u, threads)),
        groups_(pieces_),
        slots_(SLOTS_PER_THREAD * threads_),
        marks_(slots_.size()) {
    // The number of the group each piece begins in.
    std::int32_t group = 1;
    for (std::size_t i = 0; i < model.items.size(); ++i) {
      if (i % piece_entries_ == 0) {
        groups_[i / piece_entries_] = group;
      }
      group += model.items[i].leader ? 1 : 0;
    }
  }

  void write_all(platform::System& system, SectionWriter& section, LineAtOffsetReader& list) {
    // Stopped and waited for on every way out, the early ones too.
    std::vector<std::unique_ptr<Worker>> helpers;
    while (helpers.size() + 1 < threads_ && helpers.size() + 1 < pieces_) {
      const std::size_t index = helpers.size();
      auto helper = std::make_unique<Worker>(system, mutex_, [this, index](Worker& self) { help(self, index); });
      if (!helper->started()) {
        break;  // fewer threads; with none, this one formats every piece itself
      }
      helpers.push_back(std::move(helper));
    }
    MutexLock lock(mutex_);
    while (next_write_ < pieces_) {
      const std::size_t due = next_write_ % slots_.size();
      if (marks_[due].done) {
        const std::size_t end = end_of(next_write_);
        const bool failed = marks_[due].failed;
        lock.unlock();
        if (failed) {
          throw std::bad_alloc();
        }
        Slot& slot = slots_[due];
        section.write(slot.text);  // what came before an unreadable line stays in the report
        if (slot.stop < end) {
          raise_phase_error(ErrorCode::read);
        }
        lock.lock();
        marks_[due].done = false;
        ++next_write_;
        for (const std::unique_ptr<Worker>& helper : helpers) {
          helper->notify();  // a buffer is free
        }
      } else if (std::size_t piece = 0; take(piece)) {
        lock.unlock();
        const bool failed = format(piece, list);
        lock.lock();
        marks_[piece % slots_.size()].failed = failed;
        marks_[piece % slots_.size()].done = true;
      } else {
        // A piece not done that this thread cannot take is a helper's:
        // alone, this thread can always take the piece due next.
        helpers[marks_[due].helper]->wait(lock);
      }
    }
    lock.unlock();
    for (const std::unique_ptr<Worker>& helper : helpers) {
      helper->stop();  // it has no piece left to take anyway
    }
    for (const std::unique_ptr<Worker>& helper : helpers) {
      helper->join();
    }
  }

 private:
  static constexpr std::size_t SLOTS_PER_THREAD = 2;

  struct Slot {
    std::string text;
    std::size_t stop = 0;  // as format_items returned it
  };

  // What the threads tell each other of a slot's piece.
  struct Mark {
    bool done = false;       // formatted
    bool failed = false;     // no memory for its text
    std::size_t helper = 0;  // which helper took it, when one did
  };

  std::size_t end_of(std::size_t piece) const { return std::min(model_.items.size(), (piece + 1) * piece_entries_); }

  // The next piece, when its buffer is free.
  bool take(std::size_t& piece) REQUIRES(mutex_) {
    if (next_piece_ >= pieces_ || next_piece_ >= next_write_ + slots_.size()) {
      return false;
    }
    piece = next_piece_++;
    return true;
  }

  // Formats `piece` into its slot; true when there was no memory for its
  // text, which the writing thread raises when the piece is due, so that
  // the pieces before it are written first.
  bool format(std::size_t piece, LineAtOffsetReader& list) {
    Slot& slot = slots_[piece % slots_.size()];
    slot.text.clear();
    try {
      slot.stop = format_items(model_, format_, piece * piece_entries_, end_of(piece), groups_[piece], list, slot.text);
    } catch (const std::bad_alloc&) {
      return true;
    }
    return false;
  }

  // The share of the helper `index`: the next piece whenever there is one
  // to take.
  void help(Worker& self, std::size_t index) {
    LineAtOffsetReader own(text_mode_);
    static_cast<void>(own.open(file_, &model_.image));  // from memory: nothing to allocate
    MutexLock lock(mutex_);
    for (;;) {
      while (!self.stop_requested(lock) && next_piece_ < pieces_ && next_piece_ >= next_write_ + slots_.size()) {
        self.wait(lock);
      }
      std::size_t piece = 0;
      if (self.stop_requested(lock) || !take(piece)) {
        return;
      }
      Mark& mark = marks_[piece % slots_.size()];
      mark.helper = index;
      lock.unlock();
      const bool failed = format(piece, own);
      lock.lock();
      mark.failed = failed;
      mark.done = true;
      self.notify();
    }
  }

  // Only read while the threads run: these need no mutex.
  const ReportModel& model_;
  const FormatWriter& format_;
  const TextMode text_mode_;
  platform::ReadableFile& file_;
  const std::size_t piece_entries_;
  const std::size_t pieces_;
  const unsigned threads_;
  std::vector<std::int32_t> groups_;  // the group number each piece begins in
  Mutex mutex_;
  // A slot needs no mutex: it belongs to the thread that took its piece
  // until the piece is marked done, then to the writing thread until it
  // counts the piece written; both marks are made under the mutex, and no
  // thread takes the slot's next piece before that count.
  std::vector<Slot> slots_;
  std::vector<Mark> marks_ GUARDED_BY(mutex_);     // one for each slot
  std::size_t next_piece_ GUARDED_BY(mutex_) = 0;  // the next piece to format
  std::size_t next_write_ GUARDED_BY(mutex_) = 0;  // the next piece to write
};

}  // namespace

void write_pieces(SectionWriter& section, const ReportModel& model, const FormatWriter& format, TextMode text_mode,
                  platform::ReadableFile& file, std::size_t piece_entries, LineAtOffsetReader& list, unsigned threads,
                  platform::System& system) {
  PieceWriter pieces(model, format, text_mode, file, piece_entries, threads);
  pieces.write_all(system, section, list);
}

}  // namespace trevik
