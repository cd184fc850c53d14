// The program's run sequence: banner, options, load pass, search, report.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "base/output.h"
#include "options/flavour.h"
#include "platform/platform.h"
#include "search/find_duplicates.h"

namespace trevik {

/// The search phase's signature (find_duplicates, or the pairwise reference
/// for benchmarks and tests).
using SearchPhase = SearchResult (*)(EntryList& candidates, EntryList& results, const SearchContext& context);

/// Runs the program for `flavour` on `system`, printing on `console`, and
/// returns its exit status. Everything the run holds is released before it
/// returns, so it may run again in the same process.
int run(platform::System& system, int argc, const char* const* argv, const Flavour& flavour, const Console& console,
        SearchPhase search = find_duplicates);

/// The same with the arguments as strings, argv[0] first (what
/// System::program_arguments gives).
int run(platform::System& system, const std::vector<std::string>& arguments, const Flavour& flavour,
        const Console& console);

/// What main() does (run_program in program.h) on `system`, with its
/// standard streams for the console.
int run_program(platform::System& system, int argc, char** argv, const Flavour& flavour);

}  // namespace trevik
