// Byte-string shortcuts for the reader tests.
#pragma once

#include <cstddef>
#include <string>

namespace trevik::test {

/// `count` copies of `c`.
inline std::string chars(std::size_t count, char c) {
  return std::string(count, c);
}

}  // namespace trevik::test
