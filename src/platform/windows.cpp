// The platform interface on Windows.
#include <io.h>
#include <malloc.h>
#include <windows.h>

#include <cstdlib>

#include "platform/platform.h"

namespace trevik::platform {

std::atomic<int> break_requested{0};

namespace {
// Runs on a thread of its own that the system starts for the event. The
// first Ctrl-C is ours; the second goes on to the default handler, which
// ends the process at once. Ctrl-Break and the rest go there directly.
BOOL WINAPI break_handler(DWORD event) {
  if (event != CTRL_C_EVENT) {
    return FALSE;
  }
  return break_requested.exchange(1) == 0 ? TRUE : FALSE;
}

HANDLE handle_of(std::FILE* stream) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
}

// Volume serial number and file index name a file whatever the path that
// reached it; false when the path names nothing that can be opened.
bool identify(const std::string& path, BY_HANDLE_FILE_INFORMATION& information) {
  // No access asked but the attributes, and every sharing allowed, so that
  // a file another program holds open can still be named; the backup
  // flag lets a directory be opened too.
  const HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return false;
  }
  const bool known = GetFileInformationByHandle(file, &information) != 0;
  CloseHandle(file);
  return known;
}
}  // namespace

bool install_break_handler() {
  // Not signal(SIGINT): not every runtime puts back the default action
  // before it calls the handler (Wine's does not), so this handler counts
  // the presses itself. Taken off first, so that a second run in the same
  // process does not install it twice.
  SetConsoleCtrlHandler(break_handler, FALSE);
  return SetConsoleCtrlHandler(break_handler, TRUE) != 0;
}

bool is_list_path(const char*) {
  // Absolute paths begin with a drive letter or a backslash here, so an
  // argument that begins with '/' is always an option.
  return false;
}

bool is_terminal(std::FILE* stream) {
  // GetConsoleMode, not _isatty: the latter also says yes for NUL and
  // other character devices, where progress would be wasted.
  DWORD mode = 0;
  return GetConsoleMode(handle_of(stream), &mode) != 0;
}

bool same_file(const std::string& a, const std::string& b) {
  BY_HANDLE_FILE_INFORMATION first;
  BY_HANDLE_FILE_INFORMATION second;
  return identify(a, first) && identify(b, second) && first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

void advise_huge_pages(void*, std::size_t) {
  // Large pages need a privilege that ordinary users lack; small pages
  // work the same.
}

// The runtime has no aligned_alloc: blocks of its aligned allocator need
// their own free, so every block comes from it.
void* allocate_aligned(std::size_t alignment, std::size_t bytes) noexcept {
  return _aligned_malloc(bytes, alignment);
}

void free_aligned(void* block) noexcept {
  _aligned_free(block);
}

std::int64_t tell(std::FILE* file) {
  // A pipe has no position, whatever a runtime's seek makes of one.
  if (GetFileType(handle_of(file)) == FILE_TYPE_PIPE) {
    return -1;
  }
  return _ftelli64(file);
}

bool seek(std::FILE* file, std::int64_t position) {
  return _fseeki64(file, position, SEEK_SET) == 0;
}

}  // namespace trevik::platform
