#include "reader/load_pass.h"

#include <climits>
#include <cstring>

#include "driver/errors.h"
#include "driver/flavour.h"
#include "driver/output.h"
#include "driver/settings.h"
#include "reader/area_table.h"
#include "reader/line_reader.h"

namespace trevik {

std::int32_t file_count = 0;
std::int32_t skipped_count = 0;

namespace {
bool is_ascii_alnum(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
}  // namespace

void name_token(const char* text, char* name) {
  int length = 0;
  while (length < NAME_MAX_LENGTH && text[length] != '\0' && text[length] != ' ' &&
         text[length] != '\t') {
    name[length] = text[length];
    ++length;
  }
  name[length] = '\0';
}

std::int32_t size_at_column(const char* text, std::size_t text_length, std::int32_t column) {
  if (column < 0 || static_cast<std::size_t>(column) >= text_length) {
    return 0;
  }
  const char* p = text + column;
  while (is_space(*p)) {
    ++p;
  }
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  // Held at the 32-bit limits, as a 32-bit strtol would.
  std::int64_t magnitude = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    if (magnitude <= INT32_MAX) {
      magnitude = magnitude * 10 + (*p - '0');
    }
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  return static_cast<std::int32_t>(value < INT32_MIN ? INT32_MIN : value > INT32_MAX ? INT32_MAX : value);
}

bool has_skip_extension(const char* name) {
  // Names have at most 13 characters: a plain search beats strstr's setup.
  const std::size_t length = std::strlen(name);
  for (std::int32_t i = 0; i < settings.skip_extension_count; ++i) {
    const std::string& extension = settings.skip_extensions[static_cast<std::size_t>(i)];
    const std::size_t size = extension.size();
    for (std::size_t at = 0; at + size <= length; ++at) {
      std::size_t same = 0;
      while (same < size && name[at + same] == extension[same]) {
        ++same;
      }
      if (same == size) {
        return true;
      }
    }
  }
  return false;
}

int make_key(char* key, const char* name) {
  int length = 0;
  key[0] = '\0';
  if (name[0] == '\0' || name[0] == '.') {
    return 0;
  }
  for (const char* p = name; *p != '\0' && *p != '.' && length < KEY_MAX_LENGTH; ++p) {
    if (is_ascii_alnum(*p)) {
      key[length++] = *p;
    }
  }
  key[length] = '\0';
  return length;
}

int load_file_list(EntryList& list, const std::string& list_file) {
  try {
    list = EntryList{};
    std::unique_ptr<EntryText> entry_text = new_entry_text(ENTRY_TEXT_CAPACITY);
    reset_area_table();
    Writer& out = console_out();
    out.print("Reading filelist '%s' ...\n", list_file.c_str());
    out.flush();  // a long read follows: show what is being read
    LineReader reader(active_flavour().text_mode);
    reader.open_list_file(list_file);
    char name[NAME_MAX_LENGTH + 1];
    const std::size_t text_room = static_cast<std::size_t>(entry_text->capacity) + 1;
    while (reader.next_entry(*entry_text)) {
      FileEntry* entry = new_entry();
      entry->area_index = static_cast<std::int16_t>(area_table.area_count);
      entry->line_offset = entry_text->line_offset;
      entry->size = 0;
      const char* text = entry_text->text.get();
      name_token(text, name);
      if (settings.size_column != 0) {
        entry->size = size_at_column(text, strnlen(text, text_room), settings.size_column);
        if (settings.min_size != 0 && entry->size < settings.min_size) {
          free_entry(entry);
          continue;
        }
      }
      if (has_skip_extension(name)) {
        ++skipped_count;
        free_entry(entry);
        continue;
      }
      const int key_length = make_key(entry->key, name);
      if (key_length < KEY_MIN_LENGTH) {
        free_entry(entry);
        continue;
      }
      entry->key_length = static_cast<std::int16_t>(key_length);
      append_entry(list, entry);
    }
    reader.close_list_file();
    free_entry_text(entry_text);
    file_count = list.count;
    return 0;
  } catch (const PhaseError& error) {
    clear_entry_list(list);
    report_error(error.code);
    return error.code;
  }
}

}  // namespace trevik
