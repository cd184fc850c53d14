/*
 * Gives tests their scratch files, fixture paths and expected text. Names travel as strings in the
 * program's encoding and become filesystem paths through path_of just before a file is opened, so
 * every reader and writer here agrees on non-ASCII names. File contents move in binary mode, which
 * leaves line ends to console_text and from_console_text alone. Failures to open a file are
 * thrown, so a test stops there instead of comparing empty text.
 */
#include "support/test_support.h"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace trevik::test {

std::filesystem::path path_of(const std::string& name) {
  // From char8_t: UTF-8 on Windows, which a plain char string is not there
  // (the runtime's code page), and the bytes as they are elsewhere.
  return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

std::string name_of(const std::filesystem::path& path) {
  const std::u8string name = path.u8string();
  return std::string(name.begin(), name.end());
}

TempDir::TempDir() {
  std::random_device seed;
  const auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = base / ("trevik-test-" + std::to_string(seed()));
    // False means the name is already taken, so another number is tried; other failures, such as a
    // missing parent, throw at once.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("no temporary directory");
}

TempDir::~TempDir() {
  std::error_code ignored;
  // A test may have taken rights away from the directory, which would keep its entries from being
  // listed and removed. The error_code overloads keep the destructor from throwing.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::write(const std::string& name, const std::string& bytes) const {
  // Folders within the name must already exist, since opening a stream creates none.
  const std::string full = name_of(path_ / path_of(name));
  write_file(full, bytes);
  return full;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path_of(path), std::ios::binary);
  if (!in) {
    throw std::runtime_error("cannot read " + path);
  }
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool make_symlink(const std::filesystem::path& target, const std::filesystem::path& link) {
#if defined(_WIN32)
  std::error_code refused;
  std::filesystem::create_symlink(target, link, refused);
  return !refused;
#else
  std::filesystem::create_symlink(target, link);
  return true;
#endif
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path_of(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open also leaves the stream in a failed state, so this one check covers both steps.
  if (!out) {
    throw std::runtime_error("cannot write " + path);
  }
}

std::string console_text(const std::string& text) {
  if (!CR_LF_LINE_ENDS) {
    return text;
  }
  std::string bytes;
  bytes.reserve(text.size() + text.size() / 16);
  for (const char c : text) {
    // A carriage return already there is not counted: "a\r\n" becomes "a\r\r\n", which
    // from_console_text turns back into "a\r\n".
    if (c == '\n') {
      bytes += '\r';
    }
    bytes += c;
  }
  return bytes;
}

std::string from_console_text(const std::string& bytes) {
  if (!CR_LF_LINE_ENDS) {
    return bytes;
  }
  // Each line feed takes the carriage return before it along; every other
  // carriage return, such as those of the progress line, stays.
  std::string text;
  text.reserve(bytes.size());
  for (const char c : bytes) {
    if (c == '\n') {
      if (text.empty() || text.back() != '\r') {
        // The whole input comes back, earlier pairs included: "a\r\nb\n" stays as it is, not
        // "a\nb\n".
        return bytes;  // a bare line feed: kept, so that the comparison fails
      }
      text.pop_back();
    }
    text += c;
  }
  return text;
}

std::string read_console_text(const std::string& path) {
  return from_console_text(read_file(path));
}

std::string data_path(const std::string& name) {
  return std::string(TREVIK_TEST_DATA) + "/" + name;
}
std::string real_path(const std::string& name) {
  return std::string(TREVIK_REAL_DATA) + "/" + name;
}

std::string statistics(long files, long skipped, int areas, const std::string& max_difference,
                       const std::string& min_size, long dupes) {
  return "\n\nStatistics:\n\n"
         "Files checked:             " +
         std::to_string(files) +
         "\n"
         "No. of skipped files:      " +
         std::to_string(skipped) +
         "\n"
         "Areas checked for dupes:   " +
         std::to_string(areas) +
         "\n"
         "Max. filesize difference:  " +
         max_difference +
         "\n"
         "Min. filesize:             " +
         min_size +
         "\n"
         "No. of possible dupes:     " +
         std::to_string(dupes) + "\n";
}

// Nothing is created, so repeated calls with one prefix give the same name until something takes
// it.
std::string absent_top_folder(const std::string& prefix) {
  for (int n = 0;; ++n) {
    const std::string folder = "/" + prefix + "-absent" + std::to_string(n);
    if (!std::filesystem::exists(folder)) {
      return folder;
    }
  }
}

}  // namespace trevik::test
