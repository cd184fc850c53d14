// The one narrow writer through which every byte of console and report goes,
// so that tests can capture all of it.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace trevik {

/// A sink for text. Each call reports whether the bytes were accepted.
class Writer {
 public:
  virtual ~Writer() = default;
  /// Writes the bytes; false when the underlying write reported an error.
  virtual bool write(std::string_view text) = 0;
  /// Pushes buffered bytes out; false when that, or an earlier write, failed.
  virtual bool flush() = 0;
  /// Writes a name the user gave (a file name), which the program holds as
  /// the platform's file functions take it: its bytes, as write() does,
  /// except where a console needs it as characters to show it right.
  virtual bool write_name(std::string_view name) { return write(name); }
  /// From now on writes bytes as they are, where the stream would write a
  /// line feed as the system's line end (Windows).
  virtual void set_binary() {}
  /// printf-style formatting into write().
  bool print(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

/// Writes to a C stream that it does not own, through `system`.
class StreamWriter final : public Writer {
 public:
  StreamWriter(platform::System& system, std::FILE* stream) : system_(system), stream_(stream) {}
  bool write(std::string_view text) override;
  /// On a Windows console the name's characters (see
  /// System::write_to_console); elsewhere its bytes.
  bool write_name(std::string_view name) override;
  void set_binary() override { system_.set_binary(stream_); }
  /// False also when any write before failed, even one the stream itself
  /// did not see fail (a name written to a console).
  bool flush() override;
  std::FILE* stream() const { return stream_; }

 private:
  platform::System& system_;
  std::FILE* stream_;
  bool failed_ = false;  // a write failed: every flush says so, as a stream's error stays
};

/// Collects everything written, for tests.
class StringWriter final : public Writer {
 public:
  bool write(std::string_view text) override;
  bool flush() override { return true; }
  const std::string& text() const { return text_; }
  void clear() { text_.clear(); }

 private:
  std::string text_;
};

/// Where the program's console output goes: standard output and standard
/// error, or strings in tests. The run hands it to every phase that prints.
struct Console {
  Writer& out;
  Writer& err;
  /// A person watches `out` on a terminal: progress is then drawn while
  /// the work goes on.
  bool out_is_terminal = false;
  bool err_is_terminal = false;  ///< the same for `err`
};

}  // namespace trevik
