// A System that stands in for the real one: it passes every call on, counts
// them, and makes one chosen call fail as the system could have failed it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace trevik::test {

class FaultySystem final : public platform::System {
 public:
  /// Fails the `fail_at`-th call (counted from 1); 0 fails none. Every call
  /// counts but the program's arguments, giving memory back and the advice
  /// on buffers and pages, which cannot fail. An allocation that fails
  /// gives null. A read or a write that fails takes half of its bytes
  /// first, so that a failure midway is seen too, and marks its file as the
  /// C library does: a later read_failed(), flush() or
  /// close() of it says so; a file of open_readable whose read_at fails
  /// takes half the bytes asked for as well. With `no_mapping` every map()
  /// of such a file is refused, as where the system has none.
  explicit FaultySystem(std::int64_t fail_at = 0, bool no_mapping = false)
      : fail_at_(fail_at), no_mapping_(no_mapping) {}

  /// The calls made so far.
  std::int64_t calls() const { return calls_; }
  /// The files open_readable opened.
  std::int64_t files_opened() const { return files_opened_; }
  /// What the failed call was, or empty when none failed.
  const std::string& failed_call() const { return failed_call_; }

  std::vector<std::string> program_arguments(int argc, char** argv) override;
  bool install_break_handler() override;
  /// The real system's, or the count set: it cannot fail.
  unsigned core_count() override { return cores_ != 0 ? cores_ : real_.core_count(); }
  /// Makes core_count() say `cores`; 0 for the real system's.
  void set_core_count(unsigned cores) { cores_ = cores; }
  bool is_terminal(std::FILE* stream) override;
  bool is_list_path(const char* argument) override;
  bool same_file(const std::string& a, const std::string& b) override;
  std::FILE* open_file(const std::string& path, const char* mode) override;
  platform::FileStatus file_status(const std::string& path) override;
  std::string link_target(const std::string& path) override;
  bool set_permissions(const std::string& path, std::uint32_t permissions) override;
  std::FILE* create_new_file(const std::string& path, bool binary) override;
  bool rename_file(const std::string& from, const std::string& to) override;
  bool remove_file(const std::string& path) override;
  void set_binary(std::FILE* stream) noexcept override;
  void set_buffer(std::FILE* file, std::size_t bytes) noexcept override;
  std::unique_ptr<platform::ReadableFile> open_readable(const std::string& path) override;
  std::size_t read(std::FILE* file, char* buffer, std::size_t bytes) override;
  bool read_failed(std::FILE* file) override;
  std::size_t write(std::FILE* file, std::string_view bytes) override;
  platform::ConsoleWrite write_to_console(std::FILE* stream, std::string_view text) override;
  bool flush(std::FILE* file) override;
  bool close(std::FILE* file) override;
  void* allocate_memory(std::size_t alignment, std::size_t bytes) noexcept override;
  void free_memory(void* block) noexcept override;
  void advise_huge_pages(void* block, std::size_t bytes) noexcept override;

  /// Blocks of allocate_memory not given back yet.
  std::int64_t blocks_held() const { return blocks_held_; }

 private:
  class FaultyFile;

  // Counts a call named `name`; true when it is the one to fail.
  bool fails(const char* name);

  platform::System& real_ = platform::real_system();
  std::int64_t fail_at_;
  // The load pass reads, and the search asks for memory, on threads of
  // their own: the counts and marks are atomic, and only the one thread
  // whose call fails writes failed_call_.
  std::atomic<std::int64_t> calls_{0};
  std::string failed_call_;
  bool no_mapping_;
  unsigned cores_ = 0;
  std::atomic<std::FILE*> failed_read_{nullptr};   // read_failed() says yes for it
  std::atomic<std::FILE*> failed_write_{nullptr};  // flush() and close() say no for it
  std::atomic<std::int64_t> blocks_held_{0};
  std::atomic<std::int64_t> files_opened_{0};
};

}  // namespace trevik::test
