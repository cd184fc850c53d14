// The program with the pairwise reference search, to measure the indexed
// search against. Not installed.
#include "app/run.h"
#include "base/output.h"
#include "options/flavour.h"

int main(int argc, char** argv) {
  trevik::platform::System& system = trevik::platform::real_system();
  trevik::StreamWriter out(system.standard_stream(trevik::platform::StandardStream::output));
  trevik::StreamWriter err(system.standard_stream(trevik::platform::StandardStream::error));
  return trevik::run(system, argc, argv, trevik::OS2_FLAVOUR, trevik::Console{out, err},
                     trevik::find_duplicates_pairwise);
}
