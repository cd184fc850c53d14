// Turns the list file into entries: an entry line with its continuation
// lines joined by single blanks, and the position of the entry line. Area
// lines go to the area table; decoration, empty, stray indented lines and the
// lines of skip areas are passed over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "options/flavour.h"
#include "options/settings.h"
#include "reader/area_table.h"
#include "reader/list_stream.h"

namespace trevik {

inline constexpr int ENTRY_TEXT_CAPACITY = 2048;

/// The assembled text of one entry; one serves a whole load pass.
struct EntryText {
  std::unique_ptr<char[]> text;  ///< capacity + 2 characters, NUL-terminated
  int length = 0;                ///< characters as counted by append_text
  int capacity = 0;
  std::int64_t line_offset = 0;  ///< position of the entry line
};

/// A new EntryText with room for `capacity` characters. Raises ErrorCode::no_memory.
std::unique_ptr<EntryText> new_entry_text(int capacity);

/// The characters of `entry_text` before its NUL. A full text may hold one
/// character more than its count.
inline std::size_t text_length(const EntryText& entry_text) {
  return entry_text.length < entry_text.capacity
             ? static_cast<std::size_t>(entry_text.length)
             : strnlen(entry_text.text.get(), static_cast<std::size_t>(entry_text.capacity) + 1);
}

/// Appends `piece` (its leading blanks and tabs dropped, a separating blank
/// added) to `entry_text`. Returns false once the text is full.
/// REQUIRES: the text is not full yet.
bool append_text(EntryText& entry_text, const char* piece, std::size_t piece_length);

/// True when `c` opens a decorative line.
bool is_decoration_char(char c);

class LineReader {
 public:
  LineReader(TextMode mode, AreaTable& areas, const Settings& settings);

  /// Starts reading the list `file` from the position `begin` (a line's
  /// start) up to `end`, or to its end when `end` is negative. Raises
  /// ErrorCode::no_memory, or ErrorCode::read when `begin` cannot be
  /// reached. `file` must outlive the reading.
  void open_list_file(platform::ReadableFile& file, std::int64_t begin = 0, std::int64_t end = -1);
  /// The position of the next unread byte; negative when not known.
  std::int64_t position() const {
    std::int64_t at = -1;
    return stream_.tell(at) ? at : -1;
  }
  void close_list_file();

  /// Reads the next line (or hands back the pushed-back one): its first
  /// LINE_MAX_CHARS characters; the rest of a longer line is passed over.
  /// False at the end of the file, and in a DOS list when a Ctrl-Z ends the
  /// read before any character: the next call reads on behind it.
  /// Raises ErrorCode::tell or ErrorCode::read.
  bool read_line();

  /// Assembles the next entry into `entry_text`; false when none is left.
  bool next_entry(EntryText& entry_text);

 private:
  void clear_line() {
    line_[0] = '\0';
    line_length_ = 0;
  }

  ListStream stream_;
  AreaTable& areas_;
  const Settings& settings_;
  AreaTriggerSearch area_trigger_;  // the settings' trigger when the list was opened
  char line_[LINE_BUFFER_SIZE] = {};
  std::size_t line_length_ = 0;  // characters before the first NUL
  std::int64_t line_offset_ = 0;
  bool pushed_back_ = false;

  // Reads over the rest of a line longer than the buffer, up to its line end.
  void pass_over_rest();
};

}  // namespace trevik
