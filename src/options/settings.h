// Every value the user can set on the command line, and the parser that sets them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/output.h"
#include "base/text_encoding.h"
#include "options/flavour.h"

namespace trevik {

inline constexpr int TRIGGER_MAX_LENGTH = 40;
inline constexpr int EXTENSION_MAX_LENGTH = 4;
inline constexpr int SKIP_AREA_MAX_LENGTH = 20;
inline constexpr int SKIP_EXTENSIONS_MAX = 10;
inline constexpr int SKIP_AREAS_MAX = 20;

/// What the report is written as: the text to read, or a document for
/// scripts (--format).
enum class ReportFormat { text, json, csv, names };

/// The name --format takes for `format`.
const char* format_name(ReportFormat format);

/// The run's options. File names are kept whole: a cut path could name, and
/// with -o truncate, a different file.
struct Settings {
  std::string list_file;
  std::string output_file;
  std::string area_trigger = "Area : ";
  std::int32_t area_tag_length = 35;
  std::array<std::string, SKIP_EXTENSIONS_MAX> skip_extensions{".GIF", ".JPG", ".BMP"};
  std::int32_t skip_extension_count = 3;
  std::array<std::string, SKIP_AREAS_MAX> skip_areas{};
  std::int32_t skip_area_count = 0;
  std::int32_t size_column = 0;
  std::int32_t min_size = 0;
  std::int32_t max_size_difference = 0;
  // Set only by the long options.
  ReportFormat format = ReportFormat::text;
  Charset charset = Charset::cp437;       ///< how json and csv decode the list's bytes
  std::vector<std::string> ignore_files;  ///< names that are never a pair
  bool show_progress = true;              ///< false: no progress lines and no wipe
};

/// How the options ended: the run goes on, or it stops with `error`'s
/// status, which is 0 after --help and --version.
struct [[nodiscard]] OptionsOutcome : PhaseOutcome {
  bool stop = false;
  bool banner = true;  ///< false: --version, which comes without the banner
};

/// Reads the arguments after argv[0] into `settings`. When the run is to
/// stop (help, information, or a refused option), prints on `console` what
/// the stop requires, after the banner, and says so; -?, -V and a refused
/// option end with ErrorCode::bad_parameter, whose status stands for all
/// three; an area length of 0 is reported as ErrorCode::area_length first.
/// No arguments at all are a stop that prints nothing: the caller shows the
/// usage for them.
OptionsOutcome parse_options(int argc, const char* const* argv, Settings& settings, const Flavour& flavour,
                             const Console& console, platform::System& system);

/// The usage text and the information text of `flavour`.
void print_usage(Writer& out, const Flavour& flavour);
void print_info(Writer& out, const Flavour& flavour);
/// What --help adds to the usage text, and the text of --version.
void print_long_options(Writer& out);
void print_version(Writer& out, const Flavour& flavour);

}  // namespace trevik
