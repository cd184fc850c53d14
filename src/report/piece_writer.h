// The groups section's parts that both ways of reading the list share, and
// the pipeline that writes the section from the list in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "base/output.h"
#include "options/flavour.h"
#include "reader/list_stream.h"
#include "report/format_writer.h"
#include "report/report_model.h"

namespace trevik {

/// Writes the groups section in large pieces: a write per line would cost
/// more than the line itself.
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

/// The entry at `index` of `model` with its `line` (its line end, if any,
/// is dropped), for `format`, which stands in group number `group`.
ReportEntry report_entry(const ReportModel& model, std::size_t index, std::string_view line, std::int32_t group);

/// Writes the groups section of `model` in `format` through `list`, which
/// reads the list `file` from memory, in pieces of `piece_entries` entries,
/// formatted on up to `threads` threads: this one and helpers of `system`'s,
/// as many as it starts. A line that cannot be read ends it with
/// ErrorCode::read after what came before it; a lack of memory for a piece
/// raises std::bad_alloc once the pieces before it are written.
void write_pieces(SectionWriter& section, const ReportModel& model, const FormatWriter& format, TextMode text_mode,
                  platform::ReadableFile& file, std::size_t piece_entries, LineAtOffsetReader& list, unsigned threads,
                  platform::System& system);

}  // namespace trevik
