#include "support/faulty_system.h"

namespace trevik::test {

bool FaultySystem::fails(const char* name) {
  if (++calls_ != fail_at_) {
    return false;
  }
  failed_call_ = name;
  return true;
}

std::vector<std::string> FaultySystem::program_arguments(int argc, char** argv) {
  // The arguments the test hands over, not those of the test process,
  // which the real system reads on Windows. It cannot fail: no call
  // counted.
  return std::vector<std::string>(argv, argv + argc);
}

bool FaultySystem::install_break_handler() {
  return !fails("install_break_handler") && real_.install_break_handler();
}

bool FaultySystem::is_terminal(std::FILE* stream) {
  return !fails("is_terminal") && real_.is_terminal(stream);
}

bool FaultySystem::is_list_path(const char* argument) {
  return !fails("is_list_path") && real_.is_list_path(argument);
}

bool FaultySystem::same_file(const std::string& a, const std::string& b) {
  return !fails("same_file") && real_.same_file(a, b);
}

std::FILE* FaultySystem::open_file(const std::string& path, const char* mode) {
  return fails("open_file") ? nullptr : real_.open_file(path, mode);
}

platform::FileStatus FaultySystem::file_status(const std::string& path) {
  return fails("file_status") ? platform::FileStatus{} : real_.file_status(path);
}

std::string FaultySystem::link_target(const std::string& path) {
  return fails("link_target") ? path : real_.link_target(path);
}

bool FaultySystem::set_permissions(const std::string& path, std::uint32_t permissions) {
  return !fails("set_permissions") && real_.set_permissions(path, permissions);
}

std::FILE* FaultySystem::create_new_file(const std::string& path, bool binary) {
  return fails("create_new_file") ? nullptr : real_.create_new_file(path, binary);
}

bool FaultySystem::rename_file(const std::string& from, const std::string& to) {
  return !fails("rename_file") && real_.rename_file(from, to);
}

bool FaultySystem::remove_file(const std::string& path) {
  return !fails("remove_file") && real_.remove_file(path);
}

void FaultySystem::set_binary(std::FILE* stream) noexcept {
  real_.set_binary(stream);  // cannot fail
}

void FaultySystem::set_buffer(std::FILE* file, std::size_t bytes) noexcept {
  real_.set_buffer(file, bytes);  // only advice: it cannot fail
}

// The real file, its calls counted with the system's.
class FaultySystem::FaultyFile final : public platform::ReadableFile {
 public:
  FaultyFile(FaultySystem& system, std::unique_ptr<platform::ReadableFile> real)
      : system_(system), real_(std::move(real)) {}

  bool read_at(std::int64_t offset, char* buffer, std::size_t bytes, std::size_t& got) override {
    if (system_.fails("read_at")) {
      static_cast<void>(real_->read_at(offset, buffer, bytes / 2, got));
      return false;
    }
    return real_->read_at(offset, buffer, bytes, got);
  }
  std::int64_t size() override { return system_.fails("size") ? -1 : real_->size(); }
  bool positionable() override { return !system_.fails("positionable") && real_->positionable(); }
  bool map(platform::FileMapping& mapping) override {
    return !system_.fails("map") && !system_.no_mapping_ && real_->map(mapping);
  }

 private:
  FaultySystem& system_;
  std::unique_ptr<platform::ReadableFile> real_;
};

std::unique_ptr<platform::ReadableFile> FaultySystem::open_readable(const std::string& path) {
  if (fails("open_readable")) {
    return nullptr;
  }
  std::unique_ptr<platform::ReadableFile> real = real_.open_readable(path);
  if (real == nullptr) {
    return nullptr;
  }
  ++files_opened_;
  return std::make_unique<FaultyFile>(*this, std::move(real));
}

std::size_t FaultySystem::read(std::FILE* file, char* buffer, std::size_t bytes) {
  if (fails("read")) {
    failed_read_ = file;
    return real_.read(file, buffer, bytes / 2);
  }
  return real_.read(file, buffer, bytes);
}

bool FaultySystem::read_failed(std::FILE* file) {
  return (file == failed_read_ && file != nullptr) || real_.read_failed(file);
}

std::size_t FaultySystem::write(std::FILE* file, std::string_view bytes) {
  if (fails("write")) {
    failed_write_ = file;
    return real_.write(file, bytes.substr(0, bytes.size() / 2));
  }
  return real_.write(file, bytes);
}

platform::ConsoleWrite FaultySystem::write_to_console(std::FILE* stream, std::string_view text) {
  return fails("write_to_console") ? platform::ConsoleWrite::failed : real_.write_to_console(stream, text);
}

bool FaultySystem::flush(std::FILE* file) {
  const bool flushed = real_.flush(file);
  return !fails("flush") && flushed && file != failed_write_;
}

bool FaultySystem::close(std::FILE* file) {
  const bool lost = file == failed_write_;
  if (file == failed_read_) {
    failed_read_ = nullptr;
  }
  if (lost) {
    failed_write_ = nullptr;
  }
  const bool closed = real_.close(file);  // closed whatever happens
  return !fails("close") && closed && !lost;
}

void* FaultySystem::allocate_memory(std::size_t alignment, std::size_t bytes) noexcept {
  if (fails("allocate_memory")) {
    return nullptr;
  }
  void* block = real_.allocate_memory(alignment, bytes);
  blocks_held_ += block != nullptr ? 1 : 0;
  return block;
}

void FaultySystem::free_memory(void* block) noexcept {
  blocks_held_ -= block != nullptr ? 1 : 0;
  real_.free_memory(block);
}

void FaultySystem::advise_huge_pages(void* block, std::size_t bytes) noexcept {
  real_.advise_huge_pages(block, bytes);
}

}  // namespace trevik::test
