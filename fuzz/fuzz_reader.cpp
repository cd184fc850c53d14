// List files for the load pass. The first byte picks the text mode and a few
// settings; the rest is the list. The load pass must keep what a plain
// reading with one LineReader, every entry joined whole, keeps. Every kept
// entry must lead back, through its stored offset, to a line that gives the
// same key, from the file and from its image in memory. The stream itself
// is also read with a small buffer, which must not change a line or a
// position: lists in the wild are far larger than its buffer. And the list
// loaded in stretches side by side must keep the same.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "fuzz_support.h"
#include "options/flavour.h"
#include "options/settings.h"
#include "reader/area_table.h"
#include "reader/entry_list.h"
#include "reader/line_reader.h"
#include "reader/list_stream.h"
#include "reader/load_pass.h"
#include "support/memory_system.h"

using namespace trevik;

namespace {

const std::string LIST = "list.lst";

// Bit 0: text mode; bits 1-2: size column; bit 3: minimum size;
// bits 4-5: area trigger; bits 6-7: area names, skip areas, skip extensions.
// Returns the text mode.
TextMode apply_choices(std::uint8_t choice, Settings& settings) {
  static constexpr std::int32_t COLUMNS[] = {0, 13, 30, -5};
  settings.size_column = COLUMNS[(choice >> 1) & 3];
  settings.min_size = (choice & 8) != 0 ? 100 : 0;
  static const char* const TRIGGERS[] = {"Area : ", "", "x", "path: "};
  settings.area_trigger = TRIGGERS[(choice >> 4) & 3];
  switch ((choice >> 6) & 3) {
    case 1:
      settings.area_tag_length = -1;
      break;
    case 2:
      settings.area_tag_length = 200;
      settings.skip_areas[0] = "a";
      settings.skip_area_count = 1;
      break;
    case 3:
      settings.area_tag_length = 3;
      settings.skip_extensions[0] = "";
      settings.skip_extension_count = 1;
      break;
    default:
      break;
  }
  return ((choice & 1) != 0 ? DOS_FLAVOUR : OS2_FLAVOUR).text_mode;
}

// Whether `name` contains one of the skip extensions, searched plainly, one
// extension after another, where the load pass looks at them all at once.
bool has_skip_extension(const char* name, const Settings& settings) {
  const std::string_view whole(name);
  for (std::int32_t i = 0; i < settings.skip_extension_count; ++i) {
    if (whole.find(settings.skip_extensions[static_cast<std::size_t>(i)]) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

// The key that the line read back at an entry's offset gives.
std::string key_of_line(const char* line) {
  std::string first(line);
  if (!first.empty() && first.back() == '\n') {
    first.pop_back();
  }
  char name[NAME_MAX_LENGTH + 1];
  name_token(first.c_str(), name);
  char key[KEY_MAX_LENGTH + 1];
  make_key(key, name);
  return key;
}

struct PlainEntry {
  std::string key;
  std::int32_t size;
  std::int32_t area;
  std::int64_t offset;
};

struct PlainLoad {
  ErrorCode error = ErrorCode::none;
  std::vector<PlainEntry> entries;
  std::int32_t skipped = 0;
  std::int32_t areas = 0;
  std::vector<std::string> area_names;  // of slots 1 on
};

// The load pass done plainly: one thread, every entry's text joined whole.
// `settings` must outlive the reader, which keeps a reference to them.
PlainLoad plain_load(platform::System& system, const Settings& settings, TextMode mode) {
  PlainLoad load;
  AreaTable areas;
  reset_area_table(areas);
  LineReader reader(mode, areas, settings);
  std::unique_ptr<EntryText> text = new_entry_text(ENTRY_TEXT_CAPACITY);
  const std::unique_ptr<platform::ReadableFile> list = system.open_readable(settings.list_file);
  fuzz::require(list != nullptr);
  try {
    reader.open_list_file(*list);
    while (reader.next_entry(*text)) {
      const char* entry_text = text->text.get();
      char name[NAME_MAX_LENGTH + 1];
      name_token(entry_text, name);
      std::int32_t size = 0;
      if (settings.size_column != 0) {
        size = size_at_column(entry_text, strnlen(entry_text, ENTRY_TEXT_CAPACITY + 1), settings.size_column);
        if (settings.min_size != 0 && size < settings.min_size) {
          continue;
        }
      }
      if (has_skip_extension(name, settings)) {
        ++load.skipped;
        continue;
      }
      char key[KEY_MAX_LENGTH + 1];
      if (make_key(key, name) < KEY_MIN_LENGTH) {
        continue;
      }
      load.entries.push_back({key, size, areas.area_count, text->line_offset});
    }
  } catch (const PhaseError& error) {
    load.error = error.code;
  }
  load.areas = areas.area_count;
  for (std::int32_t slot = 1; slot <= areas.area_count && slot < AREA_SLOTS; ++slot) {
    load.area_names.push_back(areas.slots[static_cast<std::size_t>(slot)].name);
  }
  return load;
}

void check_same_as_plain(const PlainLoad& plain, const LoadResult& loaded, const fuzz::RunRecords& records) {
  fuzz::require(loaded.error == plain.error && loaded.skipped_count == plain.skipped);
  if (!loaded.ok()) {
    return;
  }
  fuzz::require(records.areas.area_count == plain.areas);
  for (std::int32_t slot = 1; slot <= plain.areas; ++slot) {
    fuzz::require(records.areas.slots[static_cast<std::size_t>(slot)].name ==
                  plain.area_names[static_cast<std::size_t>(slot - 1)]);
  }
  fuzz::require(static_cast<std::size_t>(records.candidates.count) == plain.entries.size());
  std::size_t i = 0;
  for (const FileEntry* entry = records.candidates.head; entry != nullptr; entry = entry->next, ++i) {
    const PlainEntry& expected = plain.entries[i];
    fuzz::require(expected.key == entry->key && expected.size == entry->size && expected.area == entry->area_index &&
                  expected.offset == entry->line_offset);
  }
}

void check_loaded(platform::System& system, const LoadResult& loaded, const fuzz::RunRecords& records, TextMode mode,
                  std::size_t file_size) {
  const EntryList& candidates = records.candidates;
  const Settings& settings = records.settings;
  fuzz::require(candidates.count == loaded.file_count && loaded.skipped_count >= 0);
  // Every entry dropped went back to the pool.
  fuzz::require(records.pool.live() == static_cast<std::size_t>(candidates.count));
  std::vector<const FileEntry*> entries;
  const FileEntry* previous = nullptr;
  for (const FileEntry* entry = candidates.head; entry != nullptr; entry = entry->next) {
    fuzz::require(entry->prev == previous);
    fuzz::require(entry->key_length >= KEY_MIN_LENGTH && entry->key_length <= KEY_MAX_LENGTH &&
                  std::strlen(entry->key) == static_cast<std::size_t>(entry->key_length));
    fuzz::require(entry->area_index >= 0 && entry->area_index <= records.areas.area_count);
    fuzz::require(entry->line_offset >= 0 && static_cast<std::uint64_t>(entry->line_offset) < file_size);
    fuzz::require(previous == nullptr || previous->line_offset < entry->line_offset);
    fuzz::require(settings.size_column == 0 ? entry->size == 0
                                            : settings.min_size == 0 || entry->size >= settings.min_size);
    fuzz::require(entry->group_count == 0);
    entries.push_back(entry);
    previous = entry;
  }
  fuzz::require(candidates.tail == previous);
  fuzz::require(entries.size() == static_cast<std::size_t>(candidates.count));

  // Forward, then backward: the report reads the lines in any order.
  const std::unique_ptr<platform::ReadableFile> list = system.open_readable(LIST);
  fuzz::require(list != nullptr);
  LineAtOffsetReader reader(mode);
  fuzz::require(reader.open(*list));
  char line[LINE_BUFFER_SIZE];
  std::vector<std::string> forward;
  for (const FileEntry* entry : entries) {
    fuzz::require(reader.read_line_at(entry->line_offset, line));
    fuzz::require(key_of_line(line) == entry->key);
    forward.push_back(line);
  }
  for (std::size_t i = entries.size(); i-- > 0;) {
    fuzz::require(reader.read_line_at(entries[i]->line_offset, line));
    fuzz::require(forward[i] == line);
  }
  reader.close();
  // The same from the image read. A mapped image is read by the same code:
  // the platform's tests see to the mapping itself.
  ListImage image;
  read_list_image(system, *list, image);
  fuzz::require(image.data != nullptr && image.size == file_size);
  fuzz::require(reader.open(*list, &image) && reader.in_memory());
  for (std::size_t i = entries.size(); i-- > 0;) {
    fuzz::require(reader.read_line_at(entries[i]->line_offset, line));
    fuzz::require(forward[i] == line);
  }
  reader.close();
}

struct StreamLine {
  std::int64_t position;
  ReadStatus status;
  std::string text;
};

// Every read up to the end of the file, with the position before each.
std::vector<StreamLine> read_stream(ListStream& stream) {
  std::vector<StreamLine> lines;
  char buffer[LINE_BUFFER_SIZE];
  for (;;) {
    StreamLine line{};
    fuzz::require(stream.tell(line.position));
    std::size_t length = 0;
    line.status = stream.read_line(buffer, length);
    fuzz::require(line.status != ReadStatus::error && length <= static_cast<std::size_t>(LINE_MAX_CHARS));
    line.text.assign(buffer, length);
    std::int64_t after = 0;
    fuzz::require(stream.tell(after) && after >= line.position);
    lines.push_back(line);
    // A DOS stream reads on behind a Ctrl-Z: only an end without progress ends the file.
    if (line.status == ReadStatus::end_of_file && after == line.position) {
      return lines;
    }
    fuzz::require(after > line.position);
  }
}

void check_stream_buffering(platform::System& system, TextMode mode, std::size_t file_size) {
  // Both read the one file, each at its own position.
  const std::unique_ptr<platform::ReadableFile> list = system.open_readable(LIST);
  fuzz::require(list != nullptr);
  ListStream large(mode);
  ListStream small(mode, 1 + file_size % 700);  // held at its smallest useful size
  fuzz::require(large.open(*list) && small.open(*list));
  const std::vector<StreamLine> expected = read_stream(large);
  const std::vector<StreamLine> got = read_stream(small);
  fuzz::require(got.size() == expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    fuzz::require(got[i].position == expected[i].position && got[i].status == expected[i].status &&
                  got[i].text == expected[i].text);
  }
  // Back to each line from behind it, as the report does.
  char buffer[LINE_BUFFER_SIZE];
  for (std::size_t i = expected.size(); i-- > 0;) {
    fuzz::require(small.seek(expected[i].position));
    std::size_t length = 0;
    const ReadStatus status = small.read_line(buffer, length);
    fuzz::require(status == expected[i].status && std::string(buffer, length) == expected[i].text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  test::MemorySystem system;
  system.put(LIST, std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  {
    fuzz::RunRecords records(system);
    const TextMode mode = apply_choices(data[0], records.settings);
    records.settings.list_file = LIST;
    fuzz::QuietConsole quiet;
    const PlainLoad plain = plain_load(system, records.settings, mode);
    const LoadResult loaded = load_file_list(records.candidates, records.pool, records.areas, records.settings, mode,
                                             quiet.console(), system);
    check_same_as_plain(plain, loaded, records);
    if (loaded.ok()) {
      check_loaded(system, loaded, records, mode, size - 1);
    } else {
      // Only the area limit can stop the pass on a readable file.
      fuzz::require(loaded.error == ErrorCode::too_many_areas && records.candidates.count == 0 &&
                    records.candidates.head == nullptr && records.pool.live() == 0);
    }
    clear_entry_list(records.pool, records.candidates);
    check_stream_buffering(system, mode, size - 1);
  }
  {
    // Cut into stretches of a few bytes, loaded side by side: the same.
    fuzz::RunRecords records(system);
    const TextMode mode = apply_choices(data[0], records.settings);
    records.settings.list_file = LIST;
    fuzz::QuietConsole quiet;
    const PlainLoad plain = plain_load(system, records.settings, mode);
    const LoadTuning stretches{1 + size % 61, 4};
    const LoadResult loaded = load_file_list(records.candidates, records.pool, records.areas, records.settings, mode,
                                             quiet.console(), system, stretches);
    check_same_as_plain(plain, loaded, records);
    fuzz::require(records.pool.live() == static_cast<std::size_t>(records.candidates.count));
    clear_entry_list(records.pool, records.candidates);
  }
  fuzz::require(system.files_open() == 0 && system.blocks_held() == 0);
  return 0;
}
