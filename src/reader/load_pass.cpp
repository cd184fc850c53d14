/*
 * Turns the lines of a list file into the candidate entries and counts what was dropped on the
 * way. The pass resets its outputs, decides how many stretches the list is worth and hands the
 * cuts to load_stretches, which calls make_entry back for each assembled entry. That call may run
 * on several threads at once, so the helpers here write only to what their caller passes in. An
 * error raised anywhere in the pass unwinds to one recovery point, which empties the partial
 * results.
 */
#include "reader/load_pass.h"

#include <climits>
#include <cstring>
#include <new>
#include <utility>

#include "base/errors.h"
#include "base/numbers.h"
#include "base/output.h"
#include "base/threads.h"
#include "options/flavour.h"
#include "options/settings.h"
#include "platform/platform.h"
#include "reader/area_table.h"
#include "reader/line_reader.h"
#include "reader/load_stretches.h"

namespace trevik {

namespace {
// Spelled out as ranges so that the locale has no say; a byte above 127 fails all three.
bool is_ascii_alnum(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}
}  // namespace

void name_token(const char* text, char* name) {
  int length = 0;
  while (length < NAME_MAX_LENGTH && text[length] != '\0' && text[length] != ' ' && text[length] != '\t') {
    name[length] = text[length];
    ++length;
  }
  name[length] = '\0';
}

// Columns count from 0, and one equal to `text_length` is already outside. The negative test must
// come first, since the cast would turn -1 into a huge value.
std::int32_t size_at_column(const char* text, std::size_t text_length, std::int32_t column) {
  if (column < 0 || static_cast<std::size_t>(column) >= text_length) {
    return 0;
  }
  const char* at = text + column;
  std::int32_t size = 0;
  return scan_int32(at, size) ? size : 0;
}

SkipExtensionMatcher::SkipExtensionMatcher(const Settings& settings) {
  for (std::int32_t i = 0; i < settings.skip_extension_count; ++i) {
    const std::string& extension = settings.skip_extensions[static_cast<std::size_t>(i)];
    if (extension.empty()) {
      // Needs a flag of its own: an empty string has no first character to enter in `first_`.
      matches_all_ = true;  // found in every name
    } else {
      first_[static_cast<unsigned char>(extension[0])] = true;
      extensions_.push_back(extension);
    }
  }
}

// Finds an extension anywhere in the name, not just at its end, and case counts: ".tx" matches
// "a.txt" but not "A.TXT".
bool SkipExtensionMatcher::matches(const char* name) const {
  if (matches_all_) {
    return true;
  }
  // Only where a name character can begin an extension is one compared.
  for (const char* at = name; *at != '\0'; ++at) {
    // Without the cast, a byte above 127 would be a negative index where char is signed.
    if (first_[static_cast<unsigned char>(*at)]) {
      // The first two characters decide almost every case without a call.
      for (const std::string& extension : extensions_) {
        // Reading at[1] stays in bounds, because at[0] is not the NUL.
        if (at[0] == extension[0] && (extension.size() < 2 || at[1] == extension[1]) &&
            std::strncmp(at, extension.data(), extension.size()) == 0) {
          return true;
        }
      }
    }
  }
  return false;
}

// Keeps the ASCII letters and digits before the first dot, case unchanged: "AB-12.ZIP" gives
// "AB12" and 4. The limit counts kept characters, so dropped ones use up no room. `key` must hold
// KEY_MAX_LENGTH + 1 characters.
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

// The order of the tests shows in the counts: an entry below the minimum size is dropped before
// the extension test and never reaches `skipped`. Each drop gives the record back to the pool it
// came from.
FileEntry* make_entry(const AssembledEntry& assembled, EntryPool& pool, const Settings& settings,
                      const SkipExtensionMatcher& skip_extension, std::int32_t& skipped, const IgnoreList* ignore,
                      IgnoredPairs& ignored) {
  FileEntry* entry = new_entry(pool);
  entry->area_index = static_cast<std::int16_t>(assembled.area_index);
  entry->line_offset = assembled.line_offset;
  entry->size = 0;
  char name[NAME_MAX_LENGTH + 1];
  name_token(assembled.text, name);
  // A size column of 0 means the list has no sizes: entries keep size 0 and the minimum is not
  // applied.
  if (settings.size_column != 0) {
    entry->size = size_at_column(assembled.text, assembled.length, settings.size_column);
    if (settings.min_size != 0 && entry->size < settings.min_size) {
      free_entry(pool, entry);
      return nullptr;
    }
  }
  if (skip_extension.matches(name)) {
    ++skipped;
    free_entry(pool, entry);
    return nullptr;
  }
  const int key_length = make_key(entry->key, name);
  if (key_length < KEY_MIN_LENGTH) {
    free_entry(pool, entry);
    return nullptr;
  }
  entry->key_length = static_cast<std::int16_t>(key_length);
  if (ignore != nullptr) {
    // Looks up the name token, not the key, so the extension counts as far as the 13 characters
    // reach.
    const std::int32_t listed = ignore->find(name);
    if (listed >= 0) {
      ignored.tag(entry->line_offset, listed);
    }
  }
  return entry;
}

namespace {

// The stretches a list of `size` bytes is loaded in: one per thread, each
// of at least `tuning.stretch_bytes`.
std::size_t stretch_count(std::int64_t size, const LoadTuning& tuning, unsigned threads) {
  if (size <= 0 || threads < 2 || tuning.stretch_bytes == 0) {
    return 1;
  }
  // With stretches of 512 KiB and 4 threads, 3 MiB fits 6 and gives 4, while 1 MiB gives 2. A
  // smaller list can give 0, which find_stretch_starts treats as one stretch.
  const auto fit = static_cast<std::uint64_t>(size) / tuning.stretch_bytes;
  return fit < threads ? static_cast<std::size_t>(fit) : threads;
}

}  // namespace

LoadResult load_file_list(EntryList& candidates, EntryPool& pool, AreaTable& areas, const Settings& settings,
                          TextMode mode, const Console& console, platform::System& system, platform::ReadableFile* list,
                          const LoadTuning& tuning, const IgnoreList* ignore) {
  LoadResult result;
  // An empty list names no pair: its entries cost no look-up.
  if (ignore != nullptr && ignore->empty()) {
    // make_entry requires a list that is null or not empty.
    ignore = nullptr;
  }
  result.error = with_recovery_point(
      console,
      [&] {
        candidates = EntryList{};
        result.ignored = ignore != nullptr ? IgnoredPairs(*ignore) : IgnoredPairs{};
        reset_area_table(areas);
        console.out.write("Reading filelist '");
        console.out.write_name(settings.list_file);
        console.out.write("' ...\n");
        console.out.flush();  // a long read follows: show what is being read
        if (list == nullptr) {
          // Raised inside the guarded part, after the reading line is out, so a failed open is
          // reported like any other error of the pass.
          raise_phase_error(ErrorCode::open);
        }
        const std::int64_t size = list->size();
        const unsigned threads = tuning.threads > 0 ? tuning.threads : threads_to_use(system);
        // A list too small to share, or one that cannot be cut, is one
        // stretch, read on this thread.
        const std::vector<std::int64_t> starts =
            find_stretch_starts(*list, size, stretch_count(size, tuning, threads), mode, settings);
        load_stretches(*list, starts, candidates, pool, areas, settings, mode, system, result.skipped_count, ignore,
                       result.ignored);
        // Set last, so it stays 0 when an error ends the pass.
        result.file_count = candidates.count;
      },
      [&] {
        // The join may have appended entries before the error was raised, so both the list and its
        // tags must go.
        clear_entry_list(pool, candidates);
        result.ignored = IgnoredPairs{};
      });
  return result;
}

LoadResult load_file_list(EntryList& candidates, EntryPool& pool, AreaTable& areas, const Settings& settings,
                          TextMode mode, const Console& console, platform::System& system, const LoadTuning& tuning,
                          const IgnoreList* ignore) {
  // Owned here, so the file stays open until the pass has joined its threads and returned.
  const std::unique_ptr<platform::ReadableFile> list = system.open_readable(settings.list_file);
  return load_file_list(candidates, pool, areas, settings, mode, console, system, list.get(), tuning, ignore);
}

}  // namespace trevik
