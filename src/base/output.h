// The one narrow writer through which every byte of console and report goes,
// so that tests can capture all of it.
#pragma once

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

/// Writes to a file of the system that it does not own: a report file, or
/// a standard stream, whose console may want names as characters.
class StreamWriter final : public Writer {
 public:
  explicit StreamWriter(platform::WritableFile& file) : file_(file) {}
  explicit StreamWriter(platform::ConsoleStream& console) : file_(console), console_(&console) {}
  bool write(std::string_view text) override;
  /// On a Windows console the name's characters (see
  /// ConsoleStream::write_characters); elsewhere its bytes.
  bool write_name(std::string_view name) override;
  void set_binary() override {
    if (console_ != nullptr) {
      console_->set_binary();
    }
  }
  /// False also when any write before failed, even one the file itself
  /// did not see fail (a name written to a console).
  bool flush() override;

 private:
  platform::WritableFile& file_;
  platform::ConsoleStream* console_ = nullptr;  // null for a file
  bool failed_ = false;                         // a write failed: every flush says so, as a stream's error stays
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
