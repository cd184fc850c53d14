// Whole runs, from the command line to the report. The first three bytes
// pick the options, the rest is the list file. Each input runs twice, with
// the indexed search and with the pairwise reference, which must agree on
// every byte of console and report and on the exit status. The files are
// held in memory: on a disk, a short list costs far more to write and read
// than its run.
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

// Byte 0: bit 0 text mode; bits 1-2 area trigger (default, -A-, "path: ",
// "x"); bits 3-4 report (screen, -o file, -o naming the list, screen with
// whole-line area names); bits 5-6 size options; bit 7 skip options.
// Bytes 1 and 2: the size column and the percentage of -f.
std::vector<std::string> arguments_for(const std::uint8_t* header, bool dos) {
  std::vector<std::string> args{dos ? "trevik" : "Trevik2"};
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
  const std::vector<std::string> args = arguments_for(data, dos);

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
