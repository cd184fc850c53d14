// The DOS build: the "Trevik" texts and the DOS text stream.
#include "app/run.h"

#include "base/output.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  trevik::StreamWriter out(stdout);
  trevik::StreamWriter err(stderr);
  return trevik::run(argc, argv, trevik::DOS_FLAVOUR,
                     trevik::Console{out, err, trevik::platform::is_terminal(stdout)});
}
