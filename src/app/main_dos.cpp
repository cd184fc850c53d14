// The DOS build: the "Trevik" texts and the DOS text stream.
#include "app/program.h"

int main(int argc, char** argv) {
  return trevik::run_program(argc, argv, trevik::DOS_FLAVOUR);
}
