// The file of -o: prepared before the list is read, so that a name that
// cannot be written is refused before any work, and put in place only once
// the report is whole, so that a failure leaves the report of an earlier
// run as it was.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace trevik {

/// A report file. A new file beside the named one (its target, where the
/// name is a symbolic link) takes the report and is renamed over it when
/// the report is complete, with the old file's permission bits. A name that
/// must stay the file it is, one of several names of a file or anything
/// but a regular file (a device, a FIFO), is written in place instead, as
/// it is opened. A new file that is not put in place goes again.
class ReportFile {
 public:
  explicit ReportFile(platform::System& system) : system_(system) {}
  ~ReportFile() { discard(); }
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;

  /// Prepares the report file `path` for a report of bytes (`binary`) or
  /// of text. Raises ErrorCode::create_output for a folder, or for a name
  /// beside which no new file can be made (a missing folder, one that may
  /// not be written).
  void prepare(const std::string& path, bool binary);

  /// The file the report goes to. A file written in place is opened, and
  /// emptied, now; raises ErrorCode::create_output when it cannot be.
  platform::WritableFile& open();

  /// Closes the file and puts the new file in place. Raises
  /// ErrorCode::write when its last bytes cannot be written, and
  /// ErrorCode::create_output when it cannot replace the old file, which
  /// then stays as it was.
  void commit();

  /// Closes the file and removes the new file.
  void discard() noexcept;

 private:
  platform::System& system_;
  std::string target_;     // the file the report replaces, or is written into
  std::string temporary_;  // the new file beside it; empty when written in place
  bool binary_ = false;
  std::unique_ptr<platform::WritableFile> file_;
};

/// The name a report is written under before it replaces `path`: in the
/// same folder, ".NAME.trevik-" and `suffix`.
std::string temporary_name(const std::string& path, std::string_view suffix);

}  // namespace trevik
