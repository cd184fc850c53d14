#include "options/settings.h"

#include <cstring>
#include <string_view>

#include "base/errors.h"
#include "base/numbers.h"
#include "platform/platform.h"

namespace trevik {

namespace {

// The value of -a: like atoi, no digits read as 0.
std::int32_t read_length(const char* text) {
  std::int32_t value = 0;
  return scan_int32(text, value) ? value : 0;
}

// Reads "%d,%ld,%d"; returns how many numbers were read.
int scan_size_options(const char* text, std::int32_t values[3]) {
  int read = 0;
  for (; read < 3; ++read) {
    // Each number after the first needs a comma directly before it: "12,500" ends here with 2
    // read, which parse_options refuses. Text behind the third number is not looked at.
    if (read > 0) {
      if (*text != ',') {
        break;
      }
      ++text;
    }
    if (!scan_int32(text, values[read])) {
      break;
    }
  }
  return read;
}

// A shorter value is kept whole, a longer one loses its tail: ".JPEG" cut to 4 becomes ".JPE".
std::string cut(const char* text, int max_length) {
  return std::string(text, strnlen(text, static_cast<std::size_t>(max_length)));
}

template <std::size_t N>
void add_to_table(std::array<std::string, N>& table, std::int32_t& count, const char* value, int max_length) {
  // Only the count is reset; the old strings stay in the array, so readers must stop at the count.
  // After "-E-" and "-E.ZIP" the count is 1, yet slot 1 still holds ".JPG".
  if (value[0] == '-') {
    count = 0;
  } else if (count < static_cast<std::int32_t>(N)) {
    // A value that finds the table full is dropped without a message.
    table[static_cast<std::size_t>(count)] = cut(value, max_length);
    ++count;
  }
}

// What a long option's refusal says, with its line end.
std::string refusal(std::string_view name) {
  if (name == "format") {
    return "--format takes text, json, csv or names.\n";
  }
  if (name == "charset") {
    return "--charset takes cp437, cp850, cp866, latin1 or utf-8.\n";
  }
  return "--ignore takes a file name.\n";
}

bool format_from_name(std::string_view name, ReportFormat& format) {
  for (const ReportFormat known : {ReportFormat::text, ReportFormat::json, ReportFormat::csv, ReportFormat::names}) {
    if (name == format_name(known)) {
      format = known;
      return true;
    }
  }
  return false;
}

// Acts on a long option, "--name" or "--name=value": true when the run goes
// on, else `stop` is what ends it, printed already.
bool take_long_option(std::string_view argument, Settings& settings, const Flavour& flavour, const Console& console,
                      OptionsOutcome& stop) {
  const std::string_view option = argument.substr(2);
  const std::size_t equals = option.find('=');
  const std::string_view name = option.substr(0, equals);
  const bool has_value = equals != std::string_view::npos;
  const std::string_view value = has_value ? option.substr(equals + 1) : std::string_view();
  stop.stop = true;
  if (!has_value && (name == "help" || name == "version" || name == "no-progress")) {
    if (name == "no-progress") {
      settings.show_progress = false;
      stop.stop = false;
    } else if (name == "help") {
      print_usage(console.out, flavour);
      print_long_options(console.out);
    } else {
      stop.banner = false;
      print_version(console.out, flavour);
    }
    return !stop.stop;
  }
  bool taken = false;
  if (name == "format") {
    taken = has_value && format_from_name(value, settings.format);
  } else if (name == "charset") {
    taken = has_value && charset_from_name(value, settings.charset);
  } else if (name == "ignore") {
    taken = has_value && !value.empty();
    if (taken) {
      settings.ignore_files.emplace_back(value);
    }
  } else {
    stop.error = ErrorCode::bad_parameter;
    report_error(console, ErrorCode::bad_parameter,
                 "unknown option \"" + std::string(argument) + "\"; --help lists the options.\n");
    return false;
  }
  if (!taken) {
    stop.error = ErrorCode::bad_parameter;
    report_error(console, ErrorCode::bad_parameter, refusal(name));
    return false;
  }
  stop.stop = false;
  return true;
}

}  // namespace

const char* format_name(ReportFormat format) {
  switch (format) {
    case ReportFormat::json:
      return "json";
    case ReportFormat::csv:
      return "csv";
    case ReportFormat::names:
      return "names";
    case ReportFormat::text:
      break;
  }
  return "text";
}

OptionsOutcome parse_options(int argc, const char* const* argv, Settings& settings, const Flavour& flavour,
                             const Console& console, platform::System& system) {
  // Help, information and a refused option end the run with one status.
  const OptionsOutcome STOP{{ErrorCode::bad_parameter}, true, true};
  // No arguments: a stop without a word, as the contract says. run() shows
  // the usage before it would ask, but an empty command line must never
  // read as a run that goes on, whoever calls.
  if (argc < 2) {
    return STOP;
  }
  settings.output_file.clear();
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    // Never a list: a list named "--x" is given as "./--x".
    if (argument[0] == '-' && argument[1] == '-') {
      if (OptionsOutcome stop; !take_long_option(argument, settings, flavour, console, stop)) {
        return stop;
      }
      continue;
    }
    // Where paths begin with '/', a path is the list: read as an option,
    // /opt/files.lst would write the report over pt/files.lst.
    if ((argument[0] != '-' && argument[0] != '/') || system.is_list_path(argument)) {
      settings.list_file = argument;
      continue;
    }
    const char letter = argument[1];
    const char* value = letter == '\0' ? argument + 1 : argument + 2;
    switch (letter) {
      case 'o':
        settings.output_file = value;
        break;
      case 'a': {
        const std::int32_t length = read_length(value);
        if (length == 0) {
          report_error(console, ErrorCode::area_length);
          return STOP;
        }
        settings.area_tag_length = length;
        break;
      }
      case 'A':
        settings.area_trigger = value[0] == '-' ? std::string() : cut(value, TRIGGER_MAX_LENGTH);
        break;
      case 'E':
        add_to_table(settings.skip_extensions, settings.skip_extension_count, value, EXTENSION_MAX_LENGTH);
        break;
      case 'S':
        add_to_table(settings.skip_areas, settings.skip_area_count, value, SKIP_AREA_MAX_LENGTH);
        break;
      case 'f': {
        std::int32_t values[3] = {0, 0, 0};
        if (scan_size_options(value, values) < 3 || values[2] > 100) {
          report_error(console, ErrorCode::bad_parameter);
          return STOP;
        }
        settings.size_column = values[0];
        settings.min_size = values[1];
        settings.max_size_difference = values[2];
        break;
      }
      case 'V':
        print_info(console.out, flavour);
        return STOP;
      case '?':
      case 'h':
        print_usage(console.out, flavour);
        return STOP;
      default:
        report_error(console, ErrorCode::bad_parameter);
        return STOP;
    }
  }
  return {};
}

}  // namespace trevik
