// The report as one model: what every format of it shows, gathered once.
// The formats differ only in how they write it (format_writer.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/large_memory.h"
#include "options/settings.h"
#include "reader/area_table.h"
#include "reader/list_stream.h"
#include "report/report_texts.h"

namespace trevik {

/// What the groups section needs of one reported entry besides its line:
/// 8 bytes, for as many items as a list has entries.
struct ReportItem {
  std::int32_t area_index;
  bool leader;
};
static_assert(sizeof(ReportItem) == 8);

/// What the report reports: the groups, as each entry's area, role, line
/// position and size in report order (each group its members in list
/// order, then its leader), the list's image when it is taken, the area
/// counts and the run's figures. Sizes and line numbers are gathered only
/// for a format that shows them.
struct ReportModel {
  /// Empty, its tables to come from `system`.
  ReportModel(platform::System& system, const AreaTable& areas, const Settings& settings, const ReportCounts& counts,
              const char* program_name)
      : areas(areas),
        settings(settings),
        counts(counts),
        program_name(program_name),
        items(system),
        offsets(system),
        keys(system),
        sizes(system),
        line_numbers(system) {}

  const AreaTable& areas;
  const Settings& settings;  ///< the list's name, the -f values, the charset
  const ReportCounts& counts;
  const char* program_name;  ///< "trevik" or "Trevik2"
  ListImage image;
  LargeVector<ReportItem> items;
  LargeVector<std::int64_t> offsets;       ///< where each item's line begins
  LargeVector<std::uint64_t> keys;         ///< each item's key, by packed_key
  LargeVector<std::int32_t> sizes;         ///< each item's size, when gathered or read from the list
  LargeVector<std::int64_t> line_numbers;  ///< each item's line, from 1, when gathered
};

/// A key of up to 8 characters in one word, for comparing keys at once:
/// its characters in order, then zeros.
inline std::uint64_t packed_key(const char* key, int length) {
  char bytes[8] = {};
  std::memcpy(bytes, key, static_cast<std::size_t>(length < 0 ? 0 : length > 8 ? 8 : length));
  std::uint64_t packed;
  std::memcpy(&packed, bytes, sizeof packed);
  return packed;
}

/// Whether `line`, read back at the offset of the model's entry `index`,
/// still gives that entry: its key, and its size where sizes are read and
/// the line holds the size's column. A list that changed in place while the
/// program ran gives another.
bool line_gives_entry(const ReportModel& model, std::size_t index, std::string_view line);

/// One reported entry as a format writes it.
struct ReportEntry {
  std::size_t index;  ///< in report order
  std::int32_t area_index;
  bool leader;                 ///< ends its group
  bool opens_group;            ///< the first entry of its group
  std::int32_t previous_area;  ///< of the entry before it in its group; -1 for the first
  std::int32_t group;          ///< the group's number, from 1
  std::string_view line;       ///< as read back, without its line end
};

}  // namespace trevik
