// The program with the pairwise reference search, to measure the indexed
// search against. Not installed.
#include "options/flavour.h"
#include "app/run.h"

int main(int argc, char** argv) {
  return trevik::run(argc, argv, trevik::OS2_FLAVOUR, trevik::find_duplicates_pairwise);
}
