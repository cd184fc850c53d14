// A System that stands in for the real one: it passes every call on, counts
// them, and makes one chosen call fail as the system could have failed it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace trevik::test {

class FaultySystem final : public platform::SystemWrapper {
 public:
  /// Fails the `fail_at`-th call (counted from 1); 0 fails none. Every call
  /// counts but the program's arguments, the clock, a sleep, the core
  /// count, giving memory back and the advice on pages, which cannot fail.
  /// An allocation that fails gives null, and so does a thread's start. A
  /// read or a write that fails takes half of its bytes first, so that a
  /// failure midway is seen too; after a failed write, the file's flush()
  /// and close() fail as well, as a C stream's would. With `no_mapping`
  /// every map() of a file of open_readable is refused, as where the
  /// system has none.
  explicit FaultySystem(std::int64_t fail_at = 0, bool no_mapping = false);
  ~FaultySystem() override;

  /// The calls made so far.
  std::int64_t calls() const { return calls_; }
  /// The files open_readable opened.
  std::int64_t files_opened() const { return files_opened_; }
  /// What the failed call was, or empty when none failed.
  const std::string& failed_call() const { return failed_call_; }
  /// Blocks of allocate_memory not given back yet.
  std::int64_t blocks_held() const { return blocks_held_; }

  /// Makes standard output and standard error the new files `out_path` and
  /// `err_path` (no terminal), their calls counted as well; false when
  /// they cannot be made.
  bool send_console_to(const std::string& out_path, const std::string& err_path);
  /// Closes the files of send_console_to, so that they can be read.
  void close_console();

  /// Makes core_count() say `cores`; 0 for the real system's.
  void set_core_count(unsigned cores) { cores_ = cores; }

  std::vector<std::string> program_arguments(int argc, char** argv) override;
  bool install_break_handler() override;
  platform::ConsoleStream& standard_stream(platform::StandardStream which) override;
  unsigned core_count() override { return cores_ != 0 ? cores_ : target().core_count(); }
  std::unique_ptr<platform::Thread> start_thread(std::function<void()> work) override;
  bool is_list_path(const char* argument) override;
  bool same_file(const std::string& a, const std::string& b) override;
  platform::FileStatus file_status(const std::string& path) override;
  std::string link_target(const std::string& path) override;
  bool set_permissions(const std::string& path, std::uint32_t permissions) override;
  std::unique_ptr<platform::ReadableFile> open_readable(const std::string& path) override;
  std::unique_ptr<platform::WritableFile> create_new_file(const std::string& path, bool binary) override;
  std::unique_ptr<platform::WritableFile> open_for_writing(const std::string& path, bool binary) override;
  bool rename_file(const std::string& from, const std::string& to) override;
  bool remove_file(const std::string& path) override;
  void* allocate_memory(std::size_t alignment, std::size_t bytes) noexcept override;
  void free_memory(void* block) noexcept override;

 private:
  class FaultyReadable;
  class FaultyWritable;

  // Counts a call named `name`; true when it is the one to fail.
  bool fails(const char* name);

  std::int64_t fail_at_;
  bool no_mapping_;
  // The load pass reads, and the search asks for memory, on threads of
  // their own: the counts are atomic, and only the one thread whose call
  // fails writes failed_call_.
  std::atomic<std::int64_t> calls_{0};
  std::string failed_call_;
  unsigned cores_ = 0;
  std::atomic<std::int64_t> blocks_held_{0};
  std::atomic<std::int64_t> files_opened_{0};
  // The standard streams as this system serves them.
  std::unique_ptr<FaultyWritable> out_;
  std::unique_ptr<FaultyWritable> err_;
};

}  // namespace trevik::test
