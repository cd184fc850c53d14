#include "reader/list_stream.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "platform/platform.h"

namespace trevik {

namespace {
constexpr unsigned char CR = 13;
constexpr unsigned char LF = 10;
constexpr unsigned char CTRL_Z = 26;
// Raw bytes that one line can need: every character may come as a lone
// carriage return and the byte behind it, and the line end as CR LF.
constexpr std::size_t MAX_RAW_LINE = 2 * LINE_MAX_CHARS + 2;

// Where the first byte of text[0, size) lies that ends a plain line or
// keeps it from being one: a line feed, a NUL and, for DOS, a carriage
// return or Ctrl-Z. `size` when there is none. Sixteen bytes at a time, so
// that most lines need this one look at their bytes.
std::size_t first_stop(const char* text, std::size_t size, bool dos) {
  using Block = unsigned char __attribute__((vector_size(16)));
  std::size_t at = 0;
  for (; at + sizeof(Block) <= size; at += sizeof(Block)) {
    Block bytes;
    std::memcpy(&bytes, text + at, sizeof bytes);
    auto stops = (bytes == LF) | (bytes == 0);
    if (dos) {
      stops |= (bytes == CR) | (bytes == CTRL_Z);
    }
    std::uint64_t halves[2];
    std::memcpy(halves, &stops, sizeof halves);
    if ((halves[0] | halves[1]) != 0) {
      return at + static_cast<std::size_t>(halves[0] != 0 ? std::countr_zero(halves[0]) / 8
                                                          : 8 + std::countr_zero(halves[1]) / 8);
    }
  }
  for (; at < size; ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte == LF || byte == 0 || (dos && (byte == CR || byte == CTRL_Z))) {
      break;
    }
  }
  return at;
}

// Copies the `count` bytes of a line (at most 249): a few moves of sixteen
// or eight bytes, the last one overlapping the one before, where a general
// copy would spend more on getting started than on copying.
void copy_line(char* to, const char* from, std::size_t count) {
  if (count >= 16) {
    for (std::size_t at = 0; at + 16 < count; at += 16) {
      std::memcpy(to + at, from + at, 16);
    }
    std::memcpy(to + count - 16, from + count - 16, 16);
  } else if (count >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + count - 8, from + count - 8, 8);
  } else {
    for (std::size_t at = 0; at < count; ++at) {
      to[at] = from[at];
    }
  }
}
}  // namespace

bool map_list_image(platform::ReadableFile& file, ListImage& image) {
  image = ListImage{};
  if (!file.map(image.mapping)) {
    return false;
  }
  image.data = image.mapping.data();
  image.size = image.mapping.size();
  return true;
}

void read_list_image(platform::System& system, platform::ReadableFile& file, ListImage& image, std::size_t max_size) {
  image = ListImage{};
  const std::int64_t size = file.size();
  if (size < 0 || static_cast<std::uint64_t>(size) > max_size) {
    return;
  }
  const auto wanted = static_cast<std::size_t>(size);
  // One byte more than the file has: getting it means the file grew.
  // Huge pages: a fresh page is zeroed before it is filled, and a few
  // hundred faults cost far less than the many thousand of small pages.
  auto bytes = make_large_array<char>(system, wanted + 1, Pages::huge);
  std::size_t got = 0;
  if (bytes != nullptr && file.read_at(0, bytes.get(), wanted + 1, got) && got <= wanted) {
    image.bytes = std::move(bytes);
    image.data = image.bytes.get();
    image.size = got;
  }
}

ListStream::ListStream(TextMode mode, std::size_t chunk_size)
    : mode_(mode), chunk_size_(chunk_size < MAX_RAW_LINE ? MAX_RAW_LINE : chunk_size) {}

ListStream::~ListStream() {
  close();
}

bool ListStream::open(platform::ReadableFile& file, const ListImage* image) {
  close();
  limit_ = -1;
  if (image != nullptr && image->data != nullptr) {
    in_memory_ = true;
    image_ = image;
    positionable_ = true;
    bytes_ = image->data;
    data_origin_ = 0;
    begin_ = 0;
    end_ = image->size;
    at_end_ = true;
    return true;
  }
  // A buffer no larger than the file needs, up to a chunk: a short list
  // takes no megabyte. One that grows since is read in more pieces.
  const std::int64_t size = file.size();
  const std::size_t chunk =
      size >= 0 && static_cast<std::uint64_t>(size) < chunk_size_ ? static_cast<std::size_t>(size) + 1 : chunk_size_;
  if (data_ == nullptr || capacity_ < chunk + MAX_RAW_LINE) {
    data_.reset();
    capacity_ = chunk + MAX_RAW_LINE;
    data_.reset(new (std::nothrow) char[capacity_]);
    if (data_ == nullptr) {
      return false;
    }
  }
  file_ = &file;
  positionable_ = file.positionable();
  data_origin_ = 0;
  bytes_ = data_.get();
  begin_ = end_ = 0;
  at_end_ = false;
  return true;
}

void ListStream::close() {
  in_memory_ = false;
  image_ = nullptr;
  file_ = nullptr;
}

bool ListStream::tell(std::int64_t& position) const {
  if (!positionable_) {
    return false;
  }
  position = data_origin_ + static_cast<std::int64_t>(begin_);
  return true;
}

bool ListStream::seek(std::int64_t position) {
  // A position inside the bytes already read needs no system call.
  if (position >= data_origin_ && position <= data_origin_ + static_cast<std::int64_t>(end_)) {
    begin_ = static_cast<std::size_t>(position - data_origin_);
    return true;
  }
  if (in_memory_ || file_ == nullptr || !positionable_ || position < 0) {
    return false;
  }
  data_origin_ = position;
  begin_ = end_ = 0;
  at_end_ = false;
  return true;
}

bool ListStream::fill(std::size_t wanted) {
  while (end_ - begin_ < wanted && !at_end_) {
    if (begin_ > 0) {
      std::memmove(data_.get(), data_.get() + begin_, end_ - begin_);
      data_origin_ += static_cast<std::int64_t>(begin_);
      end_ -= begin_;
      begin_ = 0;
    }
    std::size_t room = capacity_ - end_;
    if (limit_ >= 0) {
      const std::int64_t left = limit_ - (data_origin_ + static_cast<std::int64_t>(end_));
      if (left <= 0) {
        at_end_ = true;
        break;
      }
      room = static_cast<std::uint64_t>(left) < room ? static_cast<std::size_t>(left) : room;
    }
    std::size_t got = 0;
    const bool read = file_->read_at(data_origin_ + static_cast<std::int64_t>(end_), data_.get() + end_, room, got);
    end_ += got;
    if (!read) {
      return false;
    }
    at_end_ = got < room;
  }
  return true;
}

ReadStatus ListStream::read_line(char* buffer, std::size_t& length, bool* without_nul) {
  length = 0;
  if (without_nul != nullptr) {
    *without_nul = false;
  }
  if (!is_open()) {
    return ReadStatus::error;
  }
  if (!fill(MAX_RAW_LINE)) {
    return ReadStatus::error;
  }
  const char* start = bytes_ + begin_;
  const std::size_t available = end_ - begin_;
  const std::size_t window = available < LINE_MAX_CHARS + 1 ? available : LINE_MAX_CHARS + 1;
  // Most lines: one look finds the line feed (or a carriage return right
  // before it), with nothing before it to translate and no NUL.
  const bool dos = mode_ == TextMode::dos;
  const std::size_t stop = first_stop(start, window, dos);
  if (stop < window) {
    const auto byte = static_cast<unsigned char>(start[stop]);
    const bool line_end = byte == LF || (byte == CR && stop + 1 < window && start[stop + 1] == LF);
    const std::size_t raw = byte == LF ? stop : stop + 1;
    const std::size_t text = raw > 0 && static_cast<unsigned char>(start[raw - 1]) == CR ? raw - 1 : raw;
    if (line_end && text + 1 <= LINE_MAX_CHARS) {
      if (without_nul != nullptr) {
        *without_nul = true;
      }
      return take_plain_line(buffer, length, text, raw + 1);
    }
  }
  // A line with a NUL in it: the same, once the line feed is found.
  const void* found = std::memchr(start, LF, window);
  if (found != nullptr) {
    const std::size_t raw = static_cast<std::size_t>(static_cast<const char*>(found) - start);
    const std::size_t text = raw > 0 && static_cast<unsigned char>(start[raw - 1]) == CR ? raw - 1 : raw;
    const bool plain = text + 1 <= LINE_MAX_CHARS &&
                       (mode_ == TextMode::os2 ||
                        (std::memchr(start, CR, text) == nullptr && std::memchr(start, CTRL_Z, text) == nullptr));
    if (plain) {
      return take_plain_line(buffer, length, text, raw + 1);
    }
  }
  // A piece of a long line: 249 characters with nothing to translate.
  if (found == nullptr && available > LINE_MAX_CHARS &&
      (mode_ == TextMode::os2 ||
       (std::memchr(start, CR, LINE_MAX_CHARS) == nullptr && std::memchr(start, CTRL_Z, LINE_MAX_CHARS) == nullptr))) {
    std::memcpy(buffer, start, LINE_MAX_CHARS);
    buffer[LINE_MAX_CHARS] = '\0';
    length = LINE_MAX_CHARS;
    begin_ += LINE_MAX_CHARS;
    return ReadStatus::line;
  }
  return read_line_slowly(buffer, length);
}

ReadStatus ListStream::take_plain_line(char* buffer, std::size_t& length, std::size_t text, std::size_t raw) {
  copy_line(buffer, bytes_ + begin_, text);
  buffer[text] = '\n';
  buffer[text + 1] = '\0';
  length = text + 1;
  begin_ += raw;
  return ReadStatus::line;
}

ReadStatus ListStream::read_line_slowly(char* buffer, std::size_t& length) {
  // Byte by byte, as the platform's text stream would hand them over.
  std::size_t count = 0;
  while (count < LINE_MAX_CHARS) {
    if (!fill(2)) {
      return ReadStatus::error;
    }
    if (begin_ == end_) {
      break;
    }
    const unsigned char byte = static_cast<unsigned char>(bytes_[begin_]);
    const bool has_next = begin_ + 1 < end_;
    const unsigned char next = has_next ? static_cast<unsigned char>(bytes_[begin_ + 1]) : 0;
    if (byte == LF) {
      buffer[count++] = '\n';
      ++begin_;
      break;
    }
    if (byte == CR) {
      if (has_next && next == LF) {
        buffer[count++] = '\n';
        begin_ += 2;
        break;
      }
      if (mode_ == TextMode::os2) {
        buffer[count++] = static_cast<char>(byte);
        ++begin_;
      } else if (has_next) {
        // The byte behind a lone carriage return is taken as it is.
        buffer[count++] = static_cast<char>(next);
        begin_ += 2;
      } else {
        ++begin_;
      }
      continue;
    }
    if (byte == CTRL_Z) {
      if (mode_ == TextMode::dos) {
        ++begin_;
        if (count == 0) {
          length = 0;
          buffer[0] = '\0';
          return ReadStatus::end_of_file;
        }
        break;
      }
      if (!has_next) {
        // The last byte of the file: the OS/2 stream ends before it.
        ++begin_;
        break;
      }
    }
    buffer[count++] = static_cast<char>(byte);
    ++begin_;
  }
  buffer[count] = '\0';
  length = count;
  return count > 0 ? ReadStatus::line : ReadStatus::end_of_file;
}

// Small reads: the lines wanted may lie far apart.
LineAtOffsetReader::LineAtOffsetReader(TextMode mode) : stream_(mode, 1 << 16) {}

bool LineAtOffsetReader::read_line_at(std::int64_t offset, char* buffer) {
  std::size_t length = 0;
  // A failed seek would leave the stream where it was, and the read would
  // give another line: count it as nothing read.
  return stream_.seek(offset) && stream_.read_line(buffer, length) == ReadStatus::line && stream_.intact();
}

}  // namespace trevik
