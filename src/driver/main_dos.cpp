// The DOS build: the "Trevik" texts and the DOS text stream.
#include "driver/flavour.h"
#include "driver/run.h"

int main(int argc, char** argv) { return trevik::run(argc, argv, trevik::DOS_FLAVOUR); }
