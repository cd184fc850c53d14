// The pipeline that formats the groups section in pieces on several threads:
// the pieces are written in order whatever order they are done in, and
// only a few of them wait in memory at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>

#include "base/output.h"
#include "options/flavour.h"
#include "platform/platform.h"
#include "reader/list_stream.h"
#include "report/format_writer.h"
#include "report/piece_writer.h"
#include "report/report_model.h"
#include "support/records.h"
#include "support/test_support.h"

using namespace trevik;
using trevik::test::RunRecords;
using trevik::test::TempDir;

namespace {

constexpr std::size_t ENTRIES = 400;
constexpr unsigned THREADS = 8;

// Each entry as its index on a line. With `hold`, the first entry is held
// up until another thread has formatted a later one, then until many later
// ones are formatted or a while has passed: so later pieces are done before
// the first, and a pipeline that formats ahead without bound shows it. The
// entry `no_memory_at` finds no memory for its text.
class HoldingFormat final : public FormatWriter {
 public:
  explicit HoldingFormat(bool hold = true, std::size_t no_memory_at = ENTRIES)
      : hold_(hold), no_memory_at_(no_memory_at) {}

  void begin(Writer&, const ReportModel&, bool) override {}
  void end(Writer&, const ReportModel&, bool) const override {}

  void entry(std::string& text, const ReportModel&, const ReportEntry& entry) const override {
    std::unique_lock lock(mutex_);
    if (hold_ && entry.index == 0) {
      // With two threads or more, another one takes the next piece.
      seen_others_first_ = changed_.wait_for(lock, std::chrono::seconds(30), [this] { return formatted_ > 0; });
      changed_.wait_for(lock, std::chrono::milliseconds(200), [this] { return formatted_ >= 64; });
    }
    if (entry.index == no_memory_at_) {
      throw std::bad_alloc();
    }
    ++formatted_;
    changed_.notify_all();
    text += std::to_string(entry.index) + "\n";
  }

  std::size_t formatted() const {
    const std::lock_guard lock(mutex_);
    return formatted_;
  }
  bool seen_others_first() const {
    const std::lock_guard lock(mutex_);
    return seen_others_first_;
  }

 private:
  const bool hold_;
  const std::size_t no_memory_at_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  mutable std::size_t formatted_ = 0;
  mutable bool seen_others_first_ = false;
};

// Collects the section, and how far the formatting was ahead of it at the
// worst: the entries formatted but not yet written when a piece came.
class AheadWriter final : public Writer {
 public:
  explicit AheadWriter(const HoldingFormat& format) : format_(format) {}
  bool write(std::string_view text) override {
    text_.append(text);
    written_ += static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    const std::size_t formatted = format_.formatted();
    most_ahead_ = std::max(most_ahead_, formatted - written_);
    return true;
  }
  bool flush() override { return true; }
  const std::string& text() const { return text_; }
  std::size_t most_ahead() const { return most_ahead_; }

 private:
  const HoldingFormat& format_;
  std::string text_;
  std::size_t written_ = 0;
  std::size_t most_ahead_ = 0;
};

class PieceWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string list;
    for (std::size_t i = 0; i < ENTRIES; ++i) {
      offsets_[i] = static_cast<std::int64_t>(list.size());
      list += "F" + std::to_string(1000 + i) + ".ZIP  line\n";
    }
    file_ = platform::real_system().open_readable(dir_.write("many.lst", list));
    ASSERT_NE(file_, nullptr);
  }

  // The section of ENTRIES one-entry groups, pieces of `piece_entries`
  // formatted by up to `threads` threads.
  std::string write(const HoldingFormat& format, AheadWriter& out, std::size_t piece_entries, unsigned threads) {
    ReportModel model(platform::real_system(), records_.areas, records_.settings, counts_, "trevik");
    if (!map_list_image(*file_, model.image)) {
      read_list_image(platform::real_system(), *file_, model.image);
    }
    model.items.resize(ENTRIES);
    model.offsets.resize(ENTRIES);
    model.keys.resize(ENTRIES);
    for (std::size_t i = 0; i < ENTRIES; ++i) {
      model.items[i] = {0, true};
      model.offsets[i] = offsets_[i];
      const std::string key = "F" + std::to_string(1000 + i);
      model.keys[i] = packed_key(key.data(), static_cast<int>(key.size()));
    }
    LineAtOffsetReader list(OS2_FLAVOUR.text_mode);
    EXPECT_TRUE(list.open(*file_, &model.image));
    SectionWriter section(out, true);
    write_pieces(section, model, format, OS2_FLAVOUR.text_mode, *file_, piece_entries, list, threads,
                 platform::real_system());
    return out.text();
  }

  // The indexes from 0 up to `end`.
  static std::string every_index(std::size_t end = ENTRIES) {
    std::string text;
    for (std::size_t i = 0; i < end; ++i) {
      text += std::to_string(i) + "\n";
    }
    return text;
  }

  TempDir dir_;
  std::unique_ptr<platform::ReadableFile> file_;
  std::int64_t offsets_[ENTRIES] = {};
  RunRecords records_;
  ReportCounts counts_;
};

// The first piece is done last of many, yet written first, and the rest in
// order behind it.
TEST_F(PieceWriterTest, PiecesDoneOutOfOrderAreWrittenInOrder) {
  for (const std::size_t piece : {std::size_t{1}, std::size_t{3}}) {
    SCOPED_TRACE(piece);
    HoldingFormat format;
    AheadWriter out(format);
    EXPECT_EQ(write(format, out, piece, THREADS), every_index());
    EXPECT_TRUE(format.seen_others_first());
  }
}

// While the first piece is held up, the other threads format only as far
// as the few buffers reach: far fewer entries than the section holds.
TEST_F(PieceWriterTest, OnlyAFewPiecesWaitInMemory) {
  HoldingFormat format;
  AheadWriter out(format);
  EXPECT_EQ(write(format, out, 1, THREADS), every_index());
  EXPECT_LT(out.most_ahead(), ENTRIES / 4);
}

// A piece that finds no memory for its text ends the section once the
// pieces before it are written, whichever thread formatted it.
TEST_F(PieceWriterTest, ALackOfMemoryIsRaisedAfterThePiecesBeforeIt) {
  constexpr std::size_t NO_MEMORY_AT = 250;
  for (const unsigned threads : {1u, 2u, THREADS}) {
    for (const std::size_t piece : {std::size_t{1}, std::size_t{3}}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, pieces of " + std::to_string(piece));
      HoldingFormat format(false, NO_MEMORY_AT);
      AheadWriter out(format);
      EXPECT_THROW(write(format, out, piece, threads), std::bad_alloc);
      EXPECT_EQ(out.text(), every_index(NO_MEMORY_AT / piece * piece));
    }
  }
}

}  // namespace
