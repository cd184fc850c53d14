// What the two executables' main() calls: a header of its own, light to
// compile, as each main includes nothing else.
#pragma once

#include "options/flavour.h"

namespace trevik {

/// Runs the program for `flavour` on the process's arguments, standard
/// output and standard error; returns the exit status.
int run_program(int argc, char** argv, const Flavour& flavour);

}  // namespace trevik
