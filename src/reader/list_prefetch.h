// Reads the list's image on a thread of its own while the program does other
// work, for a reader that wants the file as it is later on.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <memory>

#include "base/threads.h"
#include "reader/list_stream.h"

namespace trevik {

class ListImagePrefetch {
 public:
  ListImagePrefetch() = default;
  ~ListImagePrefetch();
  ListImagePrefetch(const ListImagePrefetch&) = delete;
  ListImagePrefetch& operator=(const ListImagePrefetch&) = delete;

  /// Starts reading `path` when it is a regular file of at most `max_size`
  /// bytes: on a thread of its own, or at once when `beside` is false or no
  /// thread can be had.
  void start(const std::string& path, std::size_t max_size, bool beside = true);

  /// Waits for the reading and hands over the image of `path`, if it was
  /// read, when the file can still be opened and has the size and the time
  /// of last change it had when it was read. Otherwise an empty image. Once
  /// only: later calls find nothing.
  ListImage take(const std::string& path);

 private:
  struct Stamp {
    std::uintmax_t size = 0;
    std::filesystem::file_time_type written{};
    bool operator==(const Stamp&) const = default;
  };
  static bool stamp(const std::string& path, Stamp& stamp);
  void read(std::string path, std::size_t max_size) noexcept;
  void join();

  std::unique_ptr<Beside> reading_;
  std::atomic<bool> stop_{false};
  ListImage image_;
  Stamp stamp_;
};

}  // namespace trevik
