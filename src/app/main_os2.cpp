// The OS/2 build: the "Trevik/2" texts and the OS/2 text stream.
#include "app/run.h"

#include "base/output.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  trevik::StreamWriter out(stdout);
  trevik::StreamWriter err(stderr);
  // On Windows the names in any script: the wide command line, as UTF-8.
  return trevik::run(trevik::platform::program_arguments(argc, argv), trevik::OS2_FLAVOUR,
                     trevik::Console{out, err, trevik::platform::is_terminal(stdout)});
}
