#include "report/piece_writer.h"

#include <algorithm>
#include <array>
#include <new>
#include <optional>

#include "base/locking.h"
#include "base/worker.h"
#include "report/report_texts.h"

namespace trevik {

void append_heading(std::string& text, const AreaTable& areas, const ReportItem& item, std::int32_t& last_area) {
  if (item.area_index != last_area) {
    append_area_heading(text, areas.slots[static_cast<std::size_t>(item.area_index)]);
    last_area = item.area_index;
  }
}

void append_line(std::string& text, const ReportItem& item, std::string_view line, std::int32_t& last_area) {
  append_entry_line(text, line, item.leader);
  if (item.leader) {
    last_area = -1;
  }
}

namespace {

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
    const ReportItem& item = lines.items[i];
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
  PieceWriter(const GroupLines& lines, const AreaTable& areas, TextMode text_mode, platform::System& system,
              std::size_t piece_entries)
      : lines_(lines),
        areas_(areas),
        text_mode_(text_mode),
        system_(system),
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
      const std::size_t due = next_write_ % SLOTS;
      if (done_[due]) {
        const std::size_t end = end_of(next_write_);
        const bool failed = failed_[due];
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
        done_[due] = false;
        ++next_write_;
        if (helper) {
          helper->notify();
        }
      } else if (std::size_t piece = 0; take(piece)) {
        lock.unlock();
        format(piece, list);
        lock.lock();
        done_[piece % SLOTS] = true;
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
  };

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
    Slot& slot = slots_[piece % SLOTS];
    slot.text.clear();
    slot.stop = format_items(lines_, areas_, piece * piece_entries_, end_of(piece), list, slot.text);
  }

  // The helper's share: the next piece whenever there is one to take. A
  // lack of memory for a piece's text is kept in its slot, so that the
  // pieces before it are written first.
  void help(Worker& self) {
    LineAtOffsetReader own(text_mode_, system_);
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
      failed_[piece % SLOTS] = failed;
      done_[piece % SLOTS] = true;
      self.notify();
    }
  }

  // Only read while both threads run: these need no mutex.
  const GroupLines& lines_;
  const AreaTable& areas_;
  const TextMode text_mode_;
  platform::System& system_;
  const std::size_t piece_entries_;
  const std::size_t pieces_;
  Mutex mutex_;
  // A slot needs no mutex: it belongs to the thread that took its piece
  // until the piece is marked done, then to the writing thread until it
  // counts the piece written; both marks are made under the mutex, and no
  // thread takes the slot's next piece before that count.
  std::array<Slot, SLOTS> slots_;
  std::array<bool, SLOTS> done_ GUARDED_BY(mutex_){};    // the slot's piece is formatted
  std::array<bool, SLOTS> failed_ GUARDED_BY(mutex_){};  // no memory for its text
  std::size_t next_piece_ GUARDED_BY(mutex_) = 0;        // the next piece to format
  std::size_t next_write_ GUARDED_BY(mutex_) = 0;        // the next piece to write
};

}  // namespace

void write_pieces(SectionWriter& section, const GroupLines& lines, const AreaTable& areas, TextMode text_mode,
                  platform::System& system, std::size_t piece_entries, LineAtOffsetReader& list, bool two_threads) {
  PieceWriter pieces(lines, areas, text_mode, system, piece_entries);
  pieces.write_all(section, list, two_threads);
}

}  // namespace trevik
