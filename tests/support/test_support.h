// Helpers shared by the tests: captured console, clean run state, temporary
// files.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/output.h"
#include "reader/entry_list.h"

namespace trevik::test {

/// Sends console output into strings while it lives.
class ConsoleCapture {
 public:
  ConsoleCapture() { redirect_console(&out_, &err_); }
  ~ConsoleCapture() { redirect_console(nullptr, nullptr); }
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;
  const std::string& out() const { return out_.text(); }
  const std::string& err() const { return err_.text(); }
  void clear() {
    out_.clear();
    err_.clear();
  }

 private:
  StringWriter out_;
  StringWriter err_;
};

/// Puts every run-wide value back to its state at program start.
void reset_run_state();

/// A fresh directory, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  /// Writes `bytes` into the file `name` here and returns its path.
  std::string write(const std::string& name, const std::string& bytes) const;

 private:
  std::filesystem::path path_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);

/// A fixture file of tests/data.
std::string data_path(const std::string& name);
/// One of the real lists, copied unchanged into tests/data/real.
std::string real_path(const std::string& name);

/// Appends an entry with `key` (and the other fields given) to `list`.
FileEntry* add_entry(EntryList& list, const std::string& key, int area_index = 0, int size = 0,
                     long long line_offset = 0);

/// The keys of `list` from head to tail, each leader marked with '*'.
std::vector<std::string> keys_of(const EntryList& list);

}  // namespace trevik::test
