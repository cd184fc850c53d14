// Shared by the fuzz targets: fresh run records for each input and a
// console that keeps quiet. The files an input becomes are held in memory
// (support/memory_system.h).
#pragma once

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
  /// The entries' memory comes from `system`.
  explicit RunRecords(platform::System& system) : pool(system) {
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
  EntryPool pool;  // before the lists: they are freed into it
  AreaTable areas;
  EntryList candidates;
  EntryList results;
};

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
