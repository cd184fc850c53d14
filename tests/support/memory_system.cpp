/*
 * Keeps files as strings in a map from full name to shared bytes. An open file shares the string
 * rather than the map entry, so it goes on working after its name is removed or renamed. Calls on
 * paths first go through calling(), which counts them by name and may run a change a test has
 * planted, and only then take mutex_. That order matters: the change may call put() or remove(),
 * which lock the same non-recursive mutex. Console output is gathered in two strings, and memory
 * comes from the real system.
 */
#include "support/memory_system.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace trevik::test {

// A file's bytes, written at its end.
class MemorySystem::WritableBytes final : public platform::WritableFile {
 public:
  // Counts the file as open until its close. It must not lock mutex_, which the methods that build
  // it already hold.
  WritableBytes(MemorySystem& system, std::shared_ptr<std::string> bytes) : system_(system), bytes_(std::move(bytes)) {
    ++system_.files_open_;
  }
  // A file dropped without a close is still taken off the open count; after a close this does
  // nothing more.
  ~WritableBytes() override { static_cast<void>(close()); }
  WritableBytes(const WritableBytes&) = delete;
  WritableBytes& operator=(const WritableBytes&) = delete;

  bool write(std::string_view bytes) override {
    const std::lock_guard<std::mutex> hold(system_.mutex_);
    if (bytes_ == nullptr) {
      std::abort();  // written after its close
    }
    // Goes to the end of the string as it is now: after a put() on an open file, the next write
    // follows the new bytes.
    bytes_->append(bytes);
    return true;
  }
  bool flush() override { return true; }
  bool close() override {
    // bytes_ doubles as the open flag, so a second close() succeeds without lowering the count
    // again.
    if (bytes_ != nullptr) {
      bytes_.reset();
      --system_.files_open_;
    }
    return true;
  }

 private:
  MemorySystem& system_;
  std::shared_ptr<std::string> bytes_;  // stays while open, even if removed
};

// A standard stream that keeps what it is given.
class MemorySystem::ConsoleBytes final : public platform::ConsoleStream {
 public:
  bool write(std::string_view bytes) override {
    text_.append(bytes);
    return true;
  }
  bool flush() override { return true; }
  bool close() override { return true; }
  bool is_terminal() override { return false; }
  // Keeps none of the text: what console_text() shows comes through write() alone.
  platform::ConsoleWrite write_characters(std::string_view) override { return platform::ConsoleWrite::not_a_console; }
  void set_binary() noexcept override {}
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

MemorySystem::MemorySystem()
    : SystemWrapper(platform::real_system()),
      out_(std::make_unique<ConsoleBytes>()),
      err_(std::make_unique<ConsoleBytes>()) {}

// Defined here, where ConsoleBytes is complete, as the unique_ptr members need to delete it.
MemorySystem::~MemorySystem() = default;

const std::string& MemorySystem::console_text(platform::StandardStream which) const {
  return which == platform::StandardStream::output ? out_->text() : err_->text();
}

platform::ConsoleStream& MemorySystem::standard_stream(platform::StandardStream which) {
  return which == platform::StandardStream::output ? *out_ : *err_;
}

void MemorySystem::before_call(std::string call, int nth, std::function<void()> change) {
  const std::lock_guard<std::mutex> hold(changes_mutex_);
  change_call_ = std::move(call);
  change_at_ = nth;
  change_ = std::move(change);
  // Counting starts afresh, so `nth` is reckoned from this moment: after three earlier opens, 1
  // still means the next one. A change not yet run is replaced.
  calls_.clear();
}

void MemorySystem::calling(std::string_view call) {
  std::function<void()> change;
  {
    const std::lock_guard<std::mutex> hold(changes_mutex_);
    auto counted = calls_.find(call);
    if (counted == calls_.end()) {
      counted = calls_.emplace(std::string(call), 0).first;
    }
    // With before_call("same_file", 2, ...), the first same_file brings its count to 1 and passes,
    // and the second matches and takes the change out, so it runs once. With nothing planted,
    // change_at_ is 0, which no count equals.
    if (++counted->second == change_at_ && call == change_call_) {
      change = std::exchange(change_, nullptr);
    }
  }
  if (change) {
    change();  // outside the locks: it changes files through this system
  }
}

std::string MemorySystem::full_name(const std::string& path) {
  // By hand, as POSIX reads names, whatever the system the tests run on.
  const std::string whole = path.starts_with('/') ? path : std::string(WORKING_FOLDER) + "/" + path;
  // The parts are views into `whole`, which must stay unchanged until they are joined. For
  // "../a//./b", `whole` is "/work/../a//./b": "work" is pushed and popped again, the empty part
  // and "." are skipped, and the result is "/a/b".
  std::vector<std::string_view> parts;
  for (std::size_t at = 0; at < whole.size();) {
    // With no slash left, find() gives npos and the minimum turns it into the end of the string,
    // so the last part is taken whole and the loop ends.
    const std::size_t slash = std::min(whole.find('/', at), whole.size());
    const std::string_view part = std::string_view(whole).substr(at, slash - at);
    if (part == "..") {
      // At the root, ".." has nothing to go up to and is ignored.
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
  // A new name gets a null entry from operator[], filled before the lock is released, so other
  // calls never meet a null file in the map.
  std::shared_ptr<std::string>& file = files_[full_name(path)];
  if (file == nullptr) {
    file = std::make_shared<std::string>();
  }
  file->assign(bytes);  // in place: a reader that has it open sees the change
}

const std::string* MemorySystem::find(const std::string& path) const {
  const std::lock_guard<std::mutex> hold(mutex_);
  const auto found = files_.find(full_name(path));
  // Points at the live string, and the lock ends on return: later writes show through it, and it
  // holds good only while the map or an open file keeps the string.
  return found == files_.end() ? nullptr : found->second.get();
}

std::vector<std::string> MemorySystem::file_names() const {
  const std::lock_guard<std::mutex> hold(mutex_);
  std::vector<std::string> names;
  for (const auto& file : files_) {
    names.push_back(file.first);
  }
  return names;
}

void MemorySystem::remove(const std::string& path) {
  const std::lock_guard<std::mutex> hold(mutex_);
  // Unlike remove_file(), not counted by calling(), so a test's own clean-up does not shift the
  // `nth` of before_call().
  files_.erase(full_name(path));
}

std::vector<std::string> MemorySystem::program_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

bool MemorySystem::is_list_path(const char* argument) {
  // As on POSIX: an existing file or folder, or a path under an existing
  // top folder.
  calling("is_list_path");
  const std::string_view whole(argument);
  // A relative name is no path here even if the file exists: "list.lst" gives false,
  // "/work/list.lst" can give true.
  if (whole.size() < 2 || whole[0] != '/') {
    return false;
  }
  const std::lock_guard<std::mutex> hold(mutex_);
  const std::string name = full_name(argument);
  const std::size_t second_slash = whole.find('/', 1);
  // The first folder of the path: "/work" for "/work/new.lst". Without a second slash it is the
  // whole argument, and the check of second_slash below keeps it from being used.
  const std::string top(whole.substr(0, second_slash));
  auto holds = [&](const std::string& folder) {
    return folder == WORKING_FOLDER || std::any_of(files_.begin(), files_.end(), [&](const auto& file) {
             // The prefix must end at a slash, so "/data/x" makes "/data" a folder but not "/da".
             // The size test comes first and keeps the index within the name.
             return file.first.size() > folder.size() && file.first.compare(0, folder.size(), folder) == 0 &&
                    file.first[folder.size()] == '/';
           });
  };
  // "/work/new.lst" passes through its top folder although no such file exists yet. A second slash
  // at 1, as in "//x", would leave "/" as the top, so it is ruled out.
  return files_.count(name) != 0 || holds(name) ||
         (second_slash != std::string_view::npos && second_slash > 1 && holds(top));
}

bool MemorySystem::same_file(const std::string& a, const std::string& b) {
  calling("same_file");
  const std::lock_guard<std::mutex> hold(mutex_);
  const std::string name = full_name(a);
  // With no links, two names are one file only if their full names agree; a name with no file is
  // not even the same as itself.
  return name == full_name(b) && files_.count(name) != 0;
}

platform::FileStatus MemorySystem::file_status(const std::string& path) {
  calling("file_status");
  const std::lock_guard<std::mutex> hold(mutex_);
  // Returned as it is, with its defaults, for a name that is neither a file nor the working
  // folder.
  platform::FileStatus status;
  const std::string name = full_name(path);
  if (files_.count(name) != 0) {
    status.kind = platform::FileStatus::Kind::regular;
    status.links = 1;
    status.permissions = 0644;
    status.writable = true;
    status.size = static_cast<std::int64_t>(files_.at(name)->size());
  } else if (name == WORKING_FOLDER) {
    status.kind = platform::FileStatus::Kind::directory;
  }
  return status;
}

std::unique_ptr<platform::WritableFile> MemorySystem::create_new_file(const std::string& path, bool) {
  calling("create_new_file");
  const std::lock_guard<std::mutex> hold(mutex_);
  std::shared_ptr<std::string>& file = files_[full_name(path)];
  // An existing file is refused and its bytes stay untouched; a null entry means the name was free
  // and has just been added.
  if (file != nullptr) {
    return nullptr;
  }
  file = std::make_shared<std::string>();
  return std::make_unique<WritableBytes>(*this, file);
}

std::unique_ptr<platform::WritableFile> MemorySystem::open_for_writing(const std::string& path, bool) {
  calling("open_for_writing");
  const std::lock_guard<std::mutex> hold(mutex_);
  std::shared_ptr<std::string>& file = files_[full_name(path)];
  if (file == nullptr) {
    file = std::make_shared<std::string>();
  }
  // A reader that has the file open therefore finds it empty too, until new bytes are written.
  file->clear();  // emptied, as the one file it was
  return std::make_unique<WritableBytes>(*this, file);
}

bool MemorySystem::rename_file(const std::string& from, const std::string& to) {
  calling("rename_file");
  const std::lock_guard<std::mutex> hold(mutex_);
  const auto found = files_.find(full_name(from));
  if (found == files_.end()) {
    return false;
  }
  // Holds the string while its old entry is erased. Erasing before storing also lets a file be
  // renamed to its own name without being lost. A file already at `to` loses its name, but those
  // who have it open keep its bytes.
  std::shared_ptr<std::string> bytes = found->second;
  files_.erase(found);
  files_[full_name(to)] = std::move(bytes);
  return true;
}

bool MemorySystem::remove_file(const std::string& path) {
  calling("remove_file");
  const std::lock_guard<std::mutex> hold(mutex_);
  // False when there was no such file. Only the name goes; the bytes last until the last open file
  // lets go of them.
  return files_.erase(full_name(path)) != 0;
}

// Reads hold the system's mutex, as a put() may change the bytes meanwhile.
class MemorySystem::ReadableBytes final : public platform::ReadableFile {
 public:
  ReadableBytes(MemorySystem& system, std::shared_ptr<std::string> bytes)
      : system_(system), mutex_(system.mutex_), bytes_(std::move(bytes)) {
    ++system_.files_open_;
  }
  ~ReadableBytes() override { --system_.files_open_; }
  ReadableBytes(const ReadableBytes&) = delete;
  ReadableBytes& operator=(const ReadableBytes&) = delete;

  bool read_at(std::int64_t offset, char* buffer, std::size_t bytes, std::size_t& got) override {
    const std::lock_guard<std::mutex> hold(mutex_);
    const std::string& text = *bytes_;
    const auto at = static_cast<std::size_t>(offset < 0 ? 0 : offset);
    // The comparison guards the unsigned subtraction. In a file of 10 bytes, 4 asked for at offset
    // 8 give 2, and at offset 10 give 0, with true returned: the end is not a failure, but a
    // negative offset is.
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
  MemorySystem& system_;
  std::mutex& mutex_;
  std::shared_ptr<std::string> bytes_;  // stays, even if removed
};

std::unique_ptr<platform::ReadableFile> MemorySystem::open_readable(const std::string& path) {
  calling("open_readable");
  const std::lock_guard<std::mutex> hold(mutex_);
  // Looked up with find(), as operator[] would add an entry for a missing file.
  const auto found = files_.find(full_name(path));
  if (found == files_.end()) {
    return nullptr;
  }
  return std::make_unique<ReadableBytes>(*this, found->second);
}

void* MemorySystem::allocate_memory(std::size_t alignment, std::size_t bytes) noexcept {
  // Not passed through calling(), so a change planted for "allocate_memory" would not run. Only
  // blocks really obtained are counted.
  void* block = target().allocate_memory(alignment, bytes);
  if (block != nullptr) {
    ++blocks_held_;
  }
  return block;
}

void MemorySystem::free_memory(void* block) noexcept {
  // Null was never counted when handed out, so it is not taken off either.
  if (block != nullptr) {
    --blocks_held_;
  }
  target().free_memory(block);
}

}  // namespace trevik::test
