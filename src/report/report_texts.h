// The report's texts, byte for byte, in one place: the groups section's
// headings and entry lines, the per-area counts and the statistics.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/output.h"
#include "options/settings.h"
#include "reader/area_table.h"

namespace trevik {

inline constexpr std::string_view GROUPS_HEADING = "\nFiles with similar names:\n\n";
inline constexpr std::string_view AREAS_HEADING = "\n\nAreas with possible dupes:\n\n";

/// The run's counters that the statistics show.
struct ReportCounts {
  std::int32_t file_count = 0;
  std::int32_t skipped_count = 0;
  std::int32_t dupe_count = 0;
};

/// "Area: %s\n" with the area's name, up to its first NUL as "%s" takes it.
void append_area_heading(std::string& text, const AreaSlot& area);

/// An entry's line: two blanks, the line's text without its line end, and
/// one line end, so that the next report line never runs on; a leader's
/// line adds the empty line that ends its group.
void append_entry_line(std::string& text, std::string_view line, bool leader);

/// "%s: %4.4d\n" for an area with dupes. False when the write failed.
bool write_area_count(Writer& out, const AreaSlot& area);

/// The statistics block. Its writes are not checked.
void write_statistics(Writer& out, const ReportCounts& counts, std::int32_t area_count, const Settings& settings);

}  // namespace trevik
