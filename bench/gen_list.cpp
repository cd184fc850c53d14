// Writes a generated file list (see list_generator.h).
//
//   gen_list <seed> <entries> [output file]   (default: standard output)
#include <cstdio>
#include <cstdlib>

#include "list_generator.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: gen_list <seed> <entries> [output file]\n");
    return 2;
  }
  const unsigned long long seed = std::strtoull(argv[1], nullptr, 10);
  const long entries = std::strtol(argv[2], nullptr, 10);
  std::FILE* out = argc > 3 ? std::fopen(argv[3], "wb") : stdout;
  if (out == nullptr) {
    std::perror(argv[3]);
    return 1;
  }
  trevik::bench::write_list(out, seed, entries);
  return std::fclose(out) == 0 ? 0 : 1;
}
