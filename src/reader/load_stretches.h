// The load pass on several threads: the list file cut into stretches at
// lines that start afresh, each stretch read and made into records on a
// thread of its own, and the stretches joined in file order. Internal to
// src/reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "options/flavour.h"
#include "options/settings.h"
#include "platform/platform.h"
#include "reader/area_table.h"
#include "reader/entry_list.h"
#include "reader/ignore_list.h"
#include "reader/line_reader.h"
#include "reader/load_pass.h"

// Why a stretch can be read on its own: every line feed ends a line, so a
// line starts behind each one, whatever came before. What a line does
// depends on what came before it in two ways only: an indented line
// continues the entry before it, and the area lines before it say its area
// and whether that area is skipped. A stretch therefore starts at a line
// that is not indented, so that no entry reaches into it. Its area is the
// last one before it: the joining adds the number of the areas before to
// the stretch's own. Whether that area is skipped is known when nothing is
// ever skipped (no skip areas, or no area lines at all); otherwise a
// stretch starts at an area line, which says it afresh.
//
// A DOS Ctrl-Z at the start of a line ends the load pass where it stands:
// a stretch that ends before its end ends the pass there, and the
// stretches behind it are dropped. An error ends a stretch; the first one
// in file order ends the pass, after the too many areas that the stretches
// before it may add up to.

namespace trevik {

/// One entry as LineReader::next_entry assembled it, in the area it stands in.
struct AssembledEntry {
  const char* text;    ///< NUL-terminated, valid until the next entry is assembled
  std::size_t length;  ///< characters before the NUL
  std::int64_t line_offset;
  std::int32_t area_index;  ///< area_count when the entry was assembled
};

/// The positions where the list `file`, of `size` bytes, is cut into at
/// most `count` stretches of about the same size: 0 first, then each the
/// start of a line that begins a stretch, as told above. A stretch without
/// such a line is joined to the one before; when the file cannot be read
/// for this, it is one stretch.
std::vector<std::int64_t> find_stretch_starts(platform::ReadableFile& file, std::int64_t size, std::size_t count,
                                              TextMode mode, const Settings& settings);

/// Loads the stretches of the list `file` that begin at `starts` (from
/// find_stretch_starts) on a thread each, the first on this one, all reading the one file, into
/// `candidates`, with their entries from `pool` (and the stretches' own
/// pools from `system`) and their areas in `areas`, as load_file_list
/// would in one go. Counts the
/// entries dropped for a skip extension into `skipped`, and tags the entries
/// named in `ignore`, when given, in `ignored`, in file order. Raises what
/// the load pass raises.
void load_stretches(platform::ReadableFile& file, const std::vector<std::int64_t>& starts, EntryList& candidates,
                    EntryPool& pool, AreaTable& areas, const Settings& settings, TextMode mode,
                    platform::System& system, std::int32_t& skipped, const IgnoreList* ignore, IgnoredPairs& ignored);

/// The record for the entry `assembled`, from `pool`, or null when the entry is
/// dropped: too small, a skip extension (counted in `skipped`), or a key
/// too short. A kept entry whose name stands in `ignore`, when given, is
/// tagged in `ignored`. REQUIRES: `ignore` null or not empty.
FileEntry* make_entry(const AssembledEntry& assembled, EntryPool& pool, const Settings& settings,
                      const SkipExtensionMatcher& skip_extension, std::int32_t& skipped, const IgnoreList* ignore,
                      IgnoredPairs& ignored);

}  // namespace trevik
