// What the program asks of the operating system, in one place: everything
// else is written against the standard library and this interface.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trevik::platform {

/// Set by the interrupt handler, never cleared by it. Lock-free, so that a
/// signal handler may write it and any thread read it.
///
/// The process-wide state of the program, all of it in this folder, since
/// a signal handler can reach nothing else: this flag; on Linux the table
/// of guarded mappings, the page size and the bus-error action that was
/// there before (posix_mapping.cpp), which the first mapping sets for the whole
/// process; and the once-only settings of the C runtime (glibc's mapping
/// threshold in native::allocate_aligned, the installed bus-error handler).
/// Everything else a run holds, it is handed.
extern std::atomic<int> break_requested;
static_assert(std::atomic<int>::is_always_lock_free);

/// Blocks of memory aligned to this are where huge pages can back them.
inline constexpr std::size_t HUGE_PAGE_SIZE = std::size_t{1} << 21;

/// A whole regular file mapped into memory, read only. Where a file that
/// shrinks under its mapping would make a read of a lost page kill the
/// process, such a read sees zeros instead, and damaged() says so.
///
/// Only Linux maps: there a handler may put a page in place of the lost
/// one. Elsewhere (Windows, other POSIX systems) map() maps nothing and the
/// caller reads the file. At most 8 files are mapped at a time; map()
/// refuses a ninth. The first map() installs a SIGBUS handler for the whole
/// process, which stays: a bus error in a mapping of this class becomes a
/// page of zeros, and any other goes to the action that was there before,
/// which from then on takes every bus error (by default the process ends,
/// as it would have without the handler).
class FileMapping {
 public:
  FileMapping() = default;
  ~FileMapping() { unmap(); }
  FileMapping(FileMapping&& other) noexcept { *this = std::move(other); }
  FileMapping& operator=(FileMapping&& other) noexcept {
    if (this != &other) {
      unmap();
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
      slot_ = std::exchange(other.slot_, -1);
    }
    return *this;
  }

  /// Maps the regular file `path`, after unmapping what was mapped; false
  /// when it is none, is empty, or the system refuses. Pages are read in as
  /// they are first touched. The program maps through ReadableFile::map.
  [[nodiscard]] bool map(const std::string& path);
  /// As map(), for the file open as the POSIX descriptor `descriptor`,
  /// which stays the caller's: the mapping keeps the file. False where
  /// there is no such descriptor (Windows).
  [[nodiscard]] bool map_descriptor(int descriptor);
  void unmap() noexcept;
  const char* data() const { return data_; }
  std::size_t size() const { return size_; }
  /// True once a read met a page the file had lost.
  bool damaged() const;

 private:
  const char* data_ = nullptr;
  std::size_t size_ = 0;
  int slot_ = -1;  // the system's record of the mapping, for damaged()
};

/// A file open for reading at any position, by any number of threads at
/// once: the list, opened by name once for a whole run, so that a list
/// renamed over or removed meanwhile is still the list that was read.
/// (Windows lets a file that is open be removed, but refuses to replace it.)
class ReadableFile {
 public:
  virtual ~ReadableFile() = default;
  /// Reads up to `bytes` bytes from the byte offset `offset` into `buffer`;
  /// `got` learns how many, fewer only at the file's end or on an error.
  /// False on a read error. A file that is not positionable (a pipe) is
  /// read in order: `offset` is then where the last read ended.
  [[nodiscard]] virtual bool read_at(std::int64_t offset, char* buffer, std::size_t bytes, std::size_t& got) = 0;
  /// The size of the file, a regular one; -1 when it is none or has no size.
  [[nodiscard]] virtual std::int64_t size() = 0;
  /// False when the file has no positions (a pipe, say).
  [[nodiscard]] virtual bool positionable() = 0;
  /// Maps the whole file into `mapping` (FileMapping::map tells when);
  /// false when it cannot be mapped, and `mapping` is then empty.
  [[nodiscard]] virtual bool map(FileMapping& mapping) = 0;
};

/// A file open for writing, its bytes in order: a report, or one of the
/// standard streams. One thread at a time may use it.
class WritableFile {
 public:
  virtual ~WritableFile() = default;
  /// Writes `bytes` after those written before; false when not all of
  /// them were taken (a full disk, a file grown past its limit).
  [[nodiscard]] virtual bool write(std::string_view bytes) = 0;
  /// Pushes out what the file holds; false when that, or a write before
  /// it, failed.
  [[nodiscard]] virtual bool flush() = 0;
  /// Closes the file, whatever happens; false when its last bytes could
  /// not be pushed out. Nothing is written after. A standard stream is
  /// the process's: it is only flushed.
  [[nodiscard]] virtual bool close() = 0;
};

/// What write_characters did.
enum class ConsoleWrite { not_a_console, written, failed };

/// Standard output or standard error: written as a file, and what only a
/// console may need.
class ConsoleStream : public WritableFile {
 public:
  /// True when the stream writes to a terminal.
  [[nodiscard]] virtual bool is_terminal() = 0;
  /// Writes `text`, a name as the program holds it, as the characters it
  /// stands for, when the stream is a console that takes characters
  /// rather than bytes (a Windows console: the name then reads right
  /// whatever the console's code page). What the stream holds already is
  /// flushed first. `not_a_console` elsewhere and for anything else (a
  /// pipe, a file, a terminal that takes bytes): write the bytes.
  [[nodiscard]] virtual ConsoleWrite write_characters(std::string_view text) = 0;
  /// From now on takes bytes as they are: a Windows text stream would
  /// write each line feed as CR LF. Nothing to do elsewhere. What the
  /// stream holds already is flushed first.
  virtual void set_binary() noexcept = 0;
};

/// The two standard streams the program writes to.
enum class StandardStream { output, error };

/// A thread that System::start_thread started.
class Thread {
 public:
  /// Waits for the thread, where join() did not.
  virtual ~Thread() = default;
  /// Waits for the thread's work to end; once it has, returns at once.
  virtual void join() = 0;
};

/// What a name stands for, as far as a report written over it must know.
struct FileStatus {
  enum class Kind { missing, regular, directory, other };
  Kind kind = Kind::missing;
  std::uint64_t links = 0;        ///< the names a regular file has
  std::uint32_t permissions = 0;  ///< its permission bits, where the system has them
  bool writable = false;          ///< this process may write it
  std::int64_t size = 0;          ///< a regular file's bytes
  std::int64_t modified = 0;      ///< its last change, in seconds since 1970 (UTC)
};

/// Everything the program asks of the operating system but its small
/// allocations and the interrupt flag, as one value: main() hands the real
/// one to the run, which hands each phase what it uses, so that a test can
/// stand in for the system and watch or refuse any call. A stand-in
/// derives from SystemWrapper and overrides only what it changes.
///
/// File names: inside the program a name is a std::string: on Windows the
/// name's characters in UTF-8, whatever the system's code pages, turned
/// into the system's wide names only here; elsewhere the bytes of the
/// name, as the system takes them.
class System {
 public:
  virtual ~System() = default;

  // The process.

  /// The program's arguments, argv[0] first. On Windows the C runtime's
  /// wide arguments (the command line split as for argv) as UTF-8, so that
  /// a name in any script arrives whole; elsewhere argv's bytes.
  virtual std::vector<std::string> program_arguments(int argc, char** argv) = 0;
  /// Installs the interrupt-key handler, one-shot: it sets
  /// break_requested, and a second press ends the program with the
  /// system's default action. False when the system refuses.
  [[nodiscard]] virtual bool install_break_handler() = 0;
  /// Standard output or standard error, for the life of the system.
  [[nodiscard]] virtual ConsoleStream& standard_stream(StandardStream which) = 0;
  /// The cores this process may run on, at least 1: on Linux as its
  /// affinity mask and its cgroup's CPU quota (cpu.max) allow, on Windows
  /// as its affinity mask allows.
  [[nodiscard]] virtual unsigned core_count() = 0;
  /// Runs `work`, which lets nothing through, on a thread of its own; null
  /// when the system gives no thread, and `work` then does not run.
  [[nodiscard]] virtual std::unique_ptr<Thread> start_thread(std::function<void()> work) = 0;
  /// A clock that only goes forward, in microseconds from a point of its
  /// own: for the time between two readings.
  [[nodiscard]] virtual std::int64_t now_microseconds() = 0;
  /// Lets the calling thread sleep for about `microseconds`.
  virtual void sleep(std::int64_t microseconds) = 0;

  // Files by name.

  /// True when `argument` is an absolute path other than "/", on a system
  /// whose absolute paths begin with '/', that names an existing file or
  /// directory, or holds a further '/' and begins with an existing top
  /// directory ("/opt/..."). Such an argument is a list file, not an
  /// option that begins with '/'.
  [[nodiscard]] virtual bool is_list_path(const char* argument) = 0;
  /// True when the paths `a` and `b` name the same existing file.
  [[nodiscard]] virtual bool same_file(const std::string& a, const std::string& b) = 0;
  /// What `path` names, through symbolic links; Kind::missing also when
  /// the system cannot tell.
  [[nodiscard]] virtual FileStatus file_status(const std::string& path) = 0;
  /// The name that `path` ends at through its symbolic links: `path`
  /// itself when it is none, and the name a link to nothing points at.
  [[nodiscard]] virtual std::string link_target(const std::string& path) = 0;
  /// Gives the file `path` the permission bits of a FileStatus; false when
  /// the system refuses. Where files have no such bits there is nothing to do.
  [[nodiscard]] virtual bool set_permissions(const std::string& path, std::uint32_t permissions) = 0;
  /// Opens the file `path` for reading by position; null when it cannot
  /// be opened.
  [[nodiscard]] virtual std::unique_ptr<ReadableFile> open_readable(const std::string& path) = 0;
  /// Makes the file `path`, which must not exist yet, and opens it for
  /// writing: its bytes as written when `binary`, else as a text stream,
  /// whose line feeds are the system's line ends. Null when a file of that
  /// name exists, or the system refuses.
  [[nodiscard]] virtual std::unique_ptr<WritableFile> create_new_file(const std::string& path, bool binary) = 0;
  /// Opens the file `path` for writing, as create_new_file() does, making
  /// it or emptying the file that stands there (a device or a FIFO is
  /// opened as it is). Null when the system refuses.
  [[nodiscard]] virtual std::unique_ptr<WritableFile> open_for_writing(const std::string& path, bool binary) = 0;
  /// Renames the file `from` to `to`, in one step replacing a file that
  /// stands there; false when the system refuses, and both stay as they were.
  [[nodiscard]] virtual bool rename_file(const std::string& from, const std::string& to) = 0;
  /// Removes the file `path`; false when the system refuses.
  virtual bool remove_file(const std::string& path) = 0;

  // Large blocks of memory (base/large_memory.h asks for them).

  /// `bytes` of uninitialised memory aligned to `alignment`, a power of two
  /// that divides `bytes`, or null when there is not enough. Give it back
  /// with free_memory of the same System, and only there.
  [[nodiscard]] virtual void* allocate_memory(std::size_t alignment, std::size_t bytes) noexcept = 0;
  /// Gives back a block of allocate_memory; null is fine.
  virtual void free_memory(void* block) noexcept = 0;
  /// Asks for huge pages behind the `bytes` at `block`, which is aligned to
  /// HUGE_PAGE_SIZE. Only advice: without them the memory works the same.
  virtual void advise_huge_pages(void* block, std::size_t bytes) noexcept = 0;
};

/// A System that passes every call on to another: the base of a stand-in,
/// which overrides only the calls it changes.
class SystemWrapper : public System {
 public:
  explicit SystemWrapper(System& target) : target_(target) {}
  /// The system the calls go to.
  System& target() const { return target_; }

  std::vector<std::string> program_arguments(int argc, char** argv) override {
    return target_.program_arguments(argc, argv);
  }
  bool install_break_handler() override { return target_.install_break_handler(); }
  ConsoleStream& standard_stream(StandardStream which) override { return target_.standard_stream(which); }
  unsigned core_count() override { return target_.core_count(); }
  std::unique_ptr<Thread> start_thread(std::function<void()> work) override {
    return target_.start_thread(std::move(work));
  }
  std::int64_t now_microseconds() override { return target_.now_microseconds(); }
  void sleep(std::int64_t microseconds) override { target_.sleep(microseconds); }
  bool is_list_path(const char* argument) override { return target_.is_list_path(argument); }
  bool same_file(const std::string& a, const std::string& b) override { return target_.same_file(a, b); }
  FileStatus file_status(const std::string& path) override { return target_.file_status(path); }
  std::string link_target(const std::string& path) override { return target_.link_target(path); }
  bool set_permissions(const std::string& path, std::uint32_t permissions) override {
    return target_.set_permissions(path, permissions);
  }
  std::unique_ptr<ReadableFile> open_readable(const std::string& path) override { return target_.open_readable(path); }
  std::unique_ptr<WritableFile> create_new_file(const std::string& path, bool binary) override {
    return target_.create_new_file(path, binary);
  }
  std::unique_ptr<WritableFile> open_for_writing(const std::string& path, bool binary) override {
    return target_.open_for_writing(path, binary);
  }
  bool rename_file(const std::string& from, const std::string& to) override { return target_.rename_file(from, to); }
  bool remove_file(const std::string& path) override { return target_.remove_file(path); }
  void* allocate_memory(std::size_t alignment, std::size_t bytes) noexcept override {
    return target_.allocate_memory(alignment, bytes);
  }
  void free_memory(void* block) noexcept override { target_.free_memory(block); }
  void advise_huge_pages(void* block, std::size_t bytes) noexcept override { target_.advise_huge_pages(block, bytes); }

 private:
  System& target_;
};

/// Where the last component of `path` begins: behind its last '/', and on
/// Windows its last '\\' or a drive's ':'; 0 when it has none.
std::size_t file_name_start(std::string_view path);

/// The system the process runs on. Only a main(), and tools and tests that
/// want the real system, ask for it.
System& real_system();

}  // namespace trevik::platform
