/*
 * Picks the writer for a report format and holds the small helpers the writers share.
 * make_format_writer() scans a constant table that pairs each format with its factory. The helpers
 * cut a name from a list line, append a number, and send text out with an optional failure check.
 */
#include "report/format_writer.h"

#include <charconv>

#include "reader/load_pass.h"

namespace trevik {

// Each format's writer, in a file of its own.
std::unique_ptr<FormatWriter> make_text_format();
std::unique_ptr<FormatWriter> make_json_format();
std::unique_ptr<FormatWriter> make_csv_format();
std::unique_ptr<FormatWriter> make_names_format();

namespace {

struct KnownFormat {
  ReportFormat format;
  std::unique_ptr<FormatWriter> (*make)();
};

constexpr KnownFormat FORMATS[] = {
    {ReportFormat::text, make_text_format},
    {ReportFormat::json, make_json_format},
    {ReportFormat::csv, make_csv_format},
    {ReportFormat::names, make_names_format},
};

}  // namespace

std::unique_ptr<FormatWriter> make_format_writer(ReportFormat format) {
  for (const KnownFormat& known : FORMATS) {
    if (known.format == format) {
      return known.make();
    }
  }
  // A value that matches no row gets the text writer, so the result is never null.
  return make_text_format();
}

std::string_view entry_name(std::string_view line) {
  std::size_t length = 0;
  // "AB.ZIP 12" stops at the blank and gives "AB.ZIP"; a leading blank gives an empty name. The
  // view shares the line's memory.
  while (length < line.size() && length < static_cast<std::size_t>(NAME_MAX_LENGTH) && line[length] != ' ' &&
         line[length] != '\t' && line[length] != '\n' && line[length] != '\0') {
    ++length;
  }
  return line.substr(0, length);
}

void append_decimal(std::string& text, std::int64_t value) {
  // The longest value, the lowest int64, takes 20 characters with its sign, so to_chars cannot run
  // out of room.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  text.append(digits, static_cast<std::size_t>(end - digits));
}

void write_checked(Writer& out, std::string_view text, bool check_writes) {
  if (!out.write(text) && check_writes) {
    raise_phase_error(ErrorCode::write);
  }
}

}  // namespace trevik
