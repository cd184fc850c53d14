// The real System: the calls of this system (native.h), and the C
// library's for open files.
#include <cstdio>

#include "platform/native.h"
#include "platform/platform.h"

namespace trevik::platform {

namespace {

class RealSystem final : public System {
 public:
  std::vector<std::string> program_arguments(int argc, char** argv) override {
    return native::program_arguments(argc, argv);
  }
  bool install_break_handler() override { return native::install_break_handler(); }
  unsigned core_count() override { return native::core_count(); }
  bool is_terminal(std::FILE* stream) override { return native::is_terminal(stream); }

  bool is_list_path(const char* argument) override { return native::is_list_path(argument); }
  bool same_file(const std::string& a, const std::string& b) override { return native::same_file(a, b); }
  std::FILE* open_file(const std::string& path, const char* mode) override { return native::open_file(path, mode); }
  FileStatus file_status(const std::string& path) override { return native::file_status(path); }
  std::string link_target(const std::string& path) override { return native::link_target(path); }
  bool set_permissions(const std::string& path, std::uint32_t permissions) override {
    return native::set_permissions(path, permissions);
  }
  std::FILE* create_new_file(const std::string& path, bool binary) override {
    return native::create_new_file(path, binary);
  }
  bool rename_file(const std::string& from, const std::string& to) override { return native::rename_file(from, to); }
  bool remove_file(const std::string& path) override { return native::remove_file(path); }
  void set_binary(std::FILE* stream) noexcept override { native::set_binary(stream); }
  void set_buffer(std::FILE* file, std::size_t bytes) noexcept override {
    static_cast<void>(std::setvbuf(file, nullptr, bytes == 0 ? _IONBF : _IOFBF, bytes));
  }
  std::unique_ptr<ReadableFile> open_readable(const std::string& path) override { return native::open_readable(path); }

  std::size_t read(std::FILE* file, char* buffer, std::size_t bytes) override {
    return std::fread(buffer, 1, bytes, file);
  }
  bool read_failed(std::FILE* file) override { return std::ferror(file) != 0; }
  std::size_t write(std::FILE* file, std::string_view bytes) override {
    return bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), file);
  }
  ConsoleWrite write_to_console(std::FILE* stream, std::string_view text) override {
    return native::write_to_console(stream, text);
  }
  bool flush(std::FILE* file) override {
    const bool flushed = std::fflush(file) == 0;
    return flushed && std::ferror(file) == 0;
  }
  bool close(std::FILE* file) override { return std::fclose(file) == 0; }

  void* allocate_memory(std::size_t alignment, std::size_t bytes) noexcept override {
    return native::allocate_aligned(alignment, bytes);
  }
  void free_memory(void* block) noexcept override { native::free_aligned(block); }
  void advise_huge_pages(void* block, std::size_t bytes) noexcept override { native::advise_huge_pages(block, bytes); }
};

}  // namespace

System& real_system() {
  static RealSystem system;
  return system;
}

}  // namespace trevik::platform
