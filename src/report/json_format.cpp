// The report as one JSON document (RFC 8259), in UTF-8: the run's figures,
// the dupes per area, and every group with its entries, one entry a line,
// so that line tools and diffs work on it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "report/format_writer.h"

namespace trevik {

namespace {

// A figure of the top level: `  "name": value,` and its line end.
void append_figure(std::string& text, const char* name, std::int64_t value) {
  // The name goes in unescaped, so it must need no escaping. The comma is unconditional, so
  // another member has to follow each figure.
  text += "  \"";
  text += name;
  text += "\": ";
  append_decimal(text, value);
  text += ",\n";
}

// begin() must run before entry(), which looks up areas_ and only reads it. The punctuation is
// split over begin(), entry() and end(): each leaves the text where the next one picks it up, so a
// change to a line end or comma in one has to be matched in the others.
class JsonFormat final : public FormatWriter {
 public:
  // entry() indexes both the sizes and the line numbers, so both are asked for.
  Needs needs() const override { return {true, true}; }

  void begin(Writer& out, const ReportModel& model, bool check_writes) override {
    const Settings& settings = model.settings;
    const Charset charset = settings.charset;
    std::string text = "{\n  \"program\": ";
    append_json_string(text, model.program_name, Charset::utf8);
    text += ",\n  \"version\": ";
    append_json_string(text, PROGRAM_VERSION, Charset::utf8);
    text += ",\n  \"list\": ";
    append_json_string(text, settings.list_file, Charset::utf8);  // a name the user typed
    text += ",\n  \"charset\": ";
    append_json_string(text, charset_name(charset), Charset::utf8);
    text += ",\n";
    append_figure(text, "files_checked", model.counts.file_count);
    append_figure(text, "files_skipped", model.counts.skipped_count);
    append_figure(text, "area_tags", model.areas.area_count);
    append_figure(text, "size_column", settings.size_column);
    append_figure(text, "min_size", settings.min_size);
    append_figure(text, "max_size_difference", settings.max_size_difference);
    append_figure(text, "possible_dupes", model.counts.dupe_count);
    text += "  \"areas\": [";
    bool first = true;
    // Slots run from 0 to area_count inclusive, one more than the count.
    for (std::int32_t slot = 0; slot <= model.areas.area_count; ++slot) {
      const AreaSlot& area = model.areas.slots[static_cast<std::size_t>(slot)];
      // Areas without dupes are left out, so the comma depends on `first` and not on the slot
      // number.
      if (area.dupes == 0) {
        continue;
      }
      text += first ? "\n    {\"area\": " : ",\n    {\"area\": ";
      first = false;
      append_json_string(text, area.name.c_str(), charset);
      text += ", \"possible_dupes\": ";
      append_decimal(text, area.dupes);
      text += '}';
    }
    // With no area listed the array closes on its own line as "[]"; otherwise the bracket goes
    // below the last area.
    text += first ? "],\n" : "\n  ],\n";
    text += "  \"groups\": [";
    // The text stops right after the opening bracket of "groups", with no line end: entry() or
    // end() goes on from there.
    write_checked(out, text, check_writes);
    // Each entry names its area: decoded once.
    areas_.assign(static_cast<std::size_t>(model.areas.area_count) + 1, std::string());
    // Unlike the list above, this takes in the slots without dupes too, so that area_index can be
    // used directly as the index.
    for (std::size_t slot = 0; slot < areas_.size(); ++slot) {
      append_json_string(areas_[slot], model.areas.slots[slot].name.c_str(), charset);
    }
  }

  void entry(std::string& text, const ReportModel& model, const ReportEntry& entry) const override {
    const Charset charset = model.settings.charset;
    if (entry.opens_group) {
      // Only the very first entry has to end the line begin() left open; later groups start after
      // the line end written by the leader before them.
      text += entry.index == 0 ? "\n    {\"group\": " : "    {\"group\": ";
      append_decimal(text, entry.group);
      text += ", \"entries\": [\n";
    }
    text += entry.leader ? "      {\"role\": \"leader\", \"area\": " : "      {\"role\": \"member\", \"area\": ";
    text += areas_[static_cast<std::size_t>(entry.area_index)];
    text += ", \"name\": ";
    append_json_string(text, entry_name(entry.line), charset);
    text += ", \"size\": ";
    // Without a size column there is no size to show, and null keeps the member present in each
    // entry.
    if (model.settings.size_column == 0) {
      text += "null";
    } else {
      append_decimal(text, model.sizes[entry.index]);
    }
    text += ", \"line\": ";
    append_decimal(text, model.line_numbers[entry.index]);
    text += ", \"offset\": ";
    append_decimal(text, model.offsets[entry.index]);
    text += ", \"text\": ";
    append_json_string(text, entry.line, charset);
    // The leader comes last in its group, so it closes the entry list and the group, while a
    // member just adds a comma. With four items whose leaders are at 1 and 3, item 1 writes "]},"
    // as 2 < 4, and item 3 writes "]}" without a comma as 4 < 4 fails.
    if (!entry.leader) {
      text += "},\n";
    } else if (entry.index + 1 < model.items.size()) {
      text += "}\n    ]},\n";
    } else {
      text += "}\n    ]}\n";
    }
  }

  void end(Writer& out, const ReportModel& model, bool check_writes) const override {
    // With no items the bracket is still open on its line, so "]" follows at once and gives "[]";
    // otherwise the last leader has ended its line and the bracket is indented.
    write_checked(out, model.items.size() == 0 ? "]\n}\n" : "  ]\n}\n", check_writes);
  }

 private:
  std::vector<std::string> areas_;  // each slot's name as a JSON string
};

}  // namespace

std::unique_ptr<FormatWriter> make_json_format() {
  return std::make_unique<JsonFormat>();
}

}  // namespace trevik
