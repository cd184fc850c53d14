// The groups section's parts that both ways of reading the list share, and
// the pipeline that writes the section from the list in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "base/large_memory.h"
#include "base/output.h"
#include "options/flavour.h"
#include "reader/area_table.h"
#include "reader/list_stream.h"

namespace trevik {

/// What the groups section needs of one reported entry besides its line:
/// 8 bytes, for as many items as a list has entries.
struct ReportItem {
  std::int32_t area_index;
  bool leader;
};
static_assert(sizeof(ReportItem) == 8);

/// What the groups section needs before it starts: the list's image, when it
/// is taken, and each reported entry's area, role and line position.
struct GroupLines {
  /// Empty, its tables to come from `system`.
  explicit GroupLines(platform::System& system) : items(system), offsets(system) {}
  ListImage image;
  LargeVector<ReportItem> items;
  LargeVector<std::int64_t> offsets;
};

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

/// Appends the heading that opens each group and marks each change of area
/// within it, when `item` needs one.
void append_heading(std::string& text, const AreaTable& areas, const ReportItem& item, std::int32_t& last_area);

/// Appends `item`'s `line`; a leader's line ends its group.
void append_line(std::string& text, const ReportItem& item, std::string_view line, std::int32_t& last_area);

/// Writes the groups section of `lines` through `list`, which reads from
/// memory, in pieces of `piece_entries` entries, on a second thread as well
/// when `two_threads` (which reads through `system`). A line that cannot be
/// read ends it with ErrorCode::read after what came before it.
void write_pieces(SectionWriter& section, const GroupLines& lines, const AreaTable& areas, TextMode text_mode,
                  platform::System& system, std::size_t piece_entries, LineAtOffsetReader& list, bool two_threads);

}  // namespace trevik
