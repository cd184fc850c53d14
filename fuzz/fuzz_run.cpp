// Whole runs, from the command line to the report. The first three bytes
// pick the options, the rest is the list file; ignore files (--ignore) are
// drawn from the list's own names. Each input runs twice, with the indexed
// search and with the pairwise reference, which must agree on every byte of
// console and report and on the exit status. The files are held in memory:
// on a disk, a short list costs far more to write and read than its run.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/run.h"
#include "fuzz_support.h"
#include "options/flavour.h"
#include "search/find_duplicates.h"
#include "support/memory_system.h"

using namespace trevik;

namespace {

struct Outcome {
  int status = 0;
  std::string out;
  std::string err;
  std::string report;
  bool has_report = false;
};

// The list's name is relative: one beginning with '/' may be an option.
// The report over the list names it another way.
const std::string LIST = "list.lst";
const std::string LIST_ELSEWHERE = "./sub/../list.lst";
const std::string REPORT = "/work/report.txt";
const std::string IGNORE = "ignore.txt";
const std::string IGNORE_MORE = "/work/more.txt";

// A small generator, seeded by the input, so that an input always draws
// the same ignore files.
class Draw {
 public:
  explicit Draw(std::string_view bytes) {
    for (const char c : bytes) {
      state_ = (state_ ^ static_cast<unsigned char>(c)) * 0x100000001B3ULL;
    }
  }
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  std::size_t below(std::size_t bound) { return bound == 0 ? 0 : static_cast<std::size_t>(next() % bound); }

 private:
  std::uint64_t state_ = 0xCBF29CE484222325ULL;
};

// The first word of every line that does not begin with a blank or a tab:
// the names of the entries, among other words.
std::vector<std::string> first_words(std::string_view list) {
  std::vector<std::string> words;
  while (!list.empty()) {
    const std::size_t end = std::min(list.find('\n'), list.size());
    const std::string_view line = list.substr(0, end);
    list.remove_prefix(std::min(end + 1, list.size()));
    const std::size_t word = std::min(line.find_first_of(" \t"), line.size());
    if (word > 0) {
      words.emplace_back(line.substr(0, word));
    }
  }
  return words;
}

// An ignore file of the list's names: lines of two names a few lines
// apart, and with `many`, lines of many and lines with a name twice; with
// `mixed`, names in other letter cases, comments, tabs and CR LF.
std::string ignore_text(const std::vector<std::string>& words, Draw& draw, bool many, bool mixed) {
  std::string text;
  const auto word = [&](std::size_t at) {
    std::string name = words[std::min(at, words.size() - 1)];
    if (mixed && draw.below(3) == 0) {
      for (char& c : name) {
        if (c >= 'a' && c <= 'z') {
          c = static_cast<char>(c - 'a' + 'A');
        } else if (c >= 'A' && c <= 'Z') {
          c = static_cast<char>(c - 'A' + 'a');
        }
      }
    }
    return name;
  };
  const std::size_t lines = 1 + words.size() / 3;
  for (std::size_t line = 0; line < lines && !words.empty(); ++line) {
    const std::size_t at = draw.below(words.size());
    const char* blank = mixed && draw.below(2) == 0 ? "\t" : " ";
    switch (many ? draw.below(4) : 0) {
      case 1:
        for (std::size_t k = 0, count = 3 + draw.below(30); k < count; ++k) {
          text += word(at + draw.below(12)) + blank;
        }
        break;
      case 2:
        text += word(at) + blank + word(at + 1 + draw.below(3)) + blank + word(at);
        break;
      case 3:
        if (mixed) {
          text += "# " + word(at) + " " + word(at + 1);
          break;
        }
        [[fallthrough]];
      default:
        text += word(at) + blank + word(at + 1 + draw.below(3));
        break;
    }
    text += mixed && draw.below(2) == 0 ? "\r\n" : "\n";
  }
  return text;
}

// Bits 6 and 7 of byte 1 pick the ignore files: none; one of pairs; one of
// pairs, many and twice; or two, mixed. Puts them into `system` and gives
// their options.
std::vector<std::string> ignore_files_for(const std::uint8_t* header, std::string_view list,
                                          test::MemorySystem& system) {
  const int kind = header[1] >> 6;
  if (kind == 0) {
    return {};
  }
  const std::vector<std::string> words = first_words(list);
  Draw draw(list);
  system.put(IGNORE, ignore_text(words, draw, kind >= 2, kind == 3));
  if (kind < 3) {
    return {"--ignore=" + IGNORE};
  }
  system.put(IGNORE_MORE, ignore_text(words, draw, true, true));
  return {"--ignore=" + IGNORE, "--ignore=" + IGNORE_MORE};
}

// Byte 0: bit 0 text mode; bits 1-2 area trigger (default, -A-, "path: ",
// "x"); bits 3-4 report (screen, -o file, -o naming the list, screen with
// whole-line area names); bits 5-6 size options; bit 7 skip options.
// Bytes 1 and 2: the size column and the percentage of -f; the two high
// bits of byte 1 the ignore files, `ignore` their options.
std::vector<std::string> arguments_for(const std::uint8_t* header, bool dos, const std::vector<std::string>& ignore) {
  std::vector<std::string> args{dos ? "trevik" : "Trevik2"};
  args.insert(args.end(), ignore.begin(), ignore.end());
  static const char* const TRIGGERS[] = {nullptr, "-A-", "-Apath: ", "-Ax"};
  if (const char* trigger = TRIGGERS[(header[0] >> 1) & 3]) {
    args.emplace_back(trigger);
  }
  switch ((header[0] >> 3) & 3) {
    case 1:
      args.push_back("-o" + REPORT);
      break;
    case 2:
      args.push_back("-o" + LIST_ELSEWHERE);
      break;
    case 3:
      args.emplace_back("-a-1");
      break;
    default:
      break;
  }
  const int column = header[1] % 64;
  const int percent = header[2] % 101;
  switch ((header[0] >> 5) & 3) {
    case 1:
      args.push_back("-f" + std::to_string(column) + ",0," + std::to_string(percent));
      break;
    case 2:
      args.push_back("-f" + std::to_string(column) + ",100," + std::to_string(percent));
      break;
    case 3:
      args.push_back("-f" + std::to_string(column) + ",-1," + std::to_string(percent));
      break;
    default:
      break;
  }
  if ((header[0] & 0x80) != 0) {
    args.emplace_back("-E-");
    args.emplace_back("-E.ZIP");
    args.emplace_back("-Sx");
  }
  args.push_back(LIST);
  return args;
}

// run() owns and releases all it holds: nothing is left to reset between
// runs but the report, removed before each.
Outcome run_once(test::MemorySystem& system, const std::vector<std::string>& args, const Flavour& flavour,
                 SearchPhase search) {
  system.remove(REPORT);
  std::vector<const char*> argv;
  for (const std::string& arg : args) {
    argv.push_back(arg.c_str());
  }
  argv.push_back(nullptr);
  Outcome outcome;
  {
    fuzz::QuietConsole quiet;
    outcome.status = run(system, static_cast<int>(args.size()), argv.data(), flavour, quiet.console(), search);
    outcome.out = quiet.out();
    outcome.err = quiet.err();
  }
  if (const std::string* report = system.find(REPORT)) {
    outcome.has_report = true;
    outcome.report = *report;
  }
  fuzz::require(system.files_open() == 0 && system.blocks_held() == 0);
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t HEADER = 3;
  if (size < HEADER) {
    return 0;
  }
  const bool dos = (data[0] & 1) != 0;
  const Flavour& flavour = dos ? DOS_FLAVOUR : OS2_FLAVOUR;
  const std::string_view list(reinterpret_cast<const char*>(data + HEADER), size - HEADER);
  test::MemorySystem system;
  system.put(LIST, list);
  const std::vector<std::string> args = arguments_for(data, dos, ignore_files_for(data, list, system));

  const Outcome indexed = run_once(system, args, flavour, find_duplicates);
  fuzz::require(indexed.status >= 0 && indexed.status <= 10);
  const Outcome pairwise = run_once(system, args, flavour, find_duplicates_pairwise);
  fuzz::require(indexed.status == pairwise.status && indexed.out == pairwise.out && indexed.err == pairwise.err &&
                indexed.has_report == pairwise.has_report && indexed.report == pairwise.report);
  // No run may touch the list, not even one told to write its report there.
  const std::string* list_after = system.find(LIST);
  fuzz::require(list_after != nullptr && *list_after == list);
  return 0;
}
