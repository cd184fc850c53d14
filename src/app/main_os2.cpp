// The OS/2 build: the "Trevik/2" texts and the OS/2 text stream.
#include "app/program.h"

int main(int argc, char** argv) {
  return trevik::run_program(argc, argv, trevik::OS2_FLAVOUR);
}
