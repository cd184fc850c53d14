// What the program asks of the operating system, in one place: everything
// else is written against the standard library and this interface.
#pragma once

namespace trevik::platform {

/// True when `argument` is an absolute path other than "/" that names an
/// existing file or directory, on a system whose absolute paths begin with
/// '/'. Such an argument is a list file, not an option that begins with '/'.
bool is_existing_absolute_path(const char* argument);

}  // namespace trevik::platform
