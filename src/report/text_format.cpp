// The report to read: each group under the names of its areas, the dupes
// per area, and the statistics.
#include <memory>

#include "report/format_writer.h"
#include "report/report_texts.h"

namespace trevik {

namespace {

class TextFormat final : public FormatWriter {
 public:
  // A text stream: on Windows each line end is written as CR LF.
  bool binary() const override { return false; }

  void begin(Writer& out, const ReportModel&, bool) override {
    out.write(GROUPS_HEADING);  // not tested: the entries' lines are
  }

  void before_line(std::string& text, const ReportModel& model, const ReportEntry& entry) const override {
    // Each group opens with its area's name, and a change of area within
    // it names the new one.
    if (entry.area_index != entry.previous_area) {
      append_area_heading(text, model.areas.slots[static_cast<std::size_t>(entry.area_index)]);
    }
  }

  void entry(std::string& text, const ReportModel& model, const ReportEntry& entry) const override {
    before_line(text, model, entry);
    append_entry_line(text, entry.line, entry.leader);
  }

  void end(Writer& out, const ReportModel& model, bool check_writes) const override {
    out.write(AREAS_HEADING);
    const AreaTable& areas = model.areas;
    for (std::int32_t slot = 0; slot <= areas.area_count; ++slot) {
      const AreaSlot& area = areas.slots[static_cast<std::size_t>(slot)];
      if (area.dupes != 0 && !write_area_count(out, area) && check_writes) {
        raise_phase_error(ErrorCode::write);
      }
    }
    write_statistics(out, model.counts, areas.area_count, model.settings);
  }
};

}  // namespace

std::unique_ptr<FormatWriter> make_text_format() {
  return std::make_unique<TextFormat>();
}

}  // namespace trevik
