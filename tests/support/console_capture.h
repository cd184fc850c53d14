// Console output captured into strings, for the tests of every layer that
// prints: base and above.
#pragma once

#include <string>

#include "base/output.h"

namespace trevik::test {

/// Console output into strings: hand it wherever a Console is asked for.
class ConsoleCapture {
 public:
  ConsoleCapture() = default;
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;
  const Console& console() const { return console_; }
  operator const Console&() const { return console_; }  // NOLINT: used as a Console
  const std::string& out() const { return out_.text(); }
  const std::string& err() const { return err_.text(); }
  void clear() {
    out_.clear();
    err_.clear();
  }

 private:
  StringWriter out_;
  StringWriter err_;
  Console console_{out_, err_};
};

}  // namespace trevik::test
