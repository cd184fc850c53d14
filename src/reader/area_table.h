// The areas of the list file: one named slot per area line, skip areas, and
// the per-area dupe counters the search and report use.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "options/settings.h"

namespace trevik {

inline constexpr int AREA_SLOTS = 200;
inline constexpr int AREA_NAME_MAX_LENGTH = 80;

struct AreaSlot {
  std::string name;  ///< at most AREA_NAME_MAX_LENGTH characters
  /// Possible dupes found in the area. The reader only zeroes it; the search
  /// counts into it. It stays beside the name, where the report reads both,
  /// so that the run hands one table to all three.
  std::int32_t dupes = 0;
};

struct AreaTable {
  std::array<AreaSlot, AREA_SLOTS> slots{};
  std::int32_t area_count = 0;  ///< named areas so far; index of the newest slot
  bool in_skip_area = false;    ///< the latest area line opened a skip area
};

/// Empties the table for a new load pass; in_skip_area is left as it is.
void reset_area_table(AreaTable& table);

/// Whether a line holds the area trigger, byte for byte, anywhere; an empty
/// trigger (-A-) means there are no area lines. Almost no line holds the
/// trigger, and looking for its rarest character first ("Area : " has a
/// colon) turns most lines down with one search, where looking for its
/// first character would stop at every capital A.
class AreaTriggerSearch {
 public:
  explicit AreaTriggerSearch(std::string_view trigger = {});
  /// True when `line` holds the trigger; never for an empty trigger.
  bool in(std::string_view line) const;

 private:
  std::string trigger_;
  std::size_t anchor_ = 0;  // the trigger's character looked for first
};

/// True when `line` contains one of the skip-area patterns.
bool is_skip_area(std::string_view line, const Settings& settings);

/// Opens a skip area or the next named slot for the area line `line`.
/// Raises ErrorCode::too_many_areas for the 200th named area.
void handle_area_line(std::string_view line, AreaTable& table, const Settings& settings);

}  // namespace trevik
