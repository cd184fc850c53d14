// The list file as a text stream: one large buffered read of raw bytes,
// translated into lines the way the build's platform read text files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "driver/flavour.h"

namespace trevik {

/// Room for one line of the list file and its terminating NUL.
inline constexpr int LINE_BUFFER_SIZE = 250;
inline constexpr int LINE_MAX_CHARS = LINE_BUFFER_SIZE - 1;

/// What one line read found.
enum class ReadStatus { line, end_of_file, error };

class ListStream {
 public:
  /// `chunk_size` is how many bytes one read from the file asks for.
  explicit ListStream(TextMode mode, std::size_t chunk_size = std::size_t{1} << 20);
  ~ListStream();
  ListStream(const ListStream&) = delete;
  ListStream& operator=(const ListStream&) = delete;

  /// Opens `path` for reading; false when it cannot be opened.
  bool open(const std::string& path);
  void close();
  bool is_open() const { return file_ != nullptr; }

  /// The position of the next line, a byte offset into the file. False when
  /// the file is no positionable file (a pipe, say).
  bool tell(std::int64_t& position) const;

  /// Moves to `position` (a value tell() gave). False when the system refuses.
  bool seek(std::int64_t position);

  /// Reads like fgets into a LINE_BUFFER_SIZE buffer: the characters up to and
  /// including the next line feed, but at most LINE_MAX_CHARS of them, then a
  /// NUL. `length` gets the number of characters stored.
  ReadStatus read_line(char* buffer, std::size_t& length);

 private:
  // Makes at least `wanted` unread bytes available, unless the file ends
  // sooner. False on a read error.
  bool fill(std::size_t wanted);
  ReadStatus read_line_slowly(char* buffer, std::size_t& length);

  TextMode mode_;
  std::size_t chunk_size_;
  std::FILE* file_ = nullptr;
  bool positionable_ = false;
  std::unique_ptr<char[]> data_;
  std::size_t capacity_ = 0;
  std::size_t begin_ = 0;        // next unread byte in data_
  std::size_t end_ = 0;          // one past the last byte in data_
  std::int64_t data_origin_ = 0; // file offset of data_[0]
  bool at_end_ = false;          // the file has no bytes beyond end_
};

/// Reads the line at `offset` with the rules of `mode`, for the report.
/// Opens lazily on the first call and keeps the file open.
class LineAtOffsetReader {
 public:
  explicit LineAtOffsetReader(TextMode mode);
  bool open(const std::string& path) { return stream_.open(path); }
  void close() { stream_.close(); }
  /// One line from `offset` into `buffer`; false when nothing could be read.
  bool read_line_at(std::int64_t offset, char* buffer);

 private:
  ListStream stream_;
};

}  // namespace trevik
