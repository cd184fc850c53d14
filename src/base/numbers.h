// Reading decimal numbers out of option values and list text.
#pragma once

#include <cstdint>

namespace trevik {

/// The white space that scanf skips before a number: a size column holds
/// blanks up to its number by the same rule.
inline bool is_scanf_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

/// Reads [white space][sign]digits at `text`, as scanf's %d does, and moves
/// `text` behind them. A number beyond 32 bits is held at the nearest
/// limit. False when no digit follows; `text` and `value` are then
/// unchanged.
bool scan_int32(const char*& text, std::int32_t& value);

}  // namespace trevik
