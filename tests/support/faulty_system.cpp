/*
 * Passes calls on to the real system and makes the one whose number is chosen fail. Counted
 * methods ask fails() first, which numbers the call and says whether it is the one. The files and
 * streams handed out are wrapped and keep a reference to this system, so their reads, writes and
 * closes join the same numbering, and the system must outlive them. Set-up by a test goes straight
 * to target() and leaves the numbers alone.
 */
#include "support/faulty_system.h"

#include <utility>

namespace trevik::test {

// A file to write, or a standard stream, its calls counted with the
// system's. A write that failed stays failed, as in a C stream.
class FaultySystem::FaultyWritable final : public platform::ConsoleStream {
 public:
  // `file` must not be null, as it is dereferenced here. The members are declared in the order
  // system_, owned_, file_, so owned_ already holds the file when file_ is bound to it.
  FaultyWritable(FaultySystem& system, std::unique_ptr<platform::WritableFile> file)
      : system_(system), owned_(std::move(file)), file_(*owned_) {}
  // owned_ stays null: the stream belongs to the real system and is only referred to, through
  // file_ for bytes and console_ for what only a console can do.
  FaultyWritable(FaultySystem& system, platform::ConsoleStream& console)
      : system_(system), file_(console), console_(&console) {}

  bool write(std::string_view bytes) override {
    if (system_.fails("write")) {
      // Half, rounded down: of 7 bytes, 3 reach the file before the failure is reported.
      static_cast<void>(file_.write(bytes.substr(0, bytes.size() / 2)));
      failed_ = true;
      return false;
    }
    return file_.write(bytes);
  }
  bool flush() override {
    // The real flush comes first, so the bytes go out even when this call is the one to fail.
    // fails() then stands first in the condition, so the call is counted whatever the flush gave.
    const bool flushed = file_.flush();
    return !system_.fails("flush") && flushed && !failed_;
  }
  bool close() override {
    const bool closed = file_.close();  // closed whatever happens
    return !system_.fails("close") && closed && !failed_;
  }
  bool is_terminal() override {
    // console_ is null for an owned file, so a console sent to files is no terminal; the call is
    // counted all the same.
    return !system_.fails("is_terminal") && console_ != nullptr && console_->is_terminal();
  }
  platform::ConsoleWrite write_characters(std::string_view text) override {
    if (system_.fails("write_characters")) {
      return platform::ConsoleWrite::failed;
    }
    return console_ != nullptr ? console_->write_characters(text) : platform::ConsoleWrite::not_a_console;
  }
  void set_binary() noexcept override {
    if (console_ != nullptr) {
      console_->set_binary();  // cannot fail
    }
  }

 private:
  FaultySystem& system_;
  std::unique_ptr<platform::WritableFile> owned_;  // null for the process's own streams
  platform::WritableFile& file_;
  platform::ConsoleStream* console_ = nullptr;
  bool failed_ = false;
};

// The real file, its calls counted with the system's.
class FaultySystem::FaultyReadable final : public platform::ReadableFile {
 public:
  FaultyReadable(FaultySystem& system, std::unique_ptr<platform::ReadableFile> real)
      : system_(system), real_(std::move(real)) {}

  bool read_at(std::int64_t offset, char* buffer, std::size_t bytes, std::size_t& got) override {
    if (system_.fails("read_at")) {
      // Half of the request, rounded down: asked for 9 bytes, the real file is asked for 4, and
      // `got` is what it reports for those.
      static_cast<void>(real_->read_at(offset, buffer, bytes / 2, got));
      return false;
    }
    return real_->read_at(offset, buffer, bytes, got);
  }
  std::int64_t size() override { return system_.fails("size") ? -1 : real_->size(); }
  bool positionable() override { return !system_.fails("positionable") && real_->positionable(); }
  bool map(platform::FileMapping& mapping) override {
    // fails() comes before no_mapping_, so a refused map() still takes its number and a call keeps
    // its place in the count with or without mapping.
    return !system_.fails("map") && !system_.no_mapping_ && real_->map(mapping);
  }

 private:
  FaultySystem& system_;
  std::unique_ptr<platform::ReadableFile> real_;
};

FaultySystem::FaultySystem(std::int64_t fail_at, bool no_mapping)
    : SystemWrapper(platform::real_system()), fail_at_(fail_at), no_mapping_(no_mapping) {}

FaultySystem::~FaultySystem() = default;

bool FaultySystem::fails(const char* name) {
  // Counted before comparing, so numbers start at 1 and a fail_at_ of 0 matches none. With 3, the
  // calls numbered 1 and 2 pass, the third fails and the fourth passes again. The atomic increment
  // gives each thread a number of its own.
  if (++calls_ != fail_at_) {
    return false;
  }
  failed_call_ = name;
  return true;
}

bool FaultySystem::send_console_to(const std::string& out_path, const std::string& err_path) {
  // Opened through target(), so neither the opening nor its failure counts. Both files must open
  // before either stream is replaced: on false, out_ and err_ are as they were.
  std::unique_ptr<platform::WritableFile> out = target().open_for_writing(out_path, true);
  std::unique_ptr<platform::WritableFile> err = target().open_for_writing(err_path, true);
  if (out == nullptr || err == nullptr) {
    return false;
  }
  // Replacing a stream destroys the wrapper before it, so a reference taken from standard_stream()
  // earlier must not be used after this.
  out_ = std::make_unique<FaultyWritable>(*this, std::move(out));
  err_ = std::make_unique<FaultyWritable>(*this, std::move(err));
  return true;
}

void FaultySystem::close_console() {
  // Straight to the files: a close the test makes is none of the run's.
  out_.reset();
  // With both pointers null, a later standard_stream() wraps the process's own streams again.
  err_.reset();
}

std::vector<std::string> FaultySystem::program_arguments(int argc, char** argv) {
  // The arguments the test hands over, not those of the test process,
  // which the real system reads on Windows. It cannot fail: no call
  // counted.
  return std::vector<std::string>(argv, argv + argc);
}

bool FaultySystem::install_break_handler() {
  // fails() on the left of && keeps a failing call from the real system altogether; the other
  // calls of this form rely on the same order.
  return !fails("install_break_handler") && target().install_break_handler();
}

platform::ConsoleStream& FaultySystem::standard_stream(platform::StandardStream which) {
  std::unique_ptr<FaultyWritable>& stream = which == platform::StandardStream::output ? out_ : err_;
  // Wrapped at first use and kept, so that a failed write is still remembered when the stream is
  // asked for again. Asking for a stream is not itself counted.
  if (stream == nullptr) {
    stream = std::make_unique<FaultyWritable>(*this, target().standard_stream(which));
  }
  return *stream;
}

std::unique_ptr<platform::Thread> FaultySystem::start_thread(std::function<void()> work) {
  // When the start fails, `work` is dropped and never run.
  return fails("start_thread") ? nullptr : target().start_thread(std::move(work));
}

bool FaultySystem::is_list_path(const char* argument) {
  return !fails("is_list_path") && target().is_list_path(argument);
}

bool FaultySystem::same_file(const std::string& a, const std::string& b) {
  return !fails("same_file") && target().same_file(a, b);
}

platform::FileStatus FaultySystem::file_status(const std::string& path) {
  return fails("file_status") ? platform::FileStatus{} : target().file_status(path);
}

std::string FaultySystem::link_target(const std::string& path) {
  // A failure gives back the path itself, as if it were no link.
  return fails("link_target") ? path : target().link_target(path);
}

bool FaultySystem::set_permissions(const std::string& path, std::uint32_t permissions) {
  return !fails("set_permissions") && target().set_permissions(path, permissions);
}

std::unique_ptr<platform::ReadableFile> FaultySystem::open_readable(const std::string& path) {
  if (fails("open_readable")) {
    return nullptr;
  }
  std::unique_ptr<platform::ReadableFile> real = target().open_readable(path);
  if (real == nullptr) {
    return nullptr;
  }
  // Counts only files that really opened, so a failed or missing one leaves it unchanged.
  ++files_opened_;
  return std::make_unique<FaultyReadable>(*this, std::move(real));
}

std::unique_ptr<platform::WritableFile> FaultySystem::create_new_file(const std::string& path, bool binary) {
  if (fails("create_new_file")) {
    return nullptr;
  }
  std::unique_ptr<platform::WritableFile> real = target().create_new_file(path, binary);
  // The null check must come first, as the wrapper dereferences the file it is given.
  return real == nullptr ? nullptr : std::make_unique<FaultyWritable>(*this, std::move(real));
}

std::unique_ptr<platform::WritableFile> FaultySystem::open_for_writing(const std::string& path, bool binary) {
  if (fails("open_for_writing")) {
    return nullptr;
  }
  std::unique_ptr<platform::WritableFile> real = target().open_for_writing(path, binary);
  return real == nullptr ? nullptr : std::make_unique<FaultyWritable>(*this, std::move(real));
}

bool FaultySystem::rename_file(const std::string& from, const std::string& to) {
  return !fails("rename_file") && target().rename_file(from, to);
}

bool FaultySystem::remove_file(const std::string& path) {
  return !fails("remove_file") && target().remove_file(path);
}

void* FaultySystem::allocate_memory(std::size_t alignment, std::size_t bytes) noexcept {
  if (fails("allocate_memory")) {
    return nullptr;
  }
  void* block = target().allocate_memory(alignment, bytes);
  // Only a block really handed out counts, so the failures above and those of the real system need
  // no matching free_memory().
  blocks_held_ += block != nullptr ? 1 : 0;
  return block;
}

void FaultySystem::free_memory(void* block) noexcept {
  // Freeing null changes nothing here, which keeps the count at the blocks still out.
  blocks_held_ -= block != nullptr ? 1 : 0;
  target().free_memory(block);
}

}  // namespace trevik::test
