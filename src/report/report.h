// The report: every group with each entry's own line re-read from the list
// file under the name of its area, the dupes per area, and statistics.
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "base/errors.h"
#include "base/output.h"
#include "options/flavour.h"
#include "options/settings.h"
#include "reader/area_table.h"
#include "reader/entry_list.h"
#include "reader/list_stream.h"
#include "report/report_file.h"
#include "report/report_texts.h"

namespace trevik {

/// How the report takes the list's lines. A list that can be mapped (`map`)
/// is mapped, whatever its size. Else it is read whole into memory when it
/// has up to `per_entry` bytes for each reported entry, or at most `floor`
/// bytes; a larger list is read back in pieces, in file order. A list in
/// memory has its groups formatted `piece_entries` entries at a time, from
/// `many_threads` reported entries on (0: never) on as many threads as the
/// run uses (threads_to_use).
struct ReportTuning {
  std::size_t floor = std::size_t{32} << 20;
  std::size_t per_entry = 256;
  std::size_t many_threads = std::size_t{1} << 15;
  std::size_t piece_entries = 4096;
  bool map = true;
};

/// What the report reads; it changes none of it.
struct ReportInput {
  const EntryList& results;
  std::span<FileEntry* const> order;  ///< results head to tail, or empty when not known
  const AreaTable& areas;
  const Settings& settings;  ///< list_file, output_file, min_size, max_size_difference
  ReportCounts counts;
  TextMode text_mode;            ///< how the list's lines are read back
  platform::System& system;      ///< through which the report is written
  platform::ReadableFile& list;  ///< the list file as the load read it, which the lines are read back from
  ReportTuning tuning{};
  const char* program_name = "trevik";  ///< what a document names as its program
};

/// Writes the report to the console's output. An error that ends it is
/// reported; a failed flush of the output at the end counts as
/// ErrorCode::write.
PhaseOutcome print_report(const ReportInput& report, const Console& console);

/// Writes the report into `file`, prepared for the settings' output file
/// (or, when null, into one prepared now), which the report replaces only
/// once it is whole. An error that ends it is reported on `console`; a file
/// of that name from before then stays as it was. Refuses, with
/// ErrorCode::create_output, an output file that is the list itself.
PhaseOutcome write_report_file(const ReportInput& report, const Console& console, ReportFile* file = nullptr);

/// Writes the report as a document in the settings' format (json, csv or
/// names): with an output file into `file`, as write_report_file does,
/// else to `document_out`. Every write is tested. An error that ends it is
/// reported on `console`.
PhaseOutcome write_document(const ReportInput& report, const Console& console, Writer& document_out,
                            ReportFile* file = nullptr);

/// The largest list the report reads whole for `entries` reported entries,
/// when it cannot map it.
std::size_t list_image_limit(std::size_t entries, const ReportTuning& tuning = {});

}  // namespace trevik
