#include "reader/list_prefetch.h"

#include <cstdio>
#include <new>
#include <utility>


namespace trevik {

ListImagePrefetch::~ListImagePrefetch() {
  stop_ = true;  // the image will not be wanted
  join();
}

void ListImagePrefetch::start(const std::string& path, std::size_t max_size, bool beside) {
  join();
  image_ = ListImage{};
  stop_ = false;
  if (beside) {
    try {
      reading_ = std::make_unique<Beside>([this, path, max_size] { read(path, max_size); }, IfNoThread::run_here);
      return;
    } catch (const std::bad_alloc&) {
      // Then at once, as far as memory allows.
    }
  }
  read(path, max_size);
}

ListImage ListImagePrefetch::take(const std::string& path) {
  join();
  ListImage image = std::move(image_);
  image_ = ListImage{};
  Stamp now;
  if (!image.holds(path) || !stamp(path, now) || !(now == stamp_)) {
    return ListImage{};
  }
  // A file that cannot be opened any more must fail where it is opened.
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    return ListImage{};
  }
  std::fclose(file);
  return image;
}

bool ListImagePrefetch::stamp(const std::string& path, Stamp& stamp) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error) || error) {
    return false;
  }
  stamp.size = std::filesystem::file_size(path, error);
  if (error) {
    return false;
  }
  stamp.written = std::filesystem::last_write_time(path, error);
  return !error;
}

void ListImagePrefetch::read(std::string path, std::size_t max_size) noexcept {
  try {
    // Only a regular file, and only one that kept still while it was read:
    // the stamps before and after must agree with what was read.
    Stamp before;
    if (!stamp(path, before) || before.size > max_size) {
      return;
    }
    ListImage image;
    read_list_image(path, image, max_size, &stop_);
    Stamp after;
    if (image.holds(path) && stamp(path, after) && after == before && image.size == before.size) {
      image_ = std::move(image);
      stamp_ = before;
    }
  } catch (const std::bad_alloc&) {
    image_ = ListImage{};
  }
}

void ListImagePrefetch::join() {
  if (reading_ != nullptr) {
    std::unique_ptr<Beside> reading = std::move(reading_);
    reading->join();  // read() lets nothing through
  }
}

}  // namespace trevik
