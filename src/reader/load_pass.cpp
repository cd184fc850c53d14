#include "reader/load_pass.h"

#include <climits>
#include <cstring>
#include <new>
#include <utility>

#include "base/errors.h"
#include "options/flavour.h"
#include "base/output.h"
#include "options/settings.h"
#include "reader/area_table.h"
#include "reader/entry_feed.h"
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

bool size_needs_rest(std::string_view first_line, const Settings& options) {
  const std::int32_t column = options.size_column;
  if (column == 0 || column < 0) {
    return false;  // no size read, or one that is always 0
  }
  const std::size_t length = first_line.size();
  if (static_cast<std::size_t>(column) >= length) {
    return true;
  }
  // Blanks up to the end of the line: the number may follow on the next.
  // Anything else ends the number within the line, or right behind it,
  // where the joined text has a blank and the line alone its end.
  std::size_t at = static_cast<std::size_t>(column);
  while (at < length && is_space(first_line[at])) {
    ++at;
  }
  return at == length;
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

SkipExtensionMatcher::SkipExtensionMatcher(const Settings& options) {
  for (std::int32_t i = 0; i < options.skip_extension_count; ++i) {
    const std::string& extension = options.skip_extensions[static_cast<std::size_t>(i)];
    if (extension.empty()) {
      matches_all_ = true;  // found in every name
    } else {
      first_[static_cast<unsigned char>(extension[0])] = true;
      extensions_.push_back(extension);
    }
  }
}

bool SkipExtensionMatcher::matches(const char* name) const {
  if (matches_all_) {
    return true;
  }
  // Only where a name character can begin an extension is one compared.
  for (const char* at = name; *at != '\0'; ++at) {
    if (first_[static_cast<unsigned char>(*at)]) {
      // The first two characters decide almost every case without a call.
      for (const std::string& extension : extensions_) {
        if (at[0] == extension[0] && (extension.size() < 2 || at[1] == extension[1]) &&
            std::strncmp(at, extension.data(), extension.size()) == 0) {
          return true;
        }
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
    EntryFeed feed(list_file, std::move(entry_text), active_flavour().text_mode, area_table, settings,
                   size_needs_rest);
    char name[NAME_MAX_LENGTH + 1];
    const SkipExtensionMatcher skip_extension(settings);
    FedEntry fed{};
    // The entries in file order, for the search, which would otherwise
    // have to follow the links to find them.
    EntryOrder order;
    while (feed.next(fed)) {
      FileEntry* entry = new_entry();
      entry->area_index = static_cast<std::int16_t>(fed.area_index);
      entry->line_offset = fed.line_offset;
      entry->size = 0;
      const char* text = fed.text;
      name_token(text, name);
      if (settings.size_column != 0) {
        entry->size = size_at_column(text, fed.length, settings.size_column);
        if (settings.min_size != 0 && entry->size < settings.min_size) {
          free_entry(entry);
          continue;
        }
      }
      if (skip_extension.matches(name)) {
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
      order.push_back(entry);
    }
    feed.close();
    remember_order(list, std::move(order));
    file_count = list.count;
    return 0;
  } catch (const PhaseError& error) {
    clear_entry_list(list);
    report_error(error.code);
    return error.code;
  } catch (const std::bad_alloc&) {
    clear_entry_list(list);
    report_error(ERR_NO_MEMORY);
    return ERR_NO_MEMORY;
  }
}

}  // namespace trevik
