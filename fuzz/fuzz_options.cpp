// Command lines for the option parser: the input is split into arguments at
// NUL bytes and line feeds. Whatever the parser accepts must leave settings
// within their limits; whatever it refuses must have said something.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "options/flavour.h"
#include "options/settings.h"
#include "support/memory_system.h"

using namespace trevik;

namespace {

constexpr std::size_t MAX_ARGUMENTS = 16;

bool within_limits(const Settings& s) {
  if (s.area_trigger.size() > static_cast<std::size_t>(TRIGGER_MAX_LENGTH) || s.area_tag_length == 0 ||
      s.max_size_difference > 100 || s.skip_extension_count < 0 || s.skip_extension_count > SKIP_EXTENSIONS_MAX ||
      s.skip_area_count < 0 || s.skip_area_count > SKIP_AREAS_MAX) {
    return false;
  }
  for (std::int32_t i = 0; i < s.skip_extension_count; ++i) {
    const std::string& extension = s.skip_extensions[static_cast<std::size_t>(i)];
    if (extension.size() > static_cast<std::size_t>(EXTENSION_MAX_LENGTH) ||
        (!extension.empty() && extension[0] == '-')) {
      return false;
    }
  }
  for (std::int32_t i = 0; i < s.skip_area_count; ++i) {
    const std::string& pattern = s.skip_areas[static_cast<std::size_t>(i)];
    if (pattern.size() > static_cast<std::size_t>(SKIP_AREA_MAX_LENGTH) || (!pattern.empty() && pattern[0] == '-')) {
      return false;
    }
  }
  return s.area_trigger.empty() || s.area_trigger[0] != '-';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> arguments{"trevik"};
  std::string current;
  for (std::size_t i = 0; i < size && arguments.size() < MAX_ARGUMENTS; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == '\0' || c == '\n') {
      arguments.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (arguments.size() < MAX_ARGUMENTS && !current.empty()) {
    arguments.push_back(current);
  }
  std::vector<const char*> argv;
  for (const std::string& argument : arguments) {
    argv.push_back(argument.c_str());
  }
  argv.push_back(nullptr);

  // Odd sizes show the DOS texts, even ones the OS/2 texts.
  const Flavour& flavour = size % 2 != 0 ? DOS_FLAVOUR : OS2_FLAVOUR;
  // A system with one list under an absolute path, the same for every
  // input: an argument that begins with '/' is an option unless it names
  // a file or lies in a folder there.
  static test::MemorySystem* const system = [] {
    auto* made = new test::MemorySystem;
    made->put("/srv/bbs/files.lst", "FILE.ZIP\n");
    return made;
  }();
  fuzz::QuietConsole quiet;
  Settings parsed;
  const int argc = static_cast<int>(arguments.size());
  const bool go_on = parse_options(argc, argv.data(), parsed, flavour, quiet.console(), *system).ok();
  if (go_on) {
    fuzz::require(argc >= 2 && within_limits(parsed));
  } else {
    // A stop is always explained, except for a command line without arguments.
    fuzz::require(argc < 2 || !quiet.out().empty());
  }
  return 0;
}
