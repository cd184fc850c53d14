// Writes a generated file list (see list_generator.h), or a dense one.
//
//   gen_list <seed> <entries> [output file [repeat percent]]
//   gen_list dense <entries> [output file [letters]]
//
// The output file "-" is standard output, the default. With a repeat
// percent, that share of the entries take the name of an earlier entry.
//
// The dense list names its entries A0000000.ZIP and on, the number being
// i * 7919 modulo 10,000,000, each with a size at column 14: every name has
// hundreds of near neighbours, the hardest case for the search. `letters`
// spreads the names over first letters: "AB" gives each half, "ABCDE" a
// fifth each, "A40B30C20D10" the shares in percent (the rest, if any, to
// the last letter); the default "A" is one letter. The names of one letter
// are numbered as the one-letter list numbers them, so each letter's names
// are as dense, and the entries of the letters take turns.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "list_generator.h"

namespace {

// Each letter and the percent at which its share ends, from `letters`.
std::vector<std::pair<char, int>> parse_letters(const char* letters) {
  std::vector<std::pair<char, int>> shares;
  bool given = false;
  for (const char* p = letters; *p != '\0';) {
    const char letter = *p++;
    int share = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
      share = share * 10 + (*p++ - '0');
      given = true;
    }
    shares.emplace_back(letter, share);
  }
  int end = 0;
  for (std::size_t k = 0; k < shares.size(); ++k) {
    end += given ? shares[k].second : 0;
    shares[k].second = given ? end : static_cast<int>((k + 1) * 100 / shares.size());
  }
  if (!shares.empty()) {
    shares.back().second = 100;
  }
  return shares;
}

void write_dense_list(std::FILE* out, long entries, const char* letters) {
  const std::vector<std::pair<char, int>> shares = parse_letters(letters);
  std::vector<long long> counts(shares.size(), 0);
  for (long i = 0; i < entries; ++i) {
    // The letters take turns, a hundred entries at a time by their shares.
    std::size_t k = 0;
    while (k + 1 < shares.size() && i % 100 >= shares[k].second) {
      ++k;
    }
    std::fprintf(out, "%c%07lld.ZIP  %ld\n", shares[k].first, counts[k]++ * 7919 % 10000000, 1000 + i % 97);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: gen_list <seed> <entries> [output file [repeat percent]]\n"
                         "       gen_list dense <entries> [output file [letters]]\n");
    return 2;
  }
  const bool dense = std::strcmp(argv[1], "dense") == 0;
  const unsigned long long seed = dense ? 0 : std::strtoull(argv[1], nullptr, 10);
  const long entries = std::strtol(argv[2], nullptr, 10);
  const double repeats = !dense && argc > 4 ? std::strtod(argv[4], nullptr) / 100 : 0;
  const char* letters = dense && argc > 4 ? argv[4] : "A";
  std::FILE* out = argc > 3 && std::strcmp(argv[3], "-") != 0 ? std::fopen(argv[3], "wb") : stdout;
  if (out == nullptr) {
    std::perror(argv[3]);
    return 1;
  }
  if (dense) {
    write_dense_list(out, entries, letters);
  } else {
    trevik::bench::write_list(out, seed, entries, repeats);
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
