/*
 * Formats text and hands it to a system file or a string. print() builds the complete text first,
 * then passes it to the virtual write() in one call. StreamWriter keeps any failure of its writes
 * until flush() reports it.
 */
#include "base/output.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace trevik {

bool Writer::print(const char* format, ...) {
  char small[512];
  std::va_list args;
  va_start(args, format);
  std::va_list again;
  // The first vsnprintf uses up `args`, so a second pass needs its own copy.
  va_copy(again, args);
  const int length = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  bool ok = false;
  if (length < 0) {
    ok = false;
  } else if (static_cast<std::size_t>(length) < sizeof small) {
    // A length of 511 still fits; 512 goes to the heap, as the terminator needs a byte too.
    ok = write(std::string_view(small, static_cast<std::size_t>(length)));
  } else {
    std::vector<char> large(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(large.data(), large.size(), format, again);
    ok = write(std::string_view(large.data(), static_cast<std::size_t>(length)));
  }
  va_end(again);
  return ok;
}

bool StreamWriter::write(std::string_view text) {
  if (text.empty()) {
    return true;
  }
  const bool written = file_.write(text);
  failed_ = failed_ || !written;
  return written;
}

bool StreamWriter::write_name(std::string_view name) {
  if (console_ == nullptr) {
    return write(name);
  }
  switch (console_->write_characters(name)) {
    case platform::ConsoleWrite::written:
      return true;
    case platform::ConsoleWrite::failed:
      failed_ = true;
      return false;
    case platform::ConsoleWrite::not_a_console:
      break;
  }
  return write(name);
}

bool StreamWriter::flush() {
  // Flushed even after a failed write, so bytes still buffered get their chance.
  const bool flushed = file_.flush();
  return flushed && !failed_;
}

bool StringWriter::write(std::string_view text) {
  text_.append(text);
  return true;
}

}  // namespace trevik
