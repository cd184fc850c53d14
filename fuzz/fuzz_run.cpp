// Whole runs, from the command line to the report. The first three bytes
// pick the options, the rest is the list file. Each input runs twice, with
// the indexed search and with the pairwise reference, which must agree on
// every byte of console and report and on the exit status.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/run.h"
#include "fuzz_support.h"
#include "options/flavour.h"
#include "search/find_duplicates.h"

using namespace trevik;

namespace {

struct Outcome {
  int status = 0;
  std::string out;
  std::string err;
  std::string report;
  bool has_report = false;
};

struct Paths {
  std::string list;      // relative: a name beginning with '/' would be an option
  std::string list_abs;  // the same file spelt differently, for -o
  std::string report;
};

const Paths& paths() {
  static const Paths p = [] {
    const std::filesystem::path folder = fuzz::scratch_folder();
    Paths made;
    made.list_abs = (folder / "list.lst").string();
    made.list = std::filesystem::relative(made.list_abs).string();
    made.report = (folder / "report.txt").string();
    fuzz::require(!made.list.empty() && made.list[0] != '-' && made.list[0] != '/');
    return made;
  }();
  return p;
}

std::string read_all(const std::string& path, bool& exists) {
  std::string bytes;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  exists = file != nullptr;
  if (file == nullptr) {
    return bytes;
  }
  char chunk[4096];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    bytes.append(chunk, got);
  }
  std::fclose(file);
  return bytes;
}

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
      args.push_back("-o" + paths().report);
      break;
    case 2:
      args.push_back("-o" + paths().list_abs);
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
  args.push_back(paths().list);
  return args;
}

// run() owns and releases all it holds: nothing is left to reset between runs.
Outcome run_once(const std::vector<std::string>& args, const Flavour& flavour, SearchPhase search) {
  std::remove(paths().report.c_str());
  std::vector<const char*> argv;
  for (const std::string& arg : args) {
    argv.push_back(arg.c_str());
  }
  argv.push_back(nullptr);
  Outcome outcome;
  {
    fuzz::QuietConsole quiet;
    outcome.status =
        run(platform::real_system(), static_cast<int>(args.size()), argv.data(), flavour, quiet.console(), search);
    outcome.out = quiet.out();
    outcome.err = quiet.err();
  }
  outcome.report = read_all(paths().report, outcome.has_report);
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
  fuzz::write_bytes(paths().list_abs, data + HEADER, size - HEADER);
  const std::vector<std::string> args = arguments_for(data, dos);

  const Outcome indexed = run_once(args, flavour, find_duplicates);
  fuzz::require(indexed.status >= 0 && indexed.status <= 10);
  const Outcome pairwise = run_once(args, flavour, find_duplicates_pairwise);
  fuzz::require(indexed.status == pairwise.status && indexed.out == pairwise.out && indexed.err == pairwise.err &&
                indexed.has_report == pairwise.has_report && indexed.report == pairwise.report);
  // No run may touch the list, not even one told to write its report there.
  bool exists = false;
  const std::string list_after = read_all(paths().list_abs, exists);
  fuzz::require(exists && list_after.size() == size - HEADER &&
                list_after.compare(0, std::string::npos, reinterpret_cast<const char*>(data + HEADER), size - HEADER) ==
                    0);
  return 0;
}
