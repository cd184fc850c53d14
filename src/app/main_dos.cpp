// The DOS build: the "Trevik" texts and the DOS text stream.
#include "options/flavour.h"
#include "app/run.h"

int main(int argc, char** argv) { return trevik::run(argc, argv, trevik::DOS_FLAVOUR); }
