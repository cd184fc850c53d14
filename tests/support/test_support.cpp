#include "support/test_support.h"

#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "platform/platform.h"
#include "options/flavour.h"
#include "options/settings.h"
#include "reader/area_table.h"
#include "reader/load_pass.h"
#include "search/find_duplicates.h"

namespace trevik::test {

void reset_run_state() {
  settings = Settings{};
  area_table = AreaTable{};
  reset_area_table();
  clear_entry_list(candidates);
  clear_entry_list(results);
  file_count = 0;
  skipped_count = 0;
  dupe_count = 0;
  platform::break_requested = 0;
  set_active_flavour(OS2_FLAVOUR);
}

TempDir::TempDir() {
  std::random_device seed;
  const auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = base / ("trevik-test-" + std::to_string(seed()));
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("no temporary directory");
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::write(const std::string& name, const std::string& bytes) const {
  const std::string full = (path_ / name).string();
  write_file(full, bytes);
  return full;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw std::runtime_error("cannot read " + path);
  }
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    throw std::runtime_error("cannot write " + path);
  }
}

std::string data_path(const std::string& name) { return std::string(TREVIK_TEST_DATA) + "/" + name; }
std::string real_path(const std::string& name) { return std::string(TREVIK_REAL_DATA) + "/" + name; }

FileEntry* add_entry(EntryList& list, const std::string& key, int area_index, int size,
                     long long line_offset) {
  FileEntry* entry = new_entry();
  std::strncpy(entry->key, key.c_str(), KEY_MAX_LENGTH);
  entry->key_length = static_cast<std::int16_t>(std::strlen(entry->key));
  entry->area_index = static_cast<std::int16_t>(area_index);
  entry->size = size;
  entry->line_offset = line_offset;
  append_entry(list, entry);
  return entry;
}

std::vector<std::string> keys_of(const EntryList& list) {
  std::vector<std::string> keys;
  for (const FileEntry* entry = list.head; entry != nullptr; entry = entry->next) {
    keys.push_back(std::string(entry->key) + (entry->group_count != 0 ? "*" : ""));
  }
  return keys;
}

}  // namespace trevik::test
