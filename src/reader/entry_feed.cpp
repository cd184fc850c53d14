/*
 * Reads a list file ahead of its consumer and passes the entries over in batches that circulate
 * between two queues. fill() packs entries into an empty batch, full_ carries it to next(), and
 * take_batch() returns the used one to empty_. With a reading thread, produce() drives fill();
 * without one, take_batch() calls it on the consumer's thread. The queues have a mutex apart from
 * the reader's, so batches can change hands while another is being read. A reading error travels
 * inside its batch and surfaces in next() after the entries before it.
 */
#include "reader/entry_feed.h"

#include <cstring>
#include <new>
#include <utility>

#include "base/errors.h"

namespace trevik {

namespace {
// Small enough that the first entries arrive at once, large enough that
// handing a batch over costs next to nothing.
constexpr std::size_t BATCH_ENTRIES = 4096;
// Also bounds the read-ahead: while the consumer holds one batch, at most three others, 12,288
// entries, are filled or being filled.
constexpr std::size_t BATCHES = 4;
}  // namespace

EntryFeed::EntryFeed(platform::System& system, platform::ReadableFile& file, std::unique_ptr<EntryText> entry_text,
                     TextMode mode, AreaTable& areas, const Settings& settings, bool threaded)
    : file_(file), reader_(mode, areas, settings), areas_(areas), entry_text_(std::move(entry_text)) {
  for (std::size_t i = 0; i < BATCHES; ++i) {
    empty_.push_back(std::make_unique<Batch>());
  }
  if (threaded) {
    // Without a thread of its own, the consumer reads for itself.
    producer_.emplace(system, mutex_, [this](Worker& producer) { produce(producer); });
    threaded_ = producer_->started();
  }
}

EntryFeed::~EntryFeed() {
  producer_.reset();  // stops it and waits; a failure of its own matters only to close()
  close_list_file();
}

void EntryFeed::close() {
  if (producer_) {
    producer_->stop();
    producer_->join();
    producer_.reset();
  }
  close_list_file();
}

void EntryFeed::close_list_file() {
  const MutexLock lock(reading_);
  reader_.close_list_file();
}

void EntryFeed::fill(Batch& batch) {
  const MutexLock lock(reading_);
  batch.clear();
  try {
    if (!opened_) {
      opened_ = true;
      reader_.open_list_file(file_);
    }
    while (batch.starts.size() < BATCH_ENTRIES) {
      if (!reader_.next_entry(*entry_text_)) {
        batch.last = true;
        break;
      }
      const char* text = entry_text_->text.get();
      const std::size_t length = text_length(*entry_text_);
      batch.starts.push_back(batch.text.size());
      batch.text.insert(batch.text.end(), text, text + length);
      batch.text.push_back('\0');
      batch.offsets.push_back(entry_text_->line_offset);
      // Copied for each entry, since the reader may be several areas further on by the time the
      // consumer gets here.
      batch.areas.push_back(areas_.area_count);
    }
  } catch (const PhaseError& error) {
    batch.error = error.code;
    batch.last = true;
  } catch (const std::bad_alloc&) {
    batch.error = ErrorCode::no_memory;
    batch.last = true;
  }
  if (batch.last) {
    reader_.close_list_file();
  }
}

void EntryFeed::produce(Worker& producer) {
  for (;;) {
    std::unique_ptr<Batch> batch;
    {
      MutexLock lock(mutex_);
      while (!producer.stop_requested(lock) && empty_.empty()) {
        producer.wait(lock);
      }
      if (producer.stop_requested(lock)) {
        return;
      }
      batch = std::move(empty_.back());
      empty_.pop_back();
    }
    fill(*batch);
    const bool last = batch->last;
    {
      const MutexLock lock(mutex_);
      full_.push_back(std::move(batch));
    }
    producer.notify();
    if (last) {
      return;
    }
  }
}

void EntryFeed::take_batch() {
  if (!threaded_) {
    if (current_ == nullptr) {
      const MutexLock lock(mutex_);  // nobody else is there to take it
      current_ = std::move(empty_.back());
      empty_.pop_back();
    }
    fill(*current_);
  } else {
    MutexLock lock(mutex_);
    if (current_ != nullptr) {
      // Goes back before the wait, so that the reading thread can refill it; text pointers into it
      // end here.
      empty_.push_back(std::move(current_));
      producer_->notify();
    }
    // Raises what the reading thread raised, should it end without a batch.
    while (full_.empty()) {
      producer_->wait(lock);
    }
    current_ = std::move(full_.front());
    full_.pop_front();
  }
  next_index_ = 0;
}

bool EntryFeed::next(FedEntry& entry) {
  for (;;) {
    if (current_ != nullptr && next_index_ < current_->starts.size()) {
      const std::size_t start = current_->starts[next_index_];
      entry.text = current_->text.data() + start;
      // Each text is followed by its NUL, then the next text.
      const std::size_t end =
          next_index_ + 1 < current_->starts.size() ? current_->starts[next_index_ + 1] : current_->text.size();
      // The 1 is the NUL: "ab" and "cde" start at 0 and 3 in 7 bytes, giving 3 - 0 - 1 = 2 and 7 -
      // 3 - 1 = 3.
      entry.length = end - start - 1;
      entry.line_offset = current_->offsets[next_index_];
      entry.area_index = current_->areas[next_index_];
      ++next_index_;
      return true;
    }
    // The last batch is kept, so later calls end here instead of waiting for one that never comes.
    // Its error is cleared as it is raised; calls after that return false.
    if (current_ != nullptr && current_->last) {
      if (current_->error != ErrorCode::none) {
        raise_phase_error(std::exchange(current_->error, ErrorCode::none));
      }
      return false;
    }
    take_batch();
  }
}

}  // namespace trevik
