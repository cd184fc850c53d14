/*
 * Parses a signed decimal through a local cursor, so the caller's pointer and value change only on
 * success.
 */
#include "base/numbers.h"

namespace trevik {

bool scan_int32(const char*& text, std::int32_t& value) {
  const char* p = text;
  while (is_scanf_space(*p)) {
    ++p;
  }
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  if (*p < '0' || *p > '9') {
    return false;
  }
  std::int64_t magnitude = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    // Further digits are consumed but no longer added, so the 64-bit sum cannot overflow: it peaks
    // at 2147483647 * 10 + 9.
    if (magnitude <= INT32_MAX) {
      magnitude = magnitude * 10 + (*p - '0');
    }
  }
  const std::int64_t signed_value = negative ? -magnitude : magnitude;
  value = static_cast<std::int32_t>(signed_value < INT32_MIN   ? INT32_MIN
                                    : signed_value > INT32_MAX ? INT32_MAX
                                                               : signed_value);
  text = p;
  return true;
}

}  // namespace trevik
