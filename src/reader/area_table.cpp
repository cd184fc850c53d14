/*
 * Decides which lines of the list file open an area and records the areas in a table. A search
 * object built once from the trigger tests lines; one that passes goes to the area-line handler,
 * which either sets the skip flag or advances the count and fills the next slot. Slot 0 serves
 * entries met before any area, so named areas start at slot 1.
 */
#include "reader/area_table.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "base/errors.h"

namespace trevik {

void reset_area_table(AreaTable& table) {
  table.area_count = 0;
  table.slots[0].name = "**none**";
  table.slots[0].dupes = 0;
}

namespace {

// How often a byte turns up in the text of a file list, roughly: blanks
// and letters everywhere, punctuation seldom.
constexpr std::array<std::uint8_t, 256> COMMONNESS = [] {
  std::array<std::uint8_t, 256> table{};
  for (int c = 0; c < 256; ++c) {
    if (c == ' ' || (c >= 'a' && c <= 'z')) {
      table[static_cast<std::size_t>(c)] = 3;
    } else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      table[static_cast<std::size_t>(c)] = 2;
    } else if (c == '.' || c == '-' || c == ',') {
      table[static_cast<std::size_t>(c)] = 1;
    }
  }
  return table;
}();

}  // namespace

AreaTriggerSearch::AreaTriggerSearch(std::string_view trigger) : trigger_(trigger) {
  // One above the highest rank, so the first character always sets the anchor; ties keep the
  // earlier one. For "Area : ", 'A' (2) sets anchor 0, then ':' (0) moves it to 5.
  std::uint8_t rarest = 4;
  for (std::size_t i = 0; i < trigger_.size(); ++i) {
    const std::uint8_t rank = COMMONNESS[static_cast<unsigned char>(trigger_[i])];
    if (rank < rarest) {
      rarest = rank;
      anchor_ = i;
    }
  }
}

bool AreaTriggerSearch::in(std::string_view line) const {
  const std::size_t size = trigger_.size();
  // The length test also keeps the subtraction below from wrapping.
  if (size == 0 || line.size() < size) {
    return false;
  }
  const std::size_t last = line.size() - size + anchor_;  // where the anchor can be, at most
  for (std::size_t from = anchor_; from <= last;) {
    const void* hit = std::memchr(line.data() + from, trigger_[anchor_], last + 1 - from);
    if (hit == nullptr) {
      return false;
    }
    const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - line.data());
    // With a 20-character line, size 7 and anchor 5, hits lie between 5 and 18, so the comparison
    // starts between 0 and 13 and stays inside the line.
    if (line.compare(at - anchor_, size, trigger_) == 0) {
      return true;
    }
    from = at + 1;
  }
  return false;
}

bool is_skip_area(std::string_view line, const Settings& settings) {
  for (std::int32_t i = 0; i < settings.skip_area_count; ++i) {
    if (line.find(settings.skip_areas[static_cast<std::size_t>(i)]) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

void handle_area_line(std::string_view line, AreaTable& table, const Settings& settings) {
  table.in_skip_area = is_skip_area(line, settings);
  if (table.in_skip_area) {
    return;
  }
  ++table.area_count;
  // Must come before the slot is touched: 200 is one past the last index.
  if (table.area_count >= AREA_SLOTS) {
    raise_phase_error(ErrorCode::too_many_areas);
  }
  AreaSlot& slot = table.slots[static_cast<std::size_t>(table.area_count)];
  if (settings.area_tag_length < 1) {
    slot.name = line.substr(0, AREA_NAME_MAX_LENGTH);
  } else {
    // A length above the name's room takes what fits.
    const std::size_t start = line.find(settings.area_trigger) + settings.area_trigger.size();
    const std::size_t wanted = settings.area_tag_length < AREA_NAME_MAX_LENGTH
                                   ? static_cast<std::size_t>(settings.area_tag_length)
                                   : AREA_NAME_MAX_LENGTH;
    // Trigger "Area : ", tag length 3 and line "Area : Games" give start 7 and the name "Gam".
    slot.name = line.substr(start, wanted);
  }
  slot.dupes = 0;
}

}  // namespace trevik
