// The report: every group with each entry's own line re-read from the list
// file under the name of its area, the dupes per area, and statistics.
#pragma once

#include <cstddef>
#include <string>

#include "reader/entry_list.h"
#include "reader/list_prefetch.h"

namespace trevik {

/// How much of the list the report reads whole, to take the lines from
/// memory: up to `per_entry` bytes for each reported entry, and at least
/// `floor` bytes. Larger lists are read back in pieces, in file order.
/// From `two_threads` reported entries on, a list read whole has its
/// groups formatted on two threads, `piece_entries` entries at a time.
struct ListImagePolicy {
  std::size_t floor;
  std::size_t per_entry;
  std::size_t two_threads;
  std::size_t piece_entries = 4096;
};
extern ListImagePolicy report_image_policy;

/// Writes the report to standard output. Returns 0, or the code of the error
/// that ended it after reporting it; a failed flush of standard output at
/// the end counts as ERR_WRITE.
/// `prefetched`, when given, may hold the list's image read earlier: it is
/// used when the file has not changed since.
int print_report(const EntryList& results, const std::string& list_file, ListImagePrefetch* prefetched = nullptr);

/// Writes the report to `output_file`, created or truncated first. Returns 0,
/// or the code of the error that ended it after reporting it. What was
/// written before a failure stays in the file. Refuses, with
/// ERR_CREATE_OUTPUT, an output file that is the list file itself.
int write_report_file(const EntryList& results, const std::string& output_file, const std::string& list_file,
                      ListImagePrefetch* prefetched = nullptr);

/// The largest list the report reads whole for `entries` reported entries.
std::size_t list_image_limit(std::size_t entries);

}  // namespace trevik
