// The OS/2 build: the "Trevik/2" texts and the OS/2 text stream.
#include "options/flavour.h"
#include "app/run.h"

int main(int argc, char** argv) { return trevik::run(argc, argv, trevik::OS2_FLAVOUR); }
