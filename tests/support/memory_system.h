// A System whose files are strings in memory: whole runs without a disk,
// for tests and for fuzzing, where a file on disk costs more than the run.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace trevik::test {

class MemorySystem final : public platform::SystemWrapper {
 public:
  /// Names are paths as a POSIX system takes them, relative ones inside
  /// the folder "/work": "list.lst", "./list.lst" and "/work/list.lst" name
  /// the same file. There are no folders but that one and those that hold
  /// a file. Threads, the clock and memory are the real system's.
  static constexpr std::string_view WORKING_FOLDER = "/work";

  MemorySystem();
  MemorySystem(const MemorySystem&) = delete;
  MemorySystem& operator=(const MemorySystem&) = delete;
  ~MemorySystem() override;

  /// Makes, or replaces, the file `path` with `bytes`.
  void put(const std::string& path, std::string_view bytes);
  /// The file `path`, or null when there is none.
  const std::string* find(const std::string& path) const;
  /// Removes the file `path`, if there is one.
  void remove(const std::string& path);
  /// The full names of the files there are, in order.
  std::vector<std::string> file_names() const;
  /// Files open and blocks of memory not given back.
  std::size_t files_open() const { return files_open_; }
  std::int64_t blocks_held() const { return blocks_held_; }
  /// What the program wrote to standard output or standard error.
  const std::string& console_text(platform::StandardStream which) const;
  /// Runs `change` once, just before the `nth` call (from 1) named `call`
  /// ("same_file", "open_readable", ...), so that a test can change the
  /// files between two steps of a run.
  void before_call(std::string call, int nth, std::function<void()> change);

  std::vector<std::string> program_arguments(int argc, char** argv) override;
  bool install_break_handler() override { return true; }  // no key is ever pressed
  platform::ConsoleStream& standard_stream(platform::StandardStream which) override;
  /// 4 unless set: runs that do not depend on the machine they run on.
  unsigned core_count() override { return cores_; }
  void set_core_count(unsigned cores) { cores_ = cores; }
  bool is_list_path(const char* argument) override;
  bool same_file(const std::string& a, const std::string& b) override;
  platform::FileStatus file_status(const std::string& path) override;
  std::string link_target(const std::string& path) override { return path; }  // no links here
  bool set_permissions(const std::string&, std::uint32_t) override { return true; }
  /// The open file keeps the bytes it was opened with when the name is
  /// removed or names another file since, as on POSIX; put() changes them
  /// in place. It maps nothing: the list is read.
  std::unique_ptr<platform::ReadableFile> open_readable(const std::string& path) override;
  std::unique_ptr<platform::WritableFile> create_new_file(const std::string& path, bool binary) override;
  std::unique_ptr<platform::WritableFile> open_for_writing(const std::string& path, bool binary) override;
  bool rename_file(const std::string& from, const std::string& to) override;
  bool remove_file(const std::string& path) override;
  void* allocate_memory(std::size_t alignment, std::size_t bytes) noexcept override;
  void free_memory(void* block) noexcept override;

 private:
  class ReadableBytes;
  class WritableBytes;
  class ConsoleBytes;
  // The name `path` stands for: absolute, without "." or "..".
  static std::string full_name(const std::string& path);
  // Counts a call named `call` and runs the change due before it, if any.
  void calling(std::string_view call);

  // The load pass reads, and the report's threads open and read, while
  // other threads write or ask for memory: every call holds the mutex.
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<std::string>> files_;  // by full name
  std::atomic<std::size_t> files_open_{0};
  std::atomic<std::int64_t> blocks_held_{0};
  unsigned cores_ = 4;
  std::unique_ptr<ConsoleBytes> out_;
  std::unique_ptr<ConsoleBytes> err_;
  std::mutex changes_mutex_;
  std::map<std::string, int, std::less<>> calls_;  // by name, for before_call
  std::string change_call_;
  int change_at_ = 0;
  std::function<void()> change_;
};

}  // namespace trevik::test
