// Byte-string shortcuts for the reader tests, and the list opened as the run
// opens it.
#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/platform.h"

namespace trevik::test {

/// `count` copies of `c`.
inline std::string chars(std::size_t count, char c) {
  return std::string(count, c);
}

/// The file `path` opened for reading through the real system; throws when
/// it cannot be opened, which fails the test.
inline std::unique_ptr<platform::ReadableFile> open_list(const std::string& path) {
  std::unique_ptr<platform::ReadableFile> file = platform::real_system().open_readable(path);
  if (file == nullptr) {
    throw std::runtime_error("cannot open " + path);
  }
  return file;
}

}  // namespace trevik::test
