#include "support/memory_system.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace trevik::test {

MemorySystem::~MemorySystem() = default;

std::string MemorySystem::full_name(const std::string& path) {
  // By hand, as POSIX reads names, whatever the system the tests run on.
  const std::string whole = path.starts_with('/') ? path : std::string(WORKING_FOLDER) + "/" + path;
  std::vector<std::string_view> parts;
  for (std::size_t at = 0; at < whole.size();) {
    const std::size_t slash = std::min(whole.find('/', at), whole.size());
    const std::string_view part = std::string_view(whole).substr(at, slash - at);
    if (part == "..") {
      if (!parts.empty()) {
        parts.pop_back();
      }
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = slash + 1;
  }
  std::string full;
  for (const std::string_view part : parts) {
    full += '/';
    full += part;
  }
  return full.empty() ? "/" : full;
}

void MemorySystem::put(const std::string& path, std::string_view bytes) {
  const std::lock_guard<std::mutex> hold(mutex_);
  std::shared_ptr<std::string>& file = files_[full_name(path)];
  if (file == nullptr) {
    file = std::make_shared<std::string>();
  }
  file->assign(bytes);  // in place: a reader that has it open sees the change
}

const std::string* MemorySystem::find(const std::string& path) const {
  const std::lock_guard<std::mutex> hold(mutex_);
  const auto found = files_.find(full_name(path));
  return found == files_.end() ? nullptr : found->second.get();
}

void MemorySystem::remove(const std::string& path) {
  const std::lock_guard<std::mutex> hold(mutex_);
  files_.erase(full_name(path));
}

std::size_t MemorySystem::files_open() const {
  const std::lock_guard<std::mutex> hold(mutex_);
  return open_.size();
}

std::vector<std::string> MemorySystem::program_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

bool MemorySystem::is_list_path(const char* argument) {
  // As on POSIX: an existing file or folder, or a path under an existing
  // top folder.
  const std::string_view whole(argument);
  if (whole.size() < 2 || whole[0] != '/') {
    return false;
  }
  const std::lock_guard<std::mutex> hold(mutex_);
  const std::string name = full_name(argument);
  const std::size_t second_slash = whole.find('/', 1);
  const std::string top(whole.substr(0, second_slash));
  auto holds = [&](const std::string& folder) {
    return folder == WORKING_FOLDER || std::any_of(files_.begin(), files_.end(), [&](const auto& file) {
             return file.first.size() > folder.size() && file.first.compare(0, folder.size(), folder) == 0 &&
                    file.first[folder.size()] == '/';
           });
  };
  return files_.count(name) != 0 || holds(name) ||
         (second_slash != std::string_view::npos && second_slash > 1 && holds(top));
}

bool MemorySystem::same_file(const std::string& a, const std::string& b) {
  const std::lock_guard<std::mutex> hold(mutex_);
  const std::string name = full_name(a);
  return name == full_name(b) && files_.count(name) != 0;
}

std::FILE* MemorySystem::open_file(const std::string& path, const char* mode) {
  const std::lock_guard<std::mutex> hold(mutex_);
  const std::string name = full_name(path);
  auto open = std::make_unique<OpenFile>();
  if (mode[0] == 'r') {
    const auto found = files_.find(name);
    if (found == files_.end()) {
      return nullptr;
    }
    open->bytes = found->second;
  } else {
    std::shared_ptr<std::string>& file = files_[name];
    if (file == nullptr) {
      file = std::make_shared<std::string>();
    }
    file->clear();  // "w": made empty, as the one file it was
    open->bytes = file;
  }
  // A handle that only this system reads: nothing else touches the stream.
  auto* handle = reinterpret_cast<std::FILE*>(open.get());
  open_.push_back(std::move(open));
  return handle;
}

platform::FileStatus MemorySystem::file_status(const std::string& path) {
  const std::lock_guard<std::mutex> hold(mutex_);
  platform::FileStatus status;
  const std::string name = full_name(path);
  if (files_.count(name) != 0) {
    status.kind = platform::FileStatus::Kind::regular;
    status.links = 1;
    status.permissions = 0644;
    status.writable = true;
  } else if (name == WORKING_FOLDER) {
    status.kind = platform::FileStatus::Kind::directory;
  }
  return status;
}

std::FILE* MemorySystem::create_new_file(const std::string& path, bool binary) {
  {
    const std::lock_guard<std::mutex> hold(mutex_);
    if (files_.count(full_name(path)) != 0) {
      return nullptr;
    }
  }
  return open_file(path, binary ? "wb" : "w");
}

bool MemorySystem::rename_file(const std::string& from, const std::string& to) {
  const std::lock_guard<std::mutex> hold(mutex_);
  const auto found = files_.find(full_name(from));
  if (found == files_.end()) {
    return false;
  }
  std::shared_ptr<std::string> bytes = found->second;
  files_.erase(found);
  files_[full_name(to)] = std::move(bytes);
  return true;
}

bool MemorySystem::remove_file(const std::string& path) {
  const std::lock_guard<std::mutex> hold(mutex_);
  return files_.erase(full_name(path)) != 0;
}

MemorySystem::OpenFile& MemorySystem::open_file_of(std::FILE* file) {
  const auto found = std::find_if(open_.begin(), open_.end(), [&](const std::unique_ptr<OpenFile>& open) {
    return reinterpret_cast<std::FILE*>(open.get()) == file;
  });
  if (found == open_.end()) {
    std::abort();  // a handle this system never gave, or closed
  }
  return **found;
}

std::size_t MemorySystem::read(std::FILE* file, char* buffer, std::size_t bytes) {
  const std::lock_guard<std::mutex> hold(mutex_);
  OpenFile& open = open_file_of(file);
  const std::string& text = *open.bytes;
  const std::size_t got = open.position < text.size() ? std::min(bytes, text.size() - open.position) : 0;
  if (got > 0) {
    std::memcpy(buffer, text.data() + open.position, got);
  }
  open.position += got;
  return got;
}

std::size_t MemorySystem::write(std::FILE* file, std::string_view bytes) {
  const std::lock_guard<std::mutex> hold(mutex_);
  OpenFile& open = open_file_of(file);
  std::string& text = *open.bytes;
  if (text.size() < open.position) {
    text.resize(open.position, '\0');
  }
  text.replace(open.position, std::min(bytes.size(), text.size() - open.position), bytes);
  open.position += bytes.size();
  return bytes.size();
}

bool MemorySystem::flush(std::FILE* file) {
  const std::lock_guard<std::mutex> hold(mutex_);
  open_file_of(file);
  return true;
}

bool MemorySystem::close(std::FILE* file) {
  const std::lock_guard<std::mutex> hold(mutex_);
  OpenFile* open = &open_file_of(file);
  open_.erase(std::find_if(open_.begin(), open_.end(),
                           [&](const std::unique_ptr<OpenFile>& held) { return held.get() == open; }));
  return true;
}

// Reads hold the system's mutex, as a put() may change the bytes meanwhile.
class MemorySystem::ReadableBytes final : public platform::ReadableFile {
 public:
  ReadableBytes(std::mutex& mutex, std::shared_ptr<std::string> bytes) : mutex_(mutex), bytes_(std::move(bytes)) {}

  bool read_at(std::int64_t offset, char* buffer, std::size_t bytes, std::size_t& got) override {
    const std::lock_guard<std::mutex> hold(mutex_);
    const std::string& text = *bytes_;
    const auto at = static_cast<std::size_t>(offset < 0 ? 0 : offset);
    got = at < text.size() ? std::min(bytes, text.size() - at) : 0;
    if (got > 0) {
      std::memcpy(buffer, text.data() + at, got);
    }
    return offset >= 0;
  }
  std::int64_t size() override {
    const std::lock_guard<std::mutex> hold(mutex_);
    return static_cast<std::int64_t>(bytes_->size());
  }
  bool positionable() override { return true; }
  bool map(platform::FileMapping&) override { return false; }

 private:
  std::mutex& mutex_;
  std::shared_ptr<std::string> bytes_;  // stays, even if removed
};

std::unique_ptr<platform::ReadableFile> MemorySystem::open_readable(const std::string& path) {
  const std::lock_guard<std::mutex> hold(mutex_);
  const auto found = files_.find(full_name(path));
  if (found == files_.end()) {
    return nullptr;
  }
  return std::make_unique<ReadableBytes>(mutex_, found->second);
}

void* MemorySystem::allocate_memory(std::size_t alignment, std::size_t bytes) noexcept {
  void* block = platform::real_system().allocate_memory(alignment, bytes);
  if (block != nullptr) {
    ++blocks_held_;
  }
  return block;
}

void MemorySystem::free_memory(void* block) noexcept {
  if (block != nullptr) {
    --blocks_held_;
  }
  platform::real_system().free_memory(block);
}

}  // namespace trevik::test
