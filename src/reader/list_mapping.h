// The list file mapped into memory instead of read: its bytes come straight
// from the system's file cache, with no copy and no fresh memory to clear.
#pragma once

#include <cstddef>
#include <string>

#include "reader/list_stream.h"

namespace trevik {

/// Maps the file `path`, of `size` bytes, for reading into `image`. Leaves
/// `image` empty when the system offers no mapping or refuses it, or for an
/// empty file. Should the file be shortened while it is mapped, the bytes it
/// lost read as NUL instead of stopping the program, and the image's
/// damaged() turns true.
void map_list_image(const std::string& path, std::size_t size, ListImage& image);

/// Gives back the mapping of `size` bytes at `bytes` that map_list_image made.
void unmap_list_image(char* bytes, std::size_t size) noexcept;

}  // namespace trevik
