// The interface through which each format of the report writes the model,
// and the table of formats. A new format is a file with its writer and a
// line in the table (format_writer.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/output.h"
#include "base/text_encoding.h"
#include "options/settings.h"
#include "report/report_model.h"

namespace trevik {

/// Writes the report in one format. entry() is called for each reported
/// entry in order, but from several threads for pieces of the groups at a
/// time, so it may keep no state: what it needs of the entries around it
/// comes with the entry.
class FormatWriter {
 public:
  /// What a format shows beyond each entry's area, role and line.
  struct Needs {
    bool sizes = false;
    bool line_numbers = false;
  };

  virtual ~FormatWriter() = default;
  virtual Needs needs() const { return {}; }
  /// True when the format's bytes must reach the file or the pipe as
  /// written, without a text stream's line ends.
  virtual bool binary() const { return true; }
  /// Writes what comes before the groups, and prepares what the entries
  /// share. With `check_writes`, a write that fails raises ErrorCode::write
  /// where the format tests it.
  virtual void begin(Writer& out, const ReportModel& model, bool check_writes) = 0;
  /// Appends one entry of the groups to `text`.
  virtual void entry(std::string& text, const ReportModel& model, const ReportEntry& entry) const = 0;
  /// Appends what the format shows of `entry` before its line, for an
  /// entry whose line cannot be read: the report ends there.
  virtual void before_line(std::string& text, const ReportModel& model, const ReportEntry& entry) const {
    static_cast<void>(text), static_cast<void>(model), static_cast<void>(entry);
  }
  /// Writes what comes after the groups, as begin() does.
  virtual void end(Writer& out, const ReportModel& model, bool check_writes) const = 0;
};

/// The writer of `format`.
std::unique_ptr<FormatWriter> make_format_writer(ReportFormat format);

/// The file name at the start of a list line: up to the first blank, tab or
/// line end, at most NAME_MAX_LENGTH characters, as the load pass takes it.
std::string_view entry_name(std::string_view line);

/// Appends the decimal digits of `value`, with a '-' before a negative one.
void append_decimal(std::string& text, std::int64_t value);

/// Writes `text` to `out`; raises ErrorCode::write when that fails and
/// `check_writes` is set.
void write_checked(Writer& out, std::string_view text, bool check_writes);

}  // namespace trevik
