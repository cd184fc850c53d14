// The load pass: reads the list file once into `candidates`, one entry per
// file worth comparing, with its key, size, area and line position.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "base/output.h"
#include "options/flavour.h"
#include "options/settings.h"
#include "platform/platform.h"
#include "reader/area_table.h"
#include "reader/entry_list.h"
#include "reader/ignore_list.h"

namespace trevik {

inline constexpr int NAME_MAX_LENGTH = 13;
inline constexpr int KEY_MIN_LENGTH = 4;

/// Stores the file name (up to a blank, tab or the end, at most 13
/// characters) in `name`, which holds NAME_MAX_LENGTH + 1 characters.
void name_token(const char* text, char* name);

/// The optionally signed decimal number at `column` of `text`, after white
/// space; 0 when none stands there or the column lies outside the text.
std::int32_t size_at_column(const char* text, std::size_t text_length, std::int32_t column);

/// Whether a name contains one of the skip extensions in use, for a whole
/// load pass, with the extensions of `settings` looked at once.
class SkipExtensionMatcher {
 public:
  explicit SkipExtensionMatcher(const Settings& settings);
  bool matches(const char* name) const;

 private:
  std::array<bool, 256> first_{};  // the first characters of the extensions
  std::vector<std::string> extensions_;
  bool matches_all_ = false;  // an empty extension is in every name
};

/// Stores the key of `name` in `key` and returns its length.
int make_key(char* key, const char* name);

/// What a load pass gives besides the entries.
struct [[nodiscard]] LoadResult : PhaseOutcome {
  std::int32_t file_count = 0;     ///< entries kept
  std::int32_t skipped_count = 0;  ///< entries dropped for a skip extension
  IgnoredPairs ignored;            ///< the kept entries named in the ignore list
};

/// How the load pass spreads its work: a list is cut into stretches loaded
/// side by side, one per thread, each of at least `stretch_bytes` bytes.
struct LoadTuning {
  std::size_t stretch_bytes = std::size_t{1} << 19;
  unsigned threads = 0;  ///< 0: threads_to_use() of the system
};

/// Reads `list`, the list file of `settings` as opened (null: it could not
/// be), into `candidates`, its entries from `pool`, its areas into `areas`,
/// with the text-stream rules of `mode`; `system` gives the memory. Tags
/// the entries whose names stand in `ignore`, when given, in the result's
/// `ignored`.
/// Prints the reading line on `console`. When an error ends the pass it is
/// reported there (ErrorCode::open for a null `list`), `candidates` is
/// empty and `error` holds the code.
LoadResult load_file_list(EntryList& candidates, EntryPool& pool, AreaTable& areas, const Settings& settings,
                          TextMode mode, const Console& console, platform::System& system, platform::ReadableFile* list,
                          const LoadTuning& tuning = {}, const IgnoreList* ignore = nullptr);

/// As above, for the list file of `settings` opened through `system` now:
/// for tools and tests that load a list by itself.
LoadResult load_file_list(EntryList& candidates, EntryPool& pool, AreaTable& areas, const Settings& settings,
                          TextMode mode, const Console& console, platform::System& system,
                          const LoadTuning& tuning = {}, const IgnoreList* ignore = nullptr);

}  // namespace trevik
