// The platform interface on POSIX systems.
#include <sys/stat.h>

#include "platform/platform.h"

namespace trevik::platform {

bool is_existing_absolute_path(const char* argument) {
  struct stat status;
  // A lone "/" stays the refused option it always was.
  return argument[0] == '/' && argument[1] != '\0' && stat(argument, &status) == 0;
}

}  // namespace trevik::platform
