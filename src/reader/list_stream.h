// The list file as a text stream: large reads of raw bytes, or an image of
// the whole file in memory, translated into lines the way the build's
// platform read text files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/large_memory.h"
#include "options/flavour.h"
#include "platform/platform.h"

namespace trevik {

/// Room for one line of the list file and its terminating NUL.
inline constexpr int LINE_BUFFER_SIZE = 250;
inline constexpr int LINE_MAX_CHARS = LINE_BUFFER_SIZE - 1;

/// What one line read found.
enum class ReadStatus { line, end_of_file, error };

/// The raw bytes of a whole list file, mapped or read in one go: the report
/// takes the lines from memory, in any order, without a read per line.
struct ListImage {
  const char* data = nullptr;  ///< null: no image
  std::size_t size = 0;
  platform::FileMapping mapping;                ///< the bytes, when mapped
  std::unique_ptr<char[], LargeDeleter> bytes;  ///< the bytes, when read

  /// False once a read met a page that the file lost under its mapping: the
  /// list shrank while the run used it, and the lines read may be wrong.
  bool intact() const { return !mapping.damaged(); }
};

/// Maps the list `file` into `image`, where the system can guard such a
/// mapping; false otherwise, `image` then empty.
bool map_list_image(platform::ReadableFile& file, ListImage& image);

/// Lists that are not mapped are read whole up to this size; larger ones are
/// read in pieces.
inline constexpr std::size_t LIST_IMAGE_MAX_SIZE = std::size_t{1} << 29;

/// Reads the list `file`, a regular file, into `image`, in memory from
/// `system`, when it has at most `max_size` bytes and memory allows.
/// Otherwise (a pipe, a read error, a file that grows while it is read)
/// leaves `image` empty: reading the file in pieces then meets any failure
/// where it lies.
void read_list_image(platform::System& system, platform::ReadableFile& file, ListImage& image,
                     std::size_t max_size = LIST_IMAGE_MAX_SIZE);

class ListStream {
 public:
  /// `chunk_size` is how many bytes one read from the file asks for.
  explicit ListStream(TextMode mode, std::size_t chunk_size = std::size_t{1} << 20);
  ~ListStream();
  ListStream(const ListStream&) = delete;
  ListStream& operator=(const ListStream&) = delete;

  /// Reads `file` from its start, from `image` when given (an image of
  /// `file`), else through reads at the stream's own position, so that any
  /// number of streams read one file. False when there is no memory for
  /// the reads. `file` and `image` must outlive the reading.
  bool open(platform::ReadableFile& file, const ListImage* image = nullptr);
  void close();
  bool is_open() const { return file_ != nullptr || in_memory_; }
  bool in_memory() const { return in_memory_; }
  /// False when the image read from has lost bytes (see ListImage::intact).
  bool intact() const { return image_ == nullptr || image_->intact(); }

  /// The position of the next line, a byte offset into the file. False when
  /// the file is no positionable file (a pipe, say).
  bool tell(std::int64_t& position) const;

  /// Moves to `position` (a value tell() gave). False when the system refuses.
  bool seek(std::int64_t position);

  /// From now on the file seems to end at `end`, a position: no byte at or
  /// beyond it is read. A negative `end` lifts the limit.
  void stop_at(std::int64_t end) { limit_ = end; }

  /// Starts bringing the bytes at `position` into the cache, when they are
  /// in memory already.
  void prefetch(std::int64_t position) const {
    if (position >= data_origin_ && position < data_origin_ + static_cast<std::int64_t>(end_)) {
      const char* at = bytes_ + (position - data_origin_);
      __builtin_prefetch(at);
      __builtin_prefetch(at + 64);
    }
  }

  /// Reads like fgets into a LINE_BUFFER_SIZE buffer: the characters up to and
  /// including the next line feed, but at most LINE_MAX_CHARS of them, then a
  /// NUL. `length` gets the number of characters stored. A set
  /// `without_nul` learns whether they are known to hold no NUL byte.
  ReadStatus read_line(char* buffer, std::size_t& length, bool* without_nul = nullptr);

 private:
  // Makes at least `wanted` unread bytes available, unless the file ends
  // sooner. False on a read error.
  bool fill(std::size_t wanted);
  // Hands over the `text` characters at begin_ as a line, with a line feed,
  // and moves on by `raw` bytes.
  ReadStatus take_plain_line(char* buffer, std::size_t& length, std::size_t text, std::size_t raw);
  ReadStatus read_line_slowly(char* buffer, std::size_t& length);

  TextMode mode_;
  std::size_t chunk_size_;
  platform::ReadableFile* file_ = nullptr;
  bool in_memory_ = false;            // bytes_ is an image, not data_
  const ListImage* image_ = nullptr;  // the image read, when in memory
  bool positionable_ = false;
  std::unique_ptr<char[]> data_;
  const char* bytes_ = nullptr;  // what is read: data_ or an image
  std::size_t capacity_ = 0;
  std::size_t begin_ = 0;         // next unread byte in bytes_
  std::size_t end_ = 0;           // one past the last byte in bytes_
  std::int64_t data_origin_ = 0;  // file offset of bytes_[0]
  bool at_end_ = false;           // the file has no bytes beyond end_
  std::int64_t limit_ = -1;       // stop_at's end; negative: none
};

/// Reads the line at `offset` with the rules of `mode`, for the report, from
/// the list file or from its image; open() chooses which.
class LineAtOffsetReader {
 public:
  explicit LineAtOffsetReader(TextMode mode);
  /// As ListStream::open.
  bool open(platform::ReadableFile& file, const ListImage* image = nullptr) { return stream_.open(file, image); }
  void close() { stream_.close(); }
  /// True when the lines come from the list's image: any order is cheap.
  bool in_memory() const { return stream_.in_memory(); }
  /// Starts bringing the line at `offset` of an image into the cache.
  void prefetch_line(std::int64_t offset) const { stream_.prefetch(offset); }
  /// One line from `offset` into `buffer`; false when nothing could be read.
  bool read_line_at(std::int64_t offset, char* buffer);

 private:
  ListStream stream_;
};

}  // namespace trevik
