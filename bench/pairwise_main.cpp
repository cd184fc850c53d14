// The program with the pairwise reference search, to measure the indexed
// search against. Not installed.
#include "app/run.h"
#include "base/output.h"
#include "options/flavour.h"

int main(int argc, char** argv) {
  trevik::platform::System& system = trevik::platform::real_system();
  trevik::StreamWriter out(system, stdout);
  trevik::StreamWriter err(system, stderr);
  return trevik::run(system, argc, argv, trevik::OS2_FLAVOUR, trevik::Console{out, err},
                     trevik::find_duplicates_pairwise);
}
