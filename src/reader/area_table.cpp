#include "reader/area_table.h"

#include "driver/errors.h"

namespace trevik {

AreaTable area_table;

void reset_area_table(AreaTable& table) {
  table.area_count = 0;
  table.slots[0].name = "**none**";
  table.slots[0].dupes = 0;
}

bool is_area_line(std::string_view line, const Settings& options) {
  return !options.area_trigger.empty() && line.find(options.area_trigger) != std::string_view::npos;
}

bool is_skip_area(std::string_view line, const Settings& options) {
  for (std::int32_t i = 0; i < options.skip_area_count; ++i) {
    if (line.find(options.skip_areas[static_cast<std::size_t>(i)]) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

void handle_area_line(std::string_view line, AreaTable& table, const Settings& options) {
  table.in_skip_area = is_skip_area(line, options);
  if (table.in_skip_area) {
    return;
  }
  ++table.area_count;
  if (table.area_count >= AREA_SLOTS) {
    raise_phase_error(ERR_TOO_MANY_AREAS);
  }
  AreaSlot& slot = table.slots[static_cast<std::size_t>(table.area_count)];
  if (options.area_tag_length < 1) {
    slot.name = line.substr(0, AREA_NAME_MAX_LENGTH);
  } else {
    // A length above the name's room takes what fits.
    const std::size_t start = line.find(options.area_trigger) + options.area_trigger.size();
    const std::size_t wanted = options.area_tag_length < AREA_NAME_MAX_LENGTH
                                   ? static_cast<std::size_t>(options.area_tag_length)
                                   : AREA_NAME_MAX_LENGTH;
    slot.name = line.substr(start, wanted);
  }
  slot.dupes = 0;
}

}  // namespace trevik
