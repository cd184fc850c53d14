// Shared by the fuzz targets: fresh run records for each input, a private
// folder for the files an input becomes, and a console that keeps quiet.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/output.h"
#include "options/settings.h"
#include "platform/platform.h"
#include "reader/area_table.h"
#include "reader/entry_list.h"

namespace trevik::fuzz {

/// A broken invariant is a finding: stop where the fuzzer sees it.
inline void require(bool holds) {
  if (!holds) {
    __builtin_trap();
  }
}

/// One input's records, as a run owns them: the settings, the entry pool,
/// the area table (reset) and the two lists, which are freed at the end.
/// Each input gets its own, so that one cannot change what the next does.
struct RunRecords {
  RunRecords() {
    reset_area_table(areas);
    platform::break_requested = 0;  // the one value that outlives a run
  }
  ~RunRecords() {
    clear_entry_list(pool, candidates);
    clear_entry_list(pool, results);
  }
  RunRecords(const RunRecords&) = delete;
  RunRecords& operator=(const RunRecords&) = delete;

  Settings settings;
  EntryPool pool{platform::real_system()};  // before the lists: they are freed into it
  AreaTable areas;
  EntryList candidates;
  EntryList results;
};

namespace detail {
inline std::string& folder_name() {
  static std::string name;
  return name;
}
// Every input is written to a file and read back: a memory-backed folder
// makes that several times faster than a disk, unless TMPDIR says otherwise.
inline std::filesystem::path base_folder() {
  std::error_code ignored;
  if (std::getenv("TMPDIR") == nullptr && std::filesystem::is_directory("/dev/shm", ignored) &&
      access("/dev/shm", W_OK) == 0) {
    return "/dev/shm";
  }
  return std::filesystem::temp_directory_path();
}
inline void remove_folder() {
  std::error_code ignored;
  std::filesystem::remove_all(folder_name(), ignored);
}
}  // namespace detail

/// A folder of this process alone (forked fuzzing jobs get one each),
/// removed when the process exits normally.
inline const std::string& scratch_folder() {
  std::string& name = detail::folder_name();
  if (name.empty()) {
    std::string pattern = (detail::base_folder() / "trevik-fuzz-XXXXXX").string();
    require(mkdtemp(pattern.data()) != nullptr);
    name = pattern;
    std::atexit(detail::remove_folder);
  }
  return name;
}

/// Replaces the file `path` with the bytes given.
inline void write_bytes(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  require(file != nullptr);
  require(size == 0 || std::fwrite(data, 1, size, file) == size);
  require(std::fclose(file) == 0);
}

/// A console whose output goes into strings, for the phases to print on.
class QuietConsole {
 public:
  QuietConsole() = default;
  QuietConsole(const QuietConsole&) = delete;
  QuietConsole& operator=(const QuietConsole&) = delete;
  const Console& console() const { return console_; }
  const std::string& out() const { return out_.text(); }
  const std::string& err() const { return err_.text(); }

 private:
  StringWriter out_;
  StringWriter err_;
  Console console_{out_, err_};
};

}  // namespace trevik::fuzz
