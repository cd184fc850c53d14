// Times the phases of one run in one process: load pass, search (with the
// list's image read beside it), file report and freeing, with the console
// silenced.
//
//   phase_times <list> <report file> [size column]
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "base/output.h"
#include "options/settings.h"
#include "reader/entry_list.h"
#include "reader/list_prefetch.h"
#include "reader/load_pass.h"
#include "report/report.h"
#include "search/find_duplicates.h"

int main(int argc, char** argv) {
  using namespace trevik;
  using Clock = std::chrono::steady_clock;
  if (argc < 3) {
    std::fprintf(stderr, "usage: phase_times <list> <report file> [size column]\n");
    return 2;
  }
  StringWriter quiet;
  redirect_console(&quiet, &quiet);
  settings.size_column = argc > 3 ? std::atoi(argv[3]) : 13;
  const auto start = Clock::now();
  load_file_list(candidates, argv[1]);
  const auto loaded = Clock::now();
  // As a run does it: the list's image is read beside the search.
  ListImagePrefetch list_image;
  list_image.start(argv[1], list_image_limit(static_cast<std::size_t>(candidates.count)));
  find_duplicates(candidates, results);
  const auto searched = Clock::now();
  write_report_file(results, argv[2], argv[1], &list_image);
  const auto reported = Clock::now();
  clear_entry_list(results);
  const auto freed = Clock::now();
  const auto ms = [](Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
  };
  std::printf("load %.0f ms, search %.0f ms, report %.0f ms, freeing %.0f ms (%d files, %d dupes)\n",
              ms(start, loaded), ms(loaded, searched), ms(searched, reported), ms(reported, freed),
              file_count, dupe_count);
  return 0;
}
