#include "app/run.h"

#include "platform/platform.h"
#include "base/errors.h"
#include "base/output.h"
#include "options/settings.h"
#include "reader/area_table.h"
#include "reader/list_prefetch.h"
#include "reader/load_pass.h"
#include "report/report.h"
#include "search/find_duplicates.h"

namespace trevik {

namespace {
constexpr int STATUS_STOPPED_BY_OPTIONS = 6;
}

int run(int argc, const char* const* argv, const Flavour& flavour, SearchPhase search) {
  set_active_flavour(flavour);
  Writer& out = console_out();
  out.print("%s V1.03  Finds probable duplicates in BBS file lists.\n\n", flavour.banner_name);
  if (argc < 2) {
    print_usage();
    return STATUS_STOPPED_BY_OPTIONS;
  }
  if (!platform::install_break_handler()) {
    report_error(ERR_NO_BREAK_HANDLER);
  }
  if (!parse_options(argc, argv)) {
    return STATUS_STOPPED_BY_OPTIONS;
  }
  if (const int status = load_file_list(candidates, settings.list_file); status != 0) {
    return status;
  }
  out.print("Found %ld files, %ld skipped and %d area tags.\n", static_cast<long>(file_count),
            static_cast<long>(skipped_count), area_table.area_count);
  out.write("Press ^C to abort!\n\n");
  out.flush();  // the user must see how to stop a long search
  // The report will read the list whole; that reading runs beside the
  // search, on the core the search leaves idle in its single-threaded steps.
  ListImagePrefetch list_image;
  if (candidates.count >= 2) {  // fewer entries form no group to report
    list_image.start(settings.list_file, list_image_limit(static_cast<std::size_t>(candidates.count)));
  }
  if (const int status = search(candidates, results); status != 0) {
    return status;
  }
  int report_status = 0;
  if (dupe_count == 0) {
    out.write("no dupes found.\n");
  } else if (!settings.output_file.empty()) {
    out.print("%ld dupes found.\n", static_cast<long>(dupe_count));
    report_status = write_report_file(results, settings.output_file, settings.list_file, &list_image);
  } else {
    report_status = print_report(results, settings.list_file, &list_image);
  }
  out.write("freeing memory..\n");
  clear_entry_list(results);
  out.flush();
  // A report that failed must not end the run as a success.
  return report_status;
}

}  // namespace trevik
