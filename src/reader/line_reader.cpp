#include "reader/line_reader.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "base/errors.h"

namespace trevik {

namespace {
bool is_indent(char c) {
  return c == ' ' || c == '\t';
}
}  // namespace

bool is_decoration_char(char c) {
  // The bytes in the groups of their table.
  // clang-format off
  switch (static_cast<unsigned char>(c)) {
    case 0x2A: case 0x3C: case 0x3E: case 0x7C:
    case 0xC9: case 0xBA: case 0xCC: case 0xC8:
    case 0xD5: case 0xD4: case 0xC6:
    case 0xB3: case 0xC3:
    case 0xD6: case 0xC7: case 0xD3:
    case 0xDA: case 0xC0:
    case 0xB0: case 0xB1: case 0xB2:
    case 0xDB: case 0xDC: case 0xDF:
      return true;
      // clang-format on
    default:
      return false;
  }
}

std::unique_ptr<EntryText> new_entry_text(int capacity) {
  std::unique_ptr<EntryText> entry_text(new (std::nothrow) EntryText);
  if (entry_text == nullptr) {
    raise_phase_error(ErrorCode::no_memory);
  }
  entry_text->text.reset(new (std::nothrow) char[static_cast<std::size_t>(capacity) + 2]);
  if (entry_text->text == nullptr) {
    raise_phase_error(ErrorCode::no_memory);
  }
  entry_text->capacity = capacity;
  entry_text->text[0] = '\0';
  return entry_text;
}

namespace {

// What appending a piece to a text of `length` characters does.
struct AppendPlan {
  bool empty;           // only blanks and tabs: nothing changes
  std::size_t start;    // first character of the piece taken
  std::size_t written;  // where it goes, behind the separating blank
  std::size_t count;    // characters taken
  bool fills;           // the text is full afterwards
};

// The blanks and tabs a piece begins with. Continuation lines usually begin
// with a long run of blanks: those go eight at a time.
std::size_t leading_indent(const char* piece, std::size_t piece_length) {
  constexpr std::uint64_t EIGHT_BLANKS = 0x2020202020202020ULL;
  std::size_t at = 0;
  for (std::uint64_t word = 0; at + sizeof word <= piece_length; at += sizeof word) {
    std::memcpy(&word, piece + at, sizeof word);
    if (word != EIGHT_BLANKS) {
      break;
    }
  }
  while (at < piece_length && is_indent(piece[at])) {
    ++at;
  }
  return at;
}

AppendPlan plan_append(int length, int capacity, const char* piece, std::size_t piece_length) {
  AppendPlan plan{};
  plan.start = leading_indent(piece, piece_length);
  if (plan.start == piece_length) {
    plan.empty = true;
    return plan;
  }
  plan.written = static_cast<std::size_t>(length);
  if (plan.written > 0) {
    ++plan.written;  // the blank may land on the last free cell; there is room for it
  }
  const auto room_total = static_cast<std::size_t>(capacity);
  const std::size_t rest = piece_length - plan.start;
  // The text is full once `capacity` characters are written, counted after
  // each character, so at least one character of the piece always goes in.
  const std::size_t room = plan.written < room_total ? room_total - plan.written : 1;
  plan.fills = rest >= room;
  plan.count = plan.fills ? room : rest;
  return plan;
}

}  // namespace

bool append_text(EntryText& entry_text, const char* piece, std::size_t piece_length) {
  const AppendPlan plan = plan_append(entry_text.length, entry_text.capacity, piece, piece_length);
  if (plan.empty) {
    return true;
  }
  char* text = entry_text.text.get();
  if (plan.written > static_cast<std::size_t>(entry_text.length)) {
    text[plan.written - 1] = ' ';
  }
  std::memcpy(text + plan.written, piece + plan.start, plan.count);
  text[plan.written + plan.count] = '\0';
  entry_text.length = plan.fills ? entry_text.capacity : static_cast<int>(plan.written + plan.count);
  return !plan.fills;
}

LineReader::LineReader(TextMode mode, AreaTable& areas, const Settings& settings)
    : stream_(mode), areas_(areas), settings_(settings) {}

void LineReader::open_list_file(platform::ReadableFile& file, std::int64_t begin, std::int64_t end) {
  area_trigger_ = AreaTriggerSearch(settings_.area_trigger);
  pushed_back_ = false;
  clear_line();
  if (!stream_.open(file)) {
    raise_phase_error(ErrorCode::no_memory);
  }
  if (begin > 0 && !stream_.seek(begin)) {
    raise_phase_error(ErrorCode::read);
  }
  stream_.stop_at(end);
}

void LineReader::close_list_file() {
  stream_.close();
}

bool LineReader::read_line() {
  if (pushed_back_) {
    pushed_back_ = false;
    return true;
  }
  if (!stream_.tell(line_offset_)) {
    raise_phase_error(ErrorCode::tell);
  }
  std::size_t length = 0;
  bool without_nul = false;
  switch (stream_.read_line(line_, length, &without_nul)) {
    case ReadStatus::error:
      raise_phase_error(ErrorCode::read);
    case ReadStatus::end_of_file:
      clear_line();
      return false;
    case ReadStatus::line:
      break;
  }
  if (line_[length - 1] == '\n') {
    line_[--length] = '\0';
  } else if (length == LINE_MAX_CHARS) {
    // A piece of a longer line must not pass for a line of its own: its
    // tail could start an entry, and its line end would end the entry.
    pass_over_rest();
  }
  // A NUL ends the line's text; what follows it is not used.
  const void* nul = without_nul ? nullptr : std::memchr(line_, '\0', length);
  line_length_ = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - line_) : length;
  return true;
}

void LineReader::pass_over_rest() {
  char rest[LINE_BUFFER_SIZE];
  for (;;) {
    std::size_t length = 0;
    switch (stream_.read_line(rest, length)) {
      case ReadStatus::error:
        raise_phase_error(ErrorCode::read);
      case ReadStatus::end_of_file:
        return;  // the file ends, or a DOS Ctrl-Z ends this read
      case ReadStatus::line:
        break;
    }
    // A shorter piece without a line end was ended by the file's end or a
    // Ctrl-Z: either ends the line.
    if (rest[length - 1] == '\n' || length < LINE_MAX_CHARS) {
      return;
    }
  }
}

bool LineReader::next_entry(EntryText& entry_text) {
  for (;;) {
    if (!read_line()) {
      return false;
    }
    const std::string_view text(line_, line_length_);
    if (area_trigger_.in(text)) {
      handle_area_line(text, areas_, settings_);
      clear_line();
    }
    if (!areas_.in_skip_area && is_decoration_char(line_[0])) {
      clear_line();
    }
    if (line_length_ == 0 || is_indent(line_[0]) || areas_.in_skip_area) {
      continue;
    }
    break;
  }
  entry_text.text[0] = '\0';
  entry_text.length = 0;
  entry_text.line_offset = line_offset_;
  append_text(entry_text, line_, line_length_);
  while (read_line()) {
    if (!is_indent(line_[0])) {
      pushed_back_ = true;
      return true;
    }
    if (!append_text(entry_text, line_, line_length_)) {
      return true;
    }
  }
  return true;
}

}  // namespace trevik
