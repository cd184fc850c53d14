// Times the phases of one run in one process: load pass, search, file
// report (which reads the list's image first) and freeing, with the console
// silenced.
//
//   phase_times <list> <report file> [size column]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

#include "base/output.h"
#include "options/flavour.h"
#include "options/settings.h"
#include "reader/area_table.h"
#include "reader/entry_list.h"
#include "reader/load_pass.h"
#include "report/report.h"
#include "search/find_duplicates.h"

// Takes a time stamp at each phase boundary and prints the differences. The exit code is 2 for
// missing arguments or a list that can't be opened, 1 if a phase failed, otherwise 0.
int main(int argc, char** argv) {
  using namespace trevik;
  using Clock = std::chrono::steady_clock;
  if (argc < 3) {
    std::fprintf(stderr, "usage: phase_times <list> <report file> [size column]\n");
    return 2;
  }
  // Messages of the phases end up in this writer and are not shown, so a failed phase is visible
  // only in the exit code.
  StringWriter quiet;
  const Console console{quiet, quiet};
  const TextMode mode = OS2_FLAVOUR.text_mode;
  // The run's records, as run() holds them.
  Settings settings;
  settings.list_file = argv[1];
  settings.output_file = argv[2];
  // Text that is not a number gives 0 from atoi, which means a list without a size column.
  settings.size_column = argc > 3 ? std::atoi(argv[3]) : 13;
  EntryPool pool(platform::real_system());
  AreaTable areas;
  EntryList candidates;
  EntryList results;
  // Taken before the list is opened, so opening counts towards the load time.
  const auto start = Clock::now();
  // Held until main returns, since the load pass and later the report read through this one open
  // file.
  const std::unique_ptr<platform::ReadableFile> list = platform::real_system().open_readable(settings.list_file);
  if (list == nullptr) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 2;
  }
  LoadResult loaded =
      load_file_list(candidates, pool, areas, settings, mode, console, platform::real_system(), list.get());
  const auto loaded_at = Clock::now();
  const SearchContext context{
      pool, areas, loaded.file_count, settings.max_size_difference, console, platform::real_system()};
  const SearchResult found = find_duplicates(candidates, results, context);
  const auto searched = Clock::now();
  const ReportInput report{results,
                           found.order,
                           areas,
                           settings,
                           {loaded.file_count, loaded.skipped_count, found.dupe_count},
                           mode,
                           platform::real_system(),
                           *list};
  const PhaseOutcome written = write_report_file(report, console);
  const auto reported = Clock::now();
  // The freeing time covers the entries in results; the order in found and the open list are
  // released only after the last time stamp.
  clear_entry_list(pool, results);
  const auto freed = Clock::now();
  const auto ms = [](Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
  };
  // Printed even when a phase failed, so check the exit code before using the numbers.
  std::printf("load %.0f ms, search %.0f ms, report %.0f ms, freeing %.0f ms (%d files, %d dupes)\n",
              ms(start, loaded_at), ms(loaded_at, searched), ms(searched, reported), ms(reported, freed),
              loaded.file_count, found.dupe_count);
  // Times of a run that failed somewhere measure something else.
  return loaded.ok() && found.ok() && written.ok() ? 0 : 1;
}
