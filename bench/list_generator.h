// A generator of realistic BBS file lists: areas with decoration, entries
// with sizes in a column (the size starts at column 13: -f13,...), dates and
// descriptions with continuation lines, version-numbered near-duplicates
// (PKZ204G / PKZ204E), multi-part archives and a few skipped pictures.
#pragma once

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace trevik::bench {

// new_base() indexes this string and kVowels with pick(17) and pick(6), so a change in either
// length must be matched there.
const char* const kConsonants = "BCDFGHKLMNPRSTVWZ";
const char* const kVowels = "AEIOUY";
const char* const kExtensions[] = {".ZIP", ".ZIP", ".ZIP", ".ARJ", ".LZH", ".EXE", ".TXT", ".GIF", ".RAR"};
const char* const kWords[] = {"shareware", "utility", "game", "update", "editor", "terminal", "driver",     "viewer",
                              "archiver",  "fixes",   "docs", "source", "patch",  "demo",     "registered", "virus",
                              "scanner",   "font",    "BBS",  "door",   "mailer", "nodelist", "sound",      "graphics"};

struct Generator {
  std::mt19937_64 random;
  std::vector<std::string> bases;  // product names seen so far
  std::vector<std::string> names;  // every name so far, when names repeat
  double repeats = 0;              // the share of names that repeat one before

  explicit Generator(unsigned long long seed, double repeat_share = 0) : random(seed), repeats(repeat_share) {}

  // Uniform over 0 to n - 1; n must be at least 1, since 0 - 1 would wrap around.
  std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); }
  bool chance(double p) { return std::bernoulli_distribution(p)(random); }

  std::string new_base() {
    std::string base;
    if (chance(0.5)) {
      // Abbreviations and acronyms: letters with the odd digit.
      const std::size_t length = 5 + pick(4);
      for (std::size_t i = 0; i < length; ++i) {
        base += i > 0 && chance(0.15) ? static_cast<char>('0' + pick(10)) : static_cast<char>('A' + pick(26));
      }
      return base;
    }
    const std::size_t syllables = 2 + pick(3);
    for (std::size_t i = 0; i < syllables; ++i) {
      base += kConsonants[pick(17)];
      base += kVowels[pick(6)];
      if (chance(0.3))
        base += kConsonants[pick(17)];
    }
    // Two to four syllables of two or three letters make 4 to 12 letters. Cutting at 7 leaves room
    // for one version character within the 8 that file_name() allows.
    if (base.size() > 7)
      base.resize(7);
    return base;
  }

  // Two digits from 10 to 39, then perhaps a third digit and a letter from A to H: 20, 4 and G
  // give 204G.
  std::string version() {
    std::string v = std::to_string(1 + pick(3)) + std::to_string(pick(10));
    if (chance(0.4))
      v += std::to_string(pick(10));
    if (chance(0.3))
      v += static_cast<char>('A' + pick(8));
    return v;
  }

  std::string file_name() {
    // An earlier name again, as a CD's index repeats PART01 in every folder.
    // Without repeats the names come as they always have.
    if (repeats > 0) {
      if (!names.empty() && chance(repeats)) {
        return names[pick(names.size())];
      }
      names.push_back(new_file_name());
      return names.back();
    }
    return new_file_name();
  }

  std::string new_file_name() {
    std::string name;
    const double roll = std::uniform_real_distribution<double>(0, 1)(random);
    if (!bases.empty() && roll < 0.12) {
      name = bases[pick(bases.size())] + version();  // another version of a known product
    } else if (!bases.empty() && roll < 0.16) {
      name = bases[pick(bases.size())] + std::to_string(1 + pick(4));  // a part of a set
    } else {
      std::string base = new_base();
      bases.push_back(base);
      name = base + (base.size() <= 5 && chance(0.6) ? version() : std::string());
    }
    if (name.size() > 8)
      name.resize(8);
    return name + kExtensions[pick(sizeof kExtensions / sizeof *kExtensions)];
  }

  std::string description(std::size_t words) {
    std::string text;
    for (std::size_t i = 0; i < words; ++i) {
      if (i)
        text += ' ';
      text += kWords[pick(sizeof kWords / sizeof *kWords)];
    }
    return text;
  }
};

/// Writes a list of `entries` entries made from `seed` to `out`, a share
/// `repeats` of their names (0 to 1) those of earlier entries.
inline void write_list(std::FILE* out, unsigned long long seed, long entries, double repeats = 0) {
  Generator gen(seed, repeats);
  const long areas = entries / 5000 < 10 ? 10 : entries / 5000 > 190 ? 190 : entries / 5000;
  const long per_area = entries / areas + 1;
  std::fprintf(out, "****************************************************************\r\n");
  std::fprintf(out, "*  Generated file list, seed %llu, %ld entries\r\n", seed, entries);
  std::fprintf(out, "****************************************************************\r\n\r\n");
  long written = 0;
  for (long area = 1; written < entries; ++area) {
    std::fprintf(out, "\r\nArea : %s %ld\r\n", gen.description(2).c_str(), area);
    std::fprintf(out, "----------------------------------------------------------------\r\n");
    for (long i = 0; i < per_area && written < entries; ++i, ++written) {
      const std::string name = gen.file_name();
      const long size = static_cast<long>(1000 + gen.pick(2000000));
      std::fprintf(out, "%-13s%8ld  %02zu-%02zu-9%zu  %s\r\n", name.c_str(), size, 1 + gen.pick(12), 1 + gen.pick(28),
                   gen.pick(10), gen.description(2 + gen.pick(5)).c_str());
      const std::size_t continuation = gen.chance(0.4) ? 1 + gen.pick(3) : 0;
      for (std::size_t c = 0; c < continuation; ++c) {
        std::fprintf(out, "                             %s\r\n", gen.description(3 + gen.pick(6)).c_str());
      }
    }
  }
}

}  // namespace trevik::bench
