// The program with the pairwise reference search, to measure the indexed
// search against. Not installed.
#include "app/run.h"
#include "base/output.h"
#include "options/flavour.h"

int main(int argc, char** argv) {
  trevik::StreamWriter out(stdout);
  trevik::StreamWriter err(stderr);
  return trevik::run(argc, argv, trevik::OS2_FLAVOUR, trevik::Console{out, err}, trevik::find_duplicates_pairwise);
}
