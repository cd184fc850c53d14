// The report as CSV (RFC 4180), in UTF-8: a row per entry, for a
// spreadsheet. Rows end with CR LF everywhere.
#include <memory>
#include <string>
#include <vector>

#include "report/format_writer.h"

namespace trevik {

namespace {

class CsvFormat final : public FormatWriter {
 public:
  Needs needs() const override { return {true, true}; }

  void begin(Writer& out, const ReportModel& model, bool check_writes) override {
    write_checked(out, "group,role,area,name,size,line,offset,text\r\n", check_writes);
    // Each row names its area: decoded once.
    areas_.assign(static_cast<std::size_t>(model.areas.area_count) + 1, std::string());
    for (std::size_t slot = 0; slot < areas_.size(); ++slot) {
      append_csv_field(areas_[slot], model.areas.slots[slot].name.c_str(), model.settings.charset);
    }
  }

  void entry(std::string& text, const ReportModel& model, const ReportEntry& entry) const override {
    const Charset charset = model.settings.charset;
    append_decimal(text, entry.group);
    text += entry.leader ? ",leader," : ",member,";
    text += areas_[static_cast<std::size_t>(entry.area_index)];
    text += ',';
    append_csv_field(text, entry_name(entry.line), charset);
    text += ',';
    if (model.settings.size_column != 0) {
      append_decimal(text, model.sizes[entry.index]);
    }
    text += ',';
    append_decimal(text, model.line_numbers[entry.index]);
    text += ',';
    append_decimal(text, model.offsets[entry.index]);
    text += ',';
    append_csv_field(text, entry.line, charset);
    text += "\r\n";
  }

  void end(Writer&, const ReportModel&, bool) const override {}

 private:
  std::vector<std::string> areas_;  // each slot's name as a CSV field
};

}  // namespace

std::unique_ptr<FormatWriter> make_csv_format() {
  return std::make_unique<CsvFormat>();
}

}  // namespace trevik
