/*
 * Turns areas, entry lines and counters into report text: the group texts are appended to the
 * caller's string, the area counts and statistics go straight to the Writer.
 */
#include "report/report_texts.h"

namespace trevik {

void append_area_heading(std::string& text, const AreaSlot& area) {
  text += "Area: ";
  text += area.name.c_str();
  text += '\n';
}

void append_entry_line(std::string& text, std::string_view line, bool leader) {
  text += "  ";
  // back() is undefined on an empty view, hence the first test; a leader's "a.zip\n" becomes "
  // a.zip\n\n".
  if (!line.empty() && line.back() == '\n') {
    line.remove_suffix(1);
  }
  text += line;
  text += leader ? "\n\n" : "\n";
}

bool write_area_count(Writer& out, const AreaSlot& area) {
  // The precision pads with zeros and never cuts: 7 prints as 0007, 12345 in full.
  return out.print("%s: %4.4d\n", area.name.c_str(), area.dupes);
}

void write_statistics(Writer& out, const ReportCounts& counts, std::int32_t area_count, const Settings& settings) {
  out.write("\n\nStatistics:\n\n");
  // Variadic arguments are not converted to match the format, so %ld needs the cast to long.
  out.print("Files checked:             %ld\n", static_cast<long>(counts.file_count));
  out.print("No. of skipped files:      %ld\n", static_cast<long>(counts.skipped_count));
  out.print("Areas checked for dupes:   %d\n", area_count);
  if (settings.max_size_difference == 0) {
    out.write("Max. filesize difference:  disabled\n");
  } else {
    out.print("Max. filesize difference:  %d %%\n", settings.max_size_difference);
  }
  if (settings.min_size == 0) {
    out.write("Min. filesize:             disabled\n");
  } else {
    out.print("Min. filesize:             %ld\n", static_cast<long>(settings.min_size));
  }
  out.print("No. of possible dupes:     %ld\n", static_cast<long>(counts.dupe_count));
}

}  // namespace trevik
