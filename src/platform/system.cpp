// The real System: the calls of this system (native.h), the C library's
// streams for files that are written, and the standard library's threads
// and clock.
#include <chrono>
#include <cstdio>
#include <system_error>
#include <thread>

#include "platform/native.h"
#include "platform/platform.h"

namespace trevik::platform {

namespace {

// Reports are written in pieces of a few kilobytes: the C library gathers
// them into writes of this size.
constexpr std::size_t WRITE_BUFFER_BYTES = std::size_t{1} << 16;

// A C stream: the file it opened, or one of the standard streams, which it
// does not close.
class StdioFile : public ConsoleStream {
 public:
  StdioFile(std::FILE* stream, bool owned) : stream_(stream), owned_(owned) {}
  ~StdioFile() override {
    // An owned stream is null here once close() has run, so it is not closed twice. The result is
    // dropped: a caller that must know whether the last bytes were written calls close() itself.
    if (stream_ != nullptr) {
      static_cast<void>(close());
    }
  }
  // A copy would hold the same stream, and an owned one would then be closed twice.
  StdioFile(const StdioFile&) = delete;
  StdioFile& operator=(const StdioFile&) = delete;

  bool write(std::string_view bytes) override {
    // True may mean only that the bytes reached the buffer; a full disk can show up as late as
    // flush() or close().
    return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), stream_) == bytes.size();
  }
  bool flush() override {
    const bool flushed = std::fflush(stream_) == 0;
    // The error mark stays set after a failed write, so an earlier loss is reported even when this
    // fflush succeeds.
    return flushed && std::ferror(stream_) == 0;
  }
  bool close() override {
    if (!owned_) {
      return flush();
    }
    // Cleared before the close, so that the destructor finds nothing left to do. An owned file
    // takes no further writes after this.
    std::FILE* stream = std::exchange(stream_, nullptr);
    // Read before fclose, which ends the stream's life. Below, fclose stands first in the
    // condition so that it runs even after an earlier error.
    const bool clean = std::ferror(stream) == 0;
    return std::fclose(stream) == 0 && clean;
  }
  bool is_terminal() override { return native::is_terminal(stream_); }
  ConsoleWrite write_characters(std::string_view text) override { return native::write_to_console(stream_, text); }
  void set_binary() noexcept override { native::set_binary(stream_); }

 private:
  std::FILE* stream_;
  bool owned_;
};

// Takes over the stream; null, the sign of a failed open, is passed on as null.
std::unique_ptr<WritableFile> buffered(std::FILE* stream) {
  if (stream == nullptr) {
    return nullptr;
  }
  // Has to come before any other operation on the stream. If it fails, the stream still works with
  // the buffer it had.
  static_cast<void>(std::setvbuf(stream, nullptr, _IOFBF, WRITE_BUFFER_BYTES));  // only advice
  return std::make_unique<StdioFile>(stream, true);
}

class StandardThread final : public Thread {
 public:
  // The jthread constructor throws std::system_error when no thread can be started; start_thread
  // turns that into null.
  explicit StandardThread(std::function<void()> work) : thread_(std::move(work)) {}
  void join() override {
    // Joining a second time would throw, so a repeated call does nothing.
    if (thread_.joinable()) {
      thread_.join();
    }
  }

 private:
  std::jthread thread_;  // joins as it goes
};

class RealSystem final : public System {
 public:
  std::vector<std::string> program_arguments(int argc, char** argv) override {
    return native::program_arguments(argc, argv);
  }
  bool install_break_handler() override { return native::install_break_handler(); }
  ConsoleStream& standard_stream(StandardStream which) override {
    return which == StandardStream::output ? output_ : error_;
  }
  unsigned core_count() override { return native::core_count(); }
  std::unique_ptr<Thread> start_thread(std::function<void()> work) override {
    try {
      return std::make_unique<StandardThread>(std::move(work));
    } catch (const std::system_error&) {
      // The work was moved along and is lost with the failed thread: a caller that wants to run it
      // itself needs its own copy.
      return nullptr;
    }
  }
  std::int64_t now_microseconds() override {
    // A steady clock does not jump when the system's time is set. Its starting point is
    // unspecified, so only differences between two readings mean anything.
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    // Rounds toward zero: 1999 nanoseconds become 1 microsecond.
    return std::chrono::duration_cast<std::chrono::microseconds>(since).count();
  }
  void sleep(std::int64_t microseconds) override {
    std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
  }

  bool is_list_path(const char* argument) override { return native::is_list_path(argument); }
  bool same_file(const std::string& a, const std::string& b) override { return native::same_file(a, b); }
  FileStatus file_status(const std::string& path) override { return native::file_status(path); }
  std::string link_target(const std::string& path) override { return native::link_target(path); }
  bool set_permissions(const std::string& path, std::uint32_t permissions) override {
    return native::set_permissions(path, permissions);
  }
  std::unique_ptr<ReadableFile> open_readable(const std::string& path) override { return native::open_readable(path); }
  std::unique_ptr<WritableFile> create_new_file(const std::string& path, bool binary) override {
    return buffered(native::create_new_file(path, binary));
  }
  std::unique_ptr<WritableFile> open_for_writing(const std::string& path, bool binary) override {
    return buffered(native::open_file(path, binary ? "wb" : "w"));
  }
  bool rename_file(const std::string& from, const std::string& to) override { return native::rename_file(from, to); }
  bool remove_file(const std::string& path) override { return native::remove_file(path); }

  void* allocate_memory(std::size_t alignment, std::size_t bytes) noexcept override {
    return native::allocate_aligned(alignment, bytes);
  }
  void free_memory(void* block) noexcept override { native::free_aligned(block); }
  void advise_huge_pages(void* block, std::size_t bytes) noexcept override { native::advise_huge_pages(block, bytes); }

 private:
  // Not owned: close() and the destructor only flush these two, and the process keeps its standard
  // streams.
  StdioFile output_{stdout, false};
  StdioFile error_{stderr, false};
};

}  // namespace

System& real_system() {
  // Built at the first call, even if several threads make it at once, and destroyed at normal
  // exit, which flushes both standard streams.
  static RealSystem system;
  return system;
}

}  // namespace trevik::platform
