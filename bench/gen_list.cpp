// Writes a generated file list (see list_generator.h), or a dense one.
//
//   gen_list <seed> <entries> [output file [repeat percent]]
//   gen_list dense <entries> [output file]
//
// The output file "-" is standard output, the default. With a repeat
// percent, that share of the entries take the name of an earlier entry.
//
// The dense list names its entries A0000000.ZIP and on, the number being
// i * 7919 modulo 10,000,000, each with a size at column 14: every name has
// hundreds of near neighbours, the hardest case for the search.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "list_generator.h"

namespace {
void write_dense_list(std::FILE* out, long entries) {
  for (long i = 0; i < entries; ++i) {
    std::fprintf(out, "A%07lld.ZIP  %ld\n", static_cast<long long>(i) * 7919 % 10000000, 1000 + i % 97);
  }
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: gen_list <seed>|dense <entries> [output file [repeat percent]]\n");
    return 2;
  }
  const bool dense = std::strcmp(argv[1], "dense") == 0;
  const unsigned long long seed = dense ? 0 : std::strtoull(argv[1], nullptr, 10);
  const long entries = std::strtol(argv[2], nullptr, 10);
  const double repeats = argc > 4 ? std::strtod(argv[4], nullptr) / 100 : 0;
  std::FILE* out = argc > 3 && std::strcmp(argv[3], "-") != 0 ? std::fopen(argv[3], "wb") : stdout;
  if (out == nullptr) {
    std::perror(argv[3]);
    return 1;
  }
  if (dense) {
    write_dense_list(out, entries);
  } else {
    trevik::bench::write_list(out, seed, entries, repeats);
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
