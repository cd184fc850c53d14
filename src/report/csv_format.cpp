// The report as CSV (RFC 4180), in UTF-8: a row per entry, for a
// spreadsheet. Rows end with CR LF everywhere.
#include <charconv>
#include <memory>

#include "report/format_writer.h"

namespace trevik {

namespace {

template <typename Number>
void append_number(std::string& text, Number value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  text.append(digits, static_cast<std::size_t>(end - digits));
}

class CsvFormat final : public FormatWriter {
 public:
  Needs needs() const override { return {true, true}; }

  void begin(Writer& out, const ReportModel&, bool check_writes) const override {
    write_checked(out, "group,role,area,name,size,line,offset,text\r\n", check_writes);
  }

  void entry(std::string& text, const ReportModel& model, const ReportEntry& entry) const override {
    const Charset charset = model.settings.charset;
    append_number(text, entry.group);
    text += entry.leader ? ",leader," : ",member,";
    append_csv_field(text, model.areas.slots[static_cast<std::size_t>(entry.area_index)].name.c_str(), charset);
    text += ',';
    append_csv_field(text, entry_name(entry.line), charset);
    text += ',';
    if (model.settings.size_column != 0) {
      append_number(text, model.sizes[entry.index]);
    }
    text += ',';
    append_number(text, model.line_numbers[entry.index]);
    text += ',';
    append_number(text, model.offsets[entry.index]);
    text += ',';
    append_csv_field(text, entry.line, charset);
    text += "\r\n";
  }

  void end(Writer&, const ReportModel&, bool) const override {}
};

}  // namespace

std::unique_ptr<FormatWriter> make_csv_format() {
  return std::make_unique<CsvFormat>();
}

}  // namespace trevik
