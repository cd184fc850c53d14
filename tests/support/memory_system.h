// A System whose files are strings in memory: whole runs without a disk,
// for tests and for fuzzing, where a file on disk costs more than the run.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace trevik::test {

class MemorySystem final : public platform::System {
 public:
  /// Names are paths as a POSIX system takes them, relative ones inside
  /// the folder "/work": "list.lst", "./list.lst" and "/work/list.lst" name
  /// the same file. There are no folders but that one and those that hold
  /// a file.
  static constexpr std::string_view WORKING_FOLDER = "/work";

  MemorySystem() = default;
  MemorySystem(const MemorySystem&) = delete;
  MemorySystem& operator=(const MemorySystem&) = delete;
  ~MemorySystem() override;

  /// Makes, or replaces, the file `path` with `bytes`.
  void put(const std::string& path, std::string_view bytes);
  /// The file `path`, or null when there is none.
  const std::string* find(const std::string& path) const;
  /// Removes the file `path`, if there is one.
  void remove(const std::string& path);
  /// Files open and blocks of memory not given back.
  std::size_t files_open() const;
  std::int64_t blocks_held() const { return blocks_held_; }

  std::vector<std::string> program_arguments(int argc, char** argv) override;
  bool install_break_handler() override { return true; }  // no key is ever pressed
  /// 4 unless set: runs that do not depend on the machine they run on.
  unsigned core_count() override { return cores_; }
  void set_core_count(unsigned cores) { cores_ = cores; }
  bool is_terminal(std::FILE*) override { return false; }
  bool is_list_path(const char* argument) override;
  bool same_file(const std::string& a, const std::string& b) override;
  std::FILE* open_file(const std::string& path, const char* mode) override;
  platform::FileStatus file_status(const std::string& path) override;
  std::string link_target(const std::string& path) override { return path; }  // no links here
  bool set_permissions(const std::string&, std::uint32_t) override { return true; }
  std::FILE* create_new_file(const std::string& path, bool binary) override;
  bool rename_file(const std::string& from, const std::string& to) override;
  bool remove_file(const std::string& path) override;
  void set_binary(std::FILE*) noexcept override {}
  void set_buffer(std::FILE*, std::size_t) noexcept override {}
  /// The open file keeps the bytes it was opened with when the name is
  /// removed or names another file since, as on POSIX; put() changes them
  /// in place. It maps nothing: the list is read.
  std::unique_ptr<platform::ReadableFile> open_readable(const std::string& path) override;
  std::size_t read(std::FILE* file, char* buffer, std::size_t bytes) override;
  bool read_failed(std::FILE*) override { return false; }
  std::size_t write(std::FILE* file, std::string_view bytes) override;
  platform::ConsoleWrite write_to_console(std::FILE*, std::string_view) override {
    return platform::ConsoleWrite::not_a_console;
  }
  bool flush(std::FILE* file) override;
  bool close(std::FILE* file) override;
  void* allocate_memory(std::size_t alignment, std::size_t bytes) noexcept override;
  void free_memory(void* block) noexcept override;
  void advise_huge_pages(void*, std::size_t) noexcept override {}

 private:
  class ReadableBytes;
  struct OpenFile {
    std::shared_ptr<std::string> bytes;  // stays while open, even if removed
    std::size_t position = 0;
  };
  // The name `path` stands for: absolute, without "." or "..".
  static std::string full_name(const std::string& path);
  // The open file behind a handle of open_file. REQUIRES: mutex_ held.
  OpenFile& open_file_of(std::FILE* file);

  // The load pass reads, and the report's threads open and read, while
  // other threads write or ask for memory: every call holds the mutex.
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<std::string>> files_;  // by full name
  std::vector<std::unique_ptr<OpenFile>> open_;
  std::atomic<std::int64_t> blocks_held_{0};
  unsigned cores_ = 4;
};

}  // namespace trevik::test
