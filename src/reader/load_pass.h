// The load pass: reads the list file once into `candidates`, one entry per
// file worth comparing, with its key, size, area and line position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "options/settings.h"

#include "reader/entry_list.h"

namespace trevik {

inline constexpr int NAME_MAX_LENGTH = 13;
inline constexpr int KEY_MIN_LENGTH = 4;

/// Kept entries, and entries dropped for a skip extension.
extern std::int32_t file_count;
extern std::int32_t skipped_count;

/// Stores the file name (up to a blank, tab or the end, at most 13
/// characters) in `name`, which holds NAME_MAX_LENGTH + 1 characters.
void name_token(const char* text, char* name);

/// The optionally signed decimal number at `column` of `text`, after white
/// space; 0 when none stands there or the column lies outside the text.
std::int32_t size_at_column(const char* text, std::size_t text_length, std::int32_t column);

/// True when size_at_column on an entry that begins with `first_line` may
/// need the entry's continuation lines. When false, the first line alone
/// gives the number the joined text gives.
bool size_needs_rest(std::string_view first_line, const Settings& options);

/// True when `name` contains one of the skip extensions in use.
bool has_skip_extension(const char* name);

/// has_skip_extension for a whole load pass, with the extensions of
/// `options` looked at once.
class SkipExtensionMatcher {
 public:
  explicit SkipExtensionMatcher(const Settings& options);
  bool matches(const char* name) const;

 private:
  std::array<bool, 256> first_{};  // the first characters of the extensions
  std::vector<std::string> extensions_;
  bool matches_all_ = false;       // an empty extension is in every name
};

/// Stores the key of `name` in `key` and returns its length.
int make_key(char* key, const char* name);

/// Reads `list_file` into `list`. Returns 0, or the code of the error that
/// ended the pass after reporting it; `list` is then empty.
int load_file_list(EntryList& list, const std::string& list_file);

}  // namespace trevik
