// Helpers shared by the tests: captured console, clean run state, temporary
// files.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/output.h"
#include "options/settings.h"
#include "reader/area_table.h"
#include "reader/entry_list.h"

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

/// A run's records, as the run owns them, for tests of the phases: the
/// settings, the entry pool, the area table (slot 0 named "**none**") and
/// the two lists, which are freed at the end.
struct RunRecords {
  RunRecords() { reset_area_table(areas); }
  ~RunRecords() {
    clear_entry_list(pool, candidates);
    clear_entry_list(pool, results);
  }
  RunRecords(const RunRecords&) = delete;
  RunRecords& operator=(const RunRecords&) = delete;

  Settings settings;
  EntryPool pool;
  AreaTable areas;
  EntryList candidates;
  EntryList results;
};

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

/// Appends an entry from `pool` with `key` (and the other fields given) to
/// `list`.
FileEntry* add_entry(EntryPool& pool, EntryList& list, const std::string& key, int area_index = 0, int size = 0,
                     long long line_offset = 0);

/// The entries of `list`, head to tail.
EntryOrder order_of(const EntryList& list);

/// The keys of `list` from head to tail, each leader marked with '*'.
std::vector<std::string> keys_of(const EntryList& list);

}  // namespace trevik::test
