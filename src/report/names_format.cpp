// The groups as lines of names, the list's own bytes: what a sysop keeps of
// the pairs that are no dupes, and what --ignore reads back.
#include <memory>

#include "report/format_writer.h"

namespace trevik {

namespace {

class NamesFormat final : public FormatWriter {
 public:
  // Lines for a text editor: the system's line ends.
  bool binary() const override { return false; }

  void begin(Writer&, const ReportModel&, bool) override {}

  void entry(std::string& text, const ReportModel&, const ReportEntry& entry) const override {
    if (!entry.opens_group) {
      text += ' ';
    }
    text += entry_name(entry.line);
    if (entry.leader) {
      text += '\n';
    }
  }

  void end(Writer&, const ReportModel&, bool) const override {}
};

}  // namespace

std::unique_ptr<FormatWriter> make_names_format() {
  return std::make_unique<NamesFormat>();
}

}  // namespace trevik
