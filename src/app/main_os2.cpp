// The OS/2 build: the "Trevik/2" texts and the OS/2 text stream.
#include "app/run.h"

#include "base/output.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  trevik::StreamWriter out(stdout);
  trevik::StreamWriter err(stderr);
  return trevik::run(argc, argv, trevik::OS2_FLAVOUR,
                     trevik::Console{out, err, trevik::platform::is_terminal(stdout)});
}
