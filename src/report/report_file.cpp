#include "report/report_file.h"

#include <cstdint>
#include <cstdio>

#include "base/errors.h"

namespace trevik {

namespace {

// A new file beside `path`, under a name no other file has, or null.
std::unique_ptr<platform::WritableFile> create_beside(platform::System& system, const std::string& path, bool binary,
                                                      std::string& name) {
  // Two runs that write the same report at once each take a name of their
  // own: the time tells them apart, and where it does not, the system
  // refuses a name that exists and the next is tried.
  const auto now = static_cast<unsigned long long>(system.now_microseconds());
  for (unsigned attempt = 0; attempt < 16; ++attempt) {
    char suffix[40];
    std::snprintf(suffix, sizeof suffix, "%llx-%x", now, attempt);
    name = temporary_name(path, suffix);
    if (std::unique_ptr<platform::WritableFile> file = system.create_new_file(name, binary)) {
      return file;
    }
  }
  name.clear();
  return nullptr;
}

constexpr int RENAME_ATTEMPTS = 20;
constexpr std::int64_t RENAME_PAUSE_MICROSECONDS = 10'000;

}  // namespace

std::string temporary_name(const std::string& path, std::string_view suffix) {
  const std::size_t start = platform::file_name_start(path);
  std::string name = path.substr(0, start);
  name += '.';
  name.append(path, start);
  name += ".trevik-";
  name += suffix;
  return name;
}

void ReportFile::prepare(const std::string& path, bool binary) {
  discard();
  binary_ = binary;
  // Through a symbolic link, the file it names is replaced: the link stays.
  target_ = system_.link_target(path);
  const platform::FileStatus status = system_.file_status(target_);
  using Kind = platform::FileStatus::Kind;
  if (status.kind == Kind::directory) {
    target_.clear();
    raise_phase_error(ErrorCode::create_output);
  }
  if (status.kind == Kind::other || (status.kind == Kind::regular && status.links > 1)) {
    return;  // a rename would part it from its other names, or from what it is
  }
  if (status.kind == Kind::regular && !status.writable) {
    // A rename would replace a file that may not be written, too: a report
    // made read-only stays as it is, refused as before.
    target_.clear();
    raise_phase_error(ErrorCode::create_output);
  }
  file_ = create_beside(system_, target_, binary, temporary_);
  if (file_ == nullptr) {
    target_.clear();
    raise_phase_error(ErrorCode::create_output);
  }
  if (status.kind == Kind::regular && !system_.set_permissions(temporary_, status.permissions)) {
    discard();
    target_.clear();
    raise_phase_error(ErrorCode::create_output);
  }
}

platform::WritableFile& ReportFile::open() {
  if (file_ == nullptr && temporary_.empty()) {
    file_ = system_.open_for_writing(target_, binary_);
    if (file_ == nullptr) {
      raise_phase_error(ErrorCode::create_output);
    }
  }
  return *file_;
}

void ReportFile::commit() {
  const std::unique_ptr<platform::WritableFile> file = std::move(file_);
  if (file != nullptr && !file->close()) {
    discard();
    raise_phase_error(ErrorCode::write);
  }
  if (!temporary_.empty()) {
    // Windows refuses a rename over a file that another program holds open
    // for a moment (another run looking at it, a virus scanner): asked
    // again a few times before it counts as refused.
    bool renamed = system_.rename_file(temporary_, target_);
    for (int attempt = 1; !renamed && attempt < RENAME_ATTEMPTS; ++attempt) {
      system_.sleep(RENAME_PAUSE_MICROSECONDS);
      renamed = system_.rename_file(temporary_, target_);
    }
    if (!renamed) {
      discard();
      raise_phase_error(ErrorCode::create_output);
    }
    temporary_.clear();
  }
}

void ReportFile::discard() noexcept {
  if (file_ != nullptr) {
    static_cast<void>(file_->close());  // its failure loses only what goes anyway
    file_.reset();
  }
  if (!temporary_.empty()) {
    system_.remove_file(temporary_);
    temporary_.clear();
  }
}

}  // namespace trevik
