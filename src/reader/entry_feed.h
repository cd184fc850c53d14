// The entries of a list file, assembled by a LineReader on a thread of their
// own while the load pass builds records from the ones already read: the
// two halves of the load pass run side by side on two cores.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/locking.h"
#include "base/worker.h"
#include "options/flavour.h"
#include "reader/line_reader.h"

namespace trevik {

/// One assembled entry, as LineReader::next_entry gives it.
struct FedEntry {
  const char* text;    ///< NUL-terminated, valid until the next call
  std::size_t length;  ///< characters before the NUL
  std::int64_t line_offset;
  std::int32_t area_index;  ///< area_count when the entry was assembled
};

class EntryFeed {
 public:
  /// Starts reading the list `file` with the rules of `mode`, into
  /// `areas`, assembling entries in `entry_text`. Nothing may touch `areas`
  /// until the feed is closed, nor `file` go before it.
  /// Without `threaded`, or when no thread can be started, the caller's
  /// thread reads a batch whenever it needs one.
  EntryFeed(platform::System& system, platform::ReadableFile& file, std::unique_ptr<EntryText> entry_text,
            TextMode mode, AreaTable& areas, const Settings& settings, bool threaded = true);
  ~EntryFeed();
  EntryFeed(const EntryFeed&) = delete;
  EntryFeed& operator=(const EntryFeed&) = delete;

  /// The next entry; false after the last. Raises, in file order, the
  /// errors of reading (ErrorCode::read, ErrorCode::tell, ErrorCode::too_many_areas,
  /// ErrorCode::no_memory).
  bool next(FedEntry& entry);

  /// Stops the reading and waits for it. Safe to call more than once.
  /// Raises what the reading thread raised outside the entries' errors
  /// (std::bad_alloc).
  void close();

 private:
  // Entries in file order, texts packed one after another.
  struct Batch {
    std::vector<char> text;
    std::vector<std::size_t> starts;
    std::vector<std::int64_t> offsets;
    std::vector<std::int32_t> areas;
    ErrorCode error = ErrorCode::none;  ///< raised once the batch's entries are taken
    bool last = false;                  ///< no batch follows
    void clear() {
      text.clear();
      starts.clear();
      offsets.clear();
      areas.clear();
      error = ErrorCode::none;
      last = false;
    }
  };

  void fill(Batch& batch);         // reads the next entries into `batch`
  void produce(Worker& producer);  // the reading thread
  void take_batch();               // moves to the next batch
  void close_list_file();

  // The reading side: the reading thread's while it runs, the consumer's
  // when there is none, and after close(). Whoever reads holds `reading_` a
  // batch at a time, never contended, so that the analysis sees every touch
  // of the area table and of the reader that fills it.
  platform::ReadableFile& file_;
  Mutex reading_;
  LineReader reader_ GUARDED_BY(reading_);
  AreaTable& areas_ GUARDED_BY(reading_);
  std::unique_ptr<EntryText> entry_text_ GUARDED_BY(reading_);
  bool opened_ GUARDED_BY(reading_) = false;

  // Handing over. Without a thread the consumer fills batches itself.
  Mutex mutex_;
  std::deque<std::unique_ptr<Batch>> full_ GUARDED_BY(mutex_);
  std::vector<std::unique_ptr<Batch>> empty_ GUARDED_BY(mutex_);

  // The consuming side: the reading thread never touches these, and a batch
  // is the one side's or the other's as the lists above hand it over.
  bool threaded_ = false;
  std::unique_ptr<Batch> current_;
  std::size_t next_index_ = 0;

  std::optional<Worker> producer_;  // last: it starts once the rest is in place
};

}  // namespace trevik
