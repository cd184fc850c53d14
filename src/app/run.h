// The program's run sequence: banner, options, load pass, search, report.
#pragma once

#include "options/flavour.h"
#include "reader/entry_list.h"
#include "search/find_duplicates.h"

namespace trevik {

/// The search phase's signature (find_duplicates, or the pairwise reference
/// for benchmarks).
using SearchPhase = int (*)(EntryList& candidates, EntryList& results);

/// Runs the program for `flavour` and returns its exit status.
int run(int argc, const char* const* argv, const Flavour& flavour,
        SearchPhase search = find_duplicates);

}  // namespace trevik
