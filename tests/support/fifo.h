// A FIFO that can be opened for reading at once, for the tests of what the
// reader and the executables make of a list that is a pipe. It uses nothing
// of the program, only the system.
#pragma once

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <stdexcept>
#include <string>

#include "support/test_support.h"

namespace trevik::test {

#if !defined(_WIN32)
/// A FIFO in `dir` with a writing end held open, so that opening it for
/// reading does not block. POSIX only: Windows pipes have no path in a
/// folder. Whatever is written goes into the FIFO; the writing
/// end closes with the object.
class FifoWithWriter {
 public:
  FifoWithWriter(const TempDir& dir, const std::string& name) : path_((dir.path() / name).string()) {
    if (mkfifo(path_.c_str(), 0600) != 0) {
      throw std::runtime_error("mkfifo failed");
    }
    // Read-write keeps the open from waiting for a reader.
    fd_ = open(path_.c_str(), O_RDWR);
    if (fd_ < 0) {
      throw std::runtime_error("cannot open the FIFO");
    }
  }
  ~FifoWithWriter() { close_writer(); }
  FifoWithWriter(const FifoWithWriter&) = delete;
  FifoWithWriter& operator=(const FifoWithWriter&) = delete;

  const std::string& path() const { return path_; }
  void write_bytes(const std::string& bytes) {
    if (::write(fd_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      throw std::runtime_error("cannot write the FIFO");
    }
  }
  void close_writer() {
    if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }

 private:
  std::string path_;
  int fd_ = -1;
};
#endif

}  // namespace trevik::test
