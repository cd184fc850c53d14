// The program's run sequence: banner, options, load pass, search, report.
#pragma once

#include "driver/flavour.h"

namespace trevik {

/// Runs the program for `flavour` and returns its exit status.
int run(int argc, const char* const* argv, const Flavour& flavour);

}  // namespace trevik
